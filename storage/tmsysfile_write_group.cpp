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
    if (created) folders_.Add(folder);
    return true;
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
    tmfilename temporary;
    if (!platform::ReserveTemporary(target, temporary)) return {};
    files_.Add({target, temporary, false, false, {}});
    return temporary;
}

bool tmsysfile_write_group::Remove(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return false;
    }
    DropStaged(target, files_.Count());
    files_.Add({target, {}, true, true, {}});
    return true;
}

void tmsysfile_write_group::DropStaged(const tmfilename& target, uint64_t keep) {
    for (uint64_t i = files_.Count(); i-- > 0;) {
        if (i == keep || !files_[i].closed || files_[i].target != target) continue;
        if (!files_[i].removal) platform::RemoveEntry(files_[i].temporary);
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
        !TmContentOf(temporary, files_[at].content)) {
        const tmsysfile::last_error_scope error;
        platform::RemoveEntry(temporary);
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
    for (const staged_file& file : files_) {
        if (!file.removal) platform::RemoveEntry(file.temporary);
    }
    files_.Clear();
    // The deepest first; a folder that holds anything (another writer's files) stays.
    for (uint64_t i = folders_.Count(); i-- > 0;) platform::RemoveEmptyFolder(folders_[i]);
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
