// The write group's staging, and the storage calls beside it that write to the disk (see the header). Its
// commit is in tmsysfile_write_group_commit.cpp, the journal's form in tmsysfile_journal_form.cpp, the
// recovery in tmsysfile_recover_journal.cpp, the settling in tmsysfile_settle_journal.cpp, and the seams
// and the sync setting all of them go through in tmsysfile_commit_steps.cpp.
#include "storage/tmsysfile_write_group.h"

#include <cerrno>
#include <span>
#include <string_view>

#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_commit_steps.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

using namespace tmsysfile_commit_steps;
using tmsysfile::sync_event;

// --- tmsysfile_write_group ---

tmsysfile_write_group::tmsysfile_write_group(const tmfilename& journal_folder, std::string_view label)
    : journal_folder_(journal_folder), label_(tmstring8::FromView(label)) {
    // The journal reader takes no control character in a label (a name from a file name may hold one).
    for (char& c : label_) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
}

bool tmsysfile_write_group::CreateFolder(const tmfilename& folder) {
    if (folder.IsEmpty()) {
        tmsysfile::SetLastError(ENOENT);
        return false;
    }
    if (platform::KindOf(folder) == platform::entry_kind::kFolder) return true;
    // A folder another process made between the look and the mkdir is not the group's to remove.
    bool created = false;
    if (!platform::MakeFolder(folder, &created)) return false;
    tmsysfile_identity identity;
    if (created && platform::FolderIdentity(folder, identity.device, identity.inode))
        folders_.Add({folder, identity});
    return true;
}

int64_t tmsysfile_write_group::FolderOf(const tmfilename& target) {
    const tmfilename given = AsFolder(target.GetFolder());
    for (uint64_t i = 0; i < open_.Count(); ++i) {
        if (open_[i].given == given) return static_cast<int64_t>(i);
    }
    open_folder opened;
    if (!opened.folder.Open(given)) return -1;
    opened.given = given;
    opened.reaching = opened.folder.ReachingPath();
    open_.Add(std::move(opened));
    return static_cast<int64_t>(open_.Count() - 1);
}

void tmsysfile_write_group::RemoveTemporary(const staged_file& file) const {
    if (!file.removal) open_[file.folder].folder.Remove(file.temporary.GetFileName());
}

bool tmsysfile_write_group::Write(const tmfilename& target, const writer& write) {
    const tmfilename temporary = Reserve(target);
    if (temporary.IsEmpty()) return false;
    // A writer that fails for a reason of its own (not the system's) leaves no earlier call's reason.
    tmsysfile::ClearLastError();
    // What the writer tells of the file is told of its target, the file the user will find.
    const tmsyslog::name_alias shown_as_target(temporary.ToUtf8().View(), target.ToUtf8().View());
    const tmsyslog::name_alias name_shown(temporary.GetFileName().ToUtf8().View(),
                                          target.GetFileName().ToUtf8().View());
    return Close(temporary, write(temporary));
}

tmfilename tmsysfile_write_group::Reserve(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return {};
    }
    const int64_t folder = FolderOf(target);
    tmfilename name;
    if (folder < 0 || !open_[folder].folder.CreateTemporary(name)) return {};
    const tmfilename temporary = open_[folder].reaching.ConcatFilename(name);
    files_.Add({target, temporary, static_cast<uint64_t>(folder), false, false, false, {}});
    return temporary;
}

bool tmsysfile_write_group::Remove(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return false;
    }
    DropStaged(target, files_.Count());
    const int64_t folder = FolderOf(target);
    if (folder < 0) {
        // No folder there: no target to remove either.
        const int error = tmsysfile::LastError();
        return error == ENOENT || error == ENOTDIR;
    }
    files_.Add({target, {}, static_cast<uint64_t>(folder), true, true, false, {}});
    return true;
}

bool tmsysfile_write_group::OwnTarget(const tmfilename& target) {
    for (staged_file& file : files_) {
        if (file.closed && !file.removal && file.target == target) {
            file.own = true;
            return true;
        }
    }
    tmsysfile::SetLastError(EINVAL);
    return false;
}

void tmsysfile_write_group::DropStaged(const tmfilename& target, uint64_t keep) {
    for (uint64_t i = files_.Count(); i-- > 0;) {
        if (i == keep || !files_[i].closed || files_[i].target != target) continue;
        RemoveTemporary(files_[i]);
        files_.RemoveAt(i);
    }
}

bool tmsysfile_write_group::Close(const tmfilename& temporary, bool written) {
    uint64_t at = files_.Count();
    for (uint64_t i = 0; i < files_.Count(); ++i) {
        if (!files_[i].closed && !files_[i].removal && files_[i].temporary == temporary) at = i;
    }
    if (at == files_.Count()) {
        tmsysfile::SetLastError(EINVAL);
        return false;
    }
    if (!written || platform::InjectedWriteFault(files_[at].target) ||
        !TmContentOf(open_[files_[at].folder].folder, temporary.GetFileName(), files_[at].content)) {
        const tmsysfile::last_error_scope error;
        RemoveTemporary(files_[at]);
        files_.RemoveAt(at);
        return false;
    }
    files_[at].closed = true;
    // An earlier content (or removal) of the same target is replaced.
    DropStaged(files_[at].target, at);
    return true;
}

tmfilename tmsysfile_write_group::Staged(const tmfilename& target) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal && file.target == target) return file.temporary;
    }
    return {};
}

const tmsysfile_content* tmsysfile_write_group::StagedContent(const tmfilename& target) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal && file.target == target) return &file.content;
    }
    return nullptr;
}

void tmsysfile_write_group::ForEachStaged(
    const tmfunction<void(const tmfilename& target, const tmfilename& temporary)>& visit) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal) visit(file.target, file.temporary);
    }
}

void tmsysfile_write_group::Abort() {
    const tmsysfile::last_error_scope error;  // the reason of the failure that ends the group, for its caller
    for (const staged_file& file : files_) RemoveTemporary(file);
    files_.Clear();
    open_.Clear();
    // The deepest first; a folder that holds anything (another writer's files) stays, and so does whatever
    // another process put in the place of one.
    for (uint64_t i = folders_.Count(); i-- > 0;) {
        const created_folder& created = folders_[i];
        const tmfilename path = AsFolder(created.path);
        const tmfilename name = tmfilename::FromView(path.View().substr(0, path.Length() - 1)).GetFileName();
        tmsysfile_folder parent;
        if (parent.Open(ParentOf(path))) parent.RemoveEmptyFolder(name, created.identity);
    }
    folders_.Clear();
}

namespace tmsysfile {

tmlist<tmfilename> ListJournals(const tmfilename& folder) {
    tmlist<tmfilename> names;
    ClearLastError();
    tmlist<tmfilename> paths;
    if (folder.IsEmpty() || !platform::ListJournals(folder, names)) return paths;
    tmfilename base = folder;
    if (!base.EndsWithName("/")) base.AppendChar(u'/');
    for (const tmfilename& name : names) paths.Add(base.ConcatFilename(name));
    return paths;
}

bool CreateFolderPathDurably(const tmfilename& folder, tmlist<tmfilename>* made, tmfilename* failed) {
    // Given as a folder ('/' last), so that a file of the last level's name fails as one below a file does.
    tmlist<tmfilename> levels;
    tmfilename level;
    const bool created = MakeFolderPath(AsFolder(folder), levels, level);
    if (made) {
        for (const tmfilename& each : levels) made->Add(each);
    }
    if (!created) {
        if (failed) *failed = level;
        return false;
    }
    for (const tmfilename& each : levels) {
        if (!SyncFolderAt(ParentOf(each))) {
            if (failed) *failed = each;
            return false;
        }
    }
    return true;
}

bool WriteFileDurably(const tmfilename& path, std::span<const uint8_t> bytes) {
    tmsysfile_folder folder;
    if (!folder.Open(AsFolder(path.GetFolder())) || !folder.WriteFile(path.GetFileName(), bytes, true, path))
        return false;
    Observe(sync_event::kFile, path);
    return SyncFolder(folder);
}

}  // namespace tmsysfile
