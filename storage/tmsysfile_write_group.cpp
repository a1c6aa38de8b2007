// The write group, its journal and the recovery of the journals ended commits left (see the header).
#include "storage/tmsysfile_write_group.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/tmhashname.h"
#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

namespace {

using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;

// --- The seam and the sync setting ---

struct step_fault_state {
    std::mutex mutex;
    std::shared_ptr<const tmsysfile::commit_step_fault> fault;  // under mutex
    std::atomic<bool> set{false};
};
step_fault_state g_step_fault;

std::atomic<tmsysfile::commit_sync> g_commit_sync{tmsysfile::commit_sync::kEverything};

// The seam's word on a step; a kFail leaves the seam's error as the thread's last error.
commit_step_action AskStep(commit_step_kind kind, const tmfilename& target) {
    if (!g_step_fault.set.load(std::memory_order_acquire)) return commit_step_action::kGo;
    std::shared_ptr<const tmsysfile::commit_step_fault> fault;
    {
        const std::lock_guard lock(g_step_fault.mutex);
        fault = g_step_fault.fault;
    }
    if (!fault) return commit_step_action::kGo;
    const tmsysfile::commit_step_answer answer = (*fault)(tmsysfile::commit_step{kind, target});
    if (answer.action == commit_step_action::kFail) tmsysfile::SetLastError(answer.error);
    return answer.action;
}

bool SyncEverything() {
    return g_commit_sync.load(std::memory_order_relaxed) == tmsysfile::commit_sync::kEverything;
}

// Writes each folder to the disk once; false at the first that cannot be.
bool SyncFolders(const tmlist<tmfilename>& folders) {
    return std::all_of(folders.begin(), folders.end(),
                       [](const tmfilename& folder) { return platform::SyncFolder(folder); });
}

// Adds the folder of path unless it is listed.
void AddFolderOf(tmlist<tmfilename>& folders, const tmfilename& path) {
    tmfilename folder = path.GetFolder();
    if (folder.IsEmpty()) folder = tmfilename::FromView(u"./");
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.Add(std::move(folder));
}

// --- The journal's form ---

constexpr std::string_view kHead = "tarmacker commit journal 1\n";
constexpr uint64_t kMaxJournalBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxFieldBytes = 8192;
constexpr uint64_t kMaxFiles = uint64_t{1} << 20;

// One target of a journal; paths absolute (the temporary names joined to the target's folder).
struct journal_entry {
    tmfilename target;
    bool existed = false;
    uint64_t old_inode = 0;  // 0 when it did not exist
    tmfilename temporary;    // the new content before the switch (after an exchange: the old one); empty for
                             // a target to remove
    uint64_t new_inode = 0;  // 0 for a target to remove
    tmfilename backup;       // the old content's second name where there was no exchange; empty when new
};

struct journal {
    tmstring8 label;
    tmlist<journal_entry> entries;
};

void AppendText(tmbytes& out, std::string_view text) {
    out.AppendBytes(text.data(), text.size());
}

void AppendNumberLine(tmbytes& out, std::string_view key, uint64_t number) {
    AppendText(out, key);
    AppendText(out, " ");
    AppendText(out, tmstring8::InitFromUint64(number).View());
    AppendText(out, "\n");
}

void AppendField(tmbytes& out, std::string_view key, std::string_view bytes) {
    AppendNumberLine(out, key, bytes.size());
    AppendText(out, bytes);
    AppendText(out, "\n");
}

// The bytes a path is on the system; false when it has no exact form (EILSEQ kept).
bool NativeOf(const tmfilename& path, tmstring8& native) {
    if (native.AssignUtf8(path.View()) != tmutf8_form::kInexact) return true;
    tmsysfile::SetLastError(EILSEQ);
    return false;
}

bool EncodeJournal(const journal& j, tmbytes& out) {
    AppendText(out, kHead);
    AppendField(out, "label", j.label.View());
    AppendNumberLine(out, "files", j.entries.Count());
    tmstring8 native;
    for (const journal_entry& e : j.entries) {
        if (!NativeOf(e.target, native)) return false;
        AppendField(out, "target", native.View());
        AppendNumberLine(out, "existed", e.existed ? 1 : 0);
        AppendNumberLine(out, "old", e.old_inode);
        if (!NativeOf(e.temporary.IsEmpty() ? tmfilename() : e.temporary.GetFileName(), native)) return false;
        AppendField(out, "new", native.View());
        AppendNumberLine(out, "new_inode", e.new_inode);
        if (!NativeOf(e.backup.IsEmpty() ? tmfilename() : e.backup.GetFileName(), native)) return false;
        AppendField(out, "backup", native.View());
    }
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n",
                  static_cast<unsigned long long>(TmHash(std::string_view(
                      reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.Size())))));
    AppendText(out, end);
    return true;
}

// Reads a journal's bytes strictly: the first field that is not as the form says ends the read with its
// reason.
class journal_reader {
public:
    explicit journal_reader(std::string_view bytes) : bytes_(bytes) {}

    bool Read(journal& j) {
        if (!Literal(kHead, "it does not begin with \"tarmacker commit journal 1\"")) return false;
        if (!Field("label", j.label) || !LabelIsText(j.label)) return false;
        uint64_t count = 0;
        if (!Number("files", count, kMaxFiles)) return false;
        if (count == 0) return Fail("it names no file");
        for (uint64_t i = 0; i < count; ++i) {
            journal_entry e;
            tmstring8 target;
            tmstring8 temporary;
            tmstring8 backup;
            uint64_t existed = 0;
            if (!Field("target", target) || !Number("existed", existed, 1) ||
                !Number("old", e.old_inode, ~uint64_t{0}) || !Field("new", temporary) ||
                !Number("new_inode", e.new_inode, ~uint64_t{0}) || !Field("backup", backup)) {
                return false;
            }
            e.existed = existed == 1;
            if (!AbsoluteFile(target.View())) return Fail("a target is no absolute path of a file");
            e.target = tmfilename::InitFromUtf8(target.View());
            const tmfilename folder = e.target.GetFolder();
            // A target to remove has no new content: no name and no inode; it existed.
            if (!temporary.IsEmpty() && e.new_inode == 0) return Fail("a new content has no inode");
            if (temporary.IsEmpty() && e.new_inode != 0) return Fail("a new content has no name");
            if (temporary.IsEmpty() && !e.existed) return Fail("a target to remove did not exist");
            if (!temporary.IsEmpty()) {
                if (!platform::IsTemporaryName(tmfilename::InitFromUtf8(temporary.View()).View()))
                    return Fail("a new content's name is no temporary name");
                e.temporary = folder.ConcatFilename(tmfilename::InitFromUtf8(temporary.View()));
            }
            if (e.existed != (e.old_inode != 0)) return Fail("an old inode does not fit its target");
            if (e.existed != !backup.IsEmpty()) return Fail("a backup name does not fit its target");
            if (e.existed) {
                if (!platform::IsTemporaryName(tmfilename::InitFromUtf8(backup.View()).View()))
                    return Fail("a backup name is no temporary name");
                e.backup = folder.ConcatFilename(tmfilename::InitFromUtf8(backup.View()));
            }
            for (const journal_entry& other : j.entries) {
                if (other.target == e.target) return Fail("it names a target twice");
            }
            j.entries.Add(std::move(e));
        }
        const uint64_t summed = at_;
        if (!Literal("end ", "it does not end with its check sum")) return false;
        const std::string_view rest = bytes_.substr(at_);
        if (rest.size() != 17 || rest.back() != '\n') return Fail("its check sum is not 16 hex digits");
        char expected[32];
        std::snprintf(expected, sizeof expected, "%016llx\n",
                      static_cast<unsigned long long>(TmHash(bytes_.substr(0, summed))));
        if (rest != expected) return Fail("its check sum does not match its content");
        return true;
    }

    const tmstring8& Reason() const { return reason_; }

private:
    bool Fail(const char* reason) {
        reason_ = tmstring8::InitFromCString(reason);
        return false;
    }
    bool Literal(std::string_view text, const char* reason) {
        if (bytes_.substr(at_, text.size()) != text) return Fail(reason);
        at_ += text.size();
        return true;
    }
    // "<key> <decimal>\n", at most maximum, no sign, no leading zero.
    bool Number(std::string_view key, uint64_t& value, uint64_t maximum) {
        tmstring8 expected = tmstring8::FromView(key);
        expected.AppendChar(' ');
        if (bytes_.substr(at_, expected.Length()) != expected.View())
            return Fail("a field is missing or out of order");
        at_ += expected.Length();
        const size_t end = bytes_.find('\n', at_);
        if (end == std::string_view::npos) return Fail("it ends inside a field");
        const std::string_view digits = bytes_.substr(at_, end - at_);
        if (digits.empty() || digits.size() > 20 || (digits.size() > 1 && digits[0] == '0'))
            return Fail("a number is not written as the form says");
        value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return Fail("a number is not written as the form says");
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            if (value > (~uint64_t{0} - digit) / 10) return Fail("a number is too large");
            value = value * 10 + digit;
        }
        if (value > maximum) return Fail("a number is out of its range");
        at_ = end + 1;
        return true;
    }
    // "<key> <length>\n<bytes>\n"
    bool Field(std::string_view key, tmstring8& value) {
        uint64_t length = 0;
        if (!Number(key, length, kMaxFieldBytes)) return false;
        if (bytes_.size() - at_ < length + 1) return Fail("it ends inside a field");
        const std::string_view text = bytes_.substr(at_, length);
        if (bytes_[at_ + length] != '\n') return Fail("a field is longer than its length says");
        if (text.find('\0') != std::string_view::npos) return Fail("a field holds a zero byte");
        value = tmstring8::FromView(text);
        at_ += length + 1;
        return true;
    }
    bool LabelIsText(const tmstring8& label) {
        for (const char c : label.View()) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return Fail("its label holds a control character");
        }
        return true;
    }
    // An absolute path of a file in a folder: "/" first, a folder and a name, no empty, "." or ".."
    // component.
    static bool AbsoluteFile(std::string_view path) {
        if (path.size() < 4 || path[0] != '/' || path.back() == '/' ||
            path.find('/', 1) == std::string_view::npos)
            return false;
        size_t start = 1;
        while (start <= path.size()) {
            const size_t end = std::min(path.find('/', start), path.size());
            const std::string_view component = path.substr(start, end - start);
            if (component.empty() || component == "." || component == "..") return false;
            start = end + 1;
        }
        return true;
    }

    std::string_view bytes_;
    size_t at_ = 0;
    tmstring8 reason_;
};

// The absolute path of target: its folder as the system resolves it, then its name. Empty when the folder
// cannot be resolved.
tmfilename AbsoluteOf(const tmfilename& target, tmlist<std::pair<tmfilename, tmfilename>>& resolved) {
    tmfilename folder = target.GetFolder();
    if (folder.IsEmpty()) folder = tmfilename::FromView(u"./");
    for (const auto& [given, absolute] : resolved) {
        if (given == folder) return absolute.ConcatFilename(target.GetFileName());
    }
    tmfilename absolute;
    if (!platform::ResolvedPath(folder, absolute)) return {};
    resolved.Add({folder, absolute});
    return absolute.ConcatFilename(target.GetFileName());
}

// The inode of the entry at path; 0 when there is none (the thread's last error set).
uint64_t InodeOf(const tmfilename& path) {
    tmsysfile_identity identity;
    return platform::IdentityOf(path, identity) ? identity.inode : 0;
}

// True where the file system has no hard links (a copy has to do).
bool NoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EXDEV;
}

}  // namespace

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
    if (!platform::MakeFolder(folder)) return false;
    folders_.Add(folder);
    return true;
}

bool tmsysfile_write_group::Write(const tmfilename& target, const writer& write) {
    const tmfilename temporary = Reserve(target);
    if (temporary.IsEmpty()) return false;
    // A writer that fails for a reason of its own (not the system's) leaves no earlier call's reason.
    tmsysfile::ClearLastError();
    // What the writer tells of the file is told of its target, the file the user will find.
    const tmsyslog::name_alias shown_as_target(temporary.ToUtf8().View(), target.ToUtf8().View());
    return Close(temporary, write(temporary));
}

tmfilename tmsysfile_write_group::Reserve(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return {};
    }
    tmfilename temporary;
    if (!platform::ReserveTemporary(target, temporary)) return {};
    files_.Add({target, temporary, false});
    return temporary;
}

bool tmsysfile_write_group::Remove(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return false;
    }
    DropStaged(target, files_.Count());
    files_.Add({target, {}, true, true});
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
    if (!written || platform::InjectedWriteFault(files_[at].target)) {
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

void tmsysfile_write_group::ForEachStaged(
    const tmfunction<void(const tmfilename& target, const tmfilename& temporary)>& visit) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal) visit(file.target, file.temporary);
    }
}

namespace {

// True when both are regular files of the same bytes (compared in blocks).
bool SameContent(const tmfilename& a, const tmfilename& b) {
    platform::file_status status_a;
    platform::file_status status_b;
    if (platform::StatusOfEntry(a, status_a) != platform::entry_kind::kFile ||
        platform::StatusOfEntry(b, status_b) != platform::entry_kind::kFile || status_a.size != status_b.size)
        return false;
    struct closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, closer> file_a(platform::OpenStream(a, "rb"));
    const std::unique_ptr<std::FILE, closer> file_b(platform::OpenStream(b, "rb"));
    if (!file_a || !file_b) return false;
    constexpr size_t kBlock = 1 << 16;
    std::vector<uint8_t> block_a(kBlock);
    std::vector<uint8_t> block_b(kBlock);
    for (;;) {
        const size_t n = std::fread(block_a.data(), 1, kBlock, file_a.get());
        if (std::fread(block_b.data(), 1, kBlock, file_b.get()) != n ||
            std::memcmp(block_a.data(), block_b.data(), n) != 0)
            return false;
        if (n < kBlock) return std::feof(file_a.get()) && std::feof(file_b.get());
    }
}

}  // namespace

void tmsysfile_write_group::DropUnchanged() {
    const tmsysfile::last_error_scope error;
    for (uint64_t i = files_.Count(); i-- > 0;) {
        if (files_[i].removal || !SameContent(files_[i].temporary, files_[i].target)) continue;
        platform::RemoveEntry(files_[i].temporary);
        files_.RemoveAt(i);
    }
}

namespace {

// How far the switch got with one target.
enum class switched : uint8_t {
    kNot,        // untouched (its new content under its temporary name)
    kExchanged,  // the new content in place, the old one under the temporary name
    kBackedUp,   // the old content has its second name; the new one is not in place yet
    kReplaced,   // the new content in place, the old one under the backup name
    kMoved,      // a new target in place
    kRemoved,    // a target to remove gone, its old content under the backup name
};

struct switch_entry {
    tmfilename target;
    tmfilename temporary;  // empty for a target to remove
    tmfilename backup;     // existing targets: the name for a second name of the old content
    bool existed = false;
    bool removal = false;
    uint64_t old_inode = 0;
    uint64_t new_inode = 0;
    switched state = switched::kNot;

    // Where the old content lies after the switch.
    const tmfilename& Earlier() const { return state == switched::kExchanged ? temporary : backup; }
};

// What a commit's switch ended with.
enum class switch_end : uint8_t { kDone, kFailed, kStopped };

// Switches one target (see the header); its state says how far it got.
switch_end Switch(switch_entry& e) {
    const auto ask = [&](commit_step_kind kind) { return AskStep(kind, e.target); };
    if (e.removal) {
        const commit_step_action action = ask(commit_step_kind::kRemove);
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        if (action == commit_step_action::kFail || !platform::MoveEntry(e.target, e.backup))
            return switch_end::kFailed;
        e.state = switched::kRemoved;
        return switch_end::kDone;
    }
    if (!e.existed) {
        const commit_step_action action = ask(commit_step_kind::kMove);
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        if (action == commit_step_action::kFail || !platform::MoveEntry(e.temporary, e.target))
            return switch_end::kFailed;
        e.state = switched::kMoved;
        return switch_end::kDone;
    }
    commit_step_action action = ask(commit_step_kind::kExchange);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    const platform::exchange_result exchanged =
        action == commit_step_action::kFail
            ? (tmsysfile::LastError() == EINVAL ? platform::exchange_result::kUnsupported
                                                : platform::exchange_result::kFailed)
            : platform::ExchangeEntries(e.temporary, e.target);
    if (exchanged == platform::exchange_result::kExchanged) {
        e.state = switched::kExchanged;
        return switch_end::kDone;
    }
    if (exchanged == platform::exchange_result::kFailed) return switch_end::kFailed;
    // No exchange here: the old content keeps a second name (a hard link, else a copy) before the new
    // content replaces the target.
    action = ask(commit_step_kind::kLink);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    bool kept = action == commit_step_action::kGo && platform::LinkEntry(e.target, e.backup);
    if (!kept) {
        if (!NoHardLinks(tmsysfile::LastError())) return switch_end::kFailed;
        action = ask(commit_step_kind::kCopy);
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        kept = action == commit_step_action::kGo && platform::CopyWholeFile(e.target, e.backup) &&
               (!SyncEverything() || platform::SyncFile(e.backup));
        if (!kept) {
            const tmsysfile::last_error_scope error;
            platform::RemoveEntry(e.backup);
            return switch_end::kFailed;
        }
    }
    e.state = switched::kBackedUp;
    action = ask(commit_step_kind::kReplace);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    if (action == commit_step_action::kFail || !platform::MoveEntry(e.temporary, e.target))
        return switch_end::kFailed;
    e.state = switched::kReplaced;
    return switch_end::kDone;
}

// Puts one switched target back; false (the thread's last error set) when it cannot. kStop: stopped.
switch_end PutBack(switch_entry& e) {
    if (e.state == switched::kNot) return switch_end::kDone;
    if (e.state == switched::kBackedUp) {
        // Only the second name was made: it goes, the target never changed.
        platform::RemoveEntry(e.backup);
        e.state = switched::kNot;
        return switch_end::kDone;
    }
    const commit_step_action action = AskStep(commit_step_kind::kPutBack, e.target);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    if (action == commit_step_action::kFail) return switch_end::kFailed;
    const bool put_back = e.state == switched::kMoved ? platform::RemoveEntry(e.target)
                                                      : platform::MoveEntry(e.Earlier(), e.target);
    if (!put_back) return switch_end::kFailed;
    e.state = switched::kNot;
    return switch_end::kDone;
}

}  // namespace

bool tmsysfile_write_group::Commit() {
    not_put_back_.Clear();
    kept_journal_ = {};
    if (!std::all_of(files_.begin(), files_.end(), [](const staged_file& f) { return f.closed; })) {
        tmsysfile::SetLastError(EINVAL);  // a writer never handed its file back
        Abort();
        return false;
    }
    // A target that holds its new content already stays as it is (its inode and time too).
    DropUnchanged();
    // Each target as it is now, and the files of the commit.
    tmlist<switch_entry> entries;
    entries.Reserve(files_.Count());
    const auto refuse = [this]() {
        Abort();
        return false;
    };
    for (const staged_file& file : files_) {
        const platform::entry_kind kind = platform::KindOf(file.target);
        if (kind == platform::entry_kind::kFolder) {
            tmsysfile::SetLastError(EISDIR);
            return refuse();
        }
        const uint64_t old_inode = InodeOf(file.target);
        if (old_inode == 0 && tmsysfile::LastError() != ENOENT) return refuse();
        // A target to remove that is not there has nothing to commit.
        if (file.removal && old_inode == 0) continue;
        switch_entry& e = *entries.AddDefault();
        e.target = file.target;
        e.temporary = file.temporary;
        e.removal = file.removal;
        if (!e.removal) {
            e.new_inode = InodeOf(file.temporary);
            if (e.new_inode == 0) return refuse();
        }
        e.old_inode = old_inode;
        e.existed = e.old_inode != 0;
        if (e.existed) e.backup = platform::TemporaryNameBeside(file.target);
    }
    tmlist<tmfilename> folders;  // of the targets
    for (const switch_entry& e : entries) AddFolderOf(folders, e.target);

    // The journal and what goes to the disk before the switch.
    tmfilename journal_path;
    if (!journal_folder_.IsEmpty() && !entries.IsEmpty()) {
        journal j{label_, {}};
        tmlist<std::pair<tmfilename, tmfilename>> resolved;
        for (const switch_entry& e : entries) {
            const tmfilename target = AbsoluteOf(e.target, resolved);
            if (target.IsEmpty()) return refuse();
            const tmfilename folder = target.GetFolder();
            j.entries.Add({target, e.existed, e.old_inode,
                           e.removal ? tmfilename() : folder.ConcatFilename(e.temporary.GetFileName()),
                           e.new_inode,
                           e.existed ? folder.ConcatFilename(e.backup.GetFileName()) : tmfilename()});
        }
        tmbytes bytes;
        if (!EncodeJournal(j, bytes)) return refuse();
        if (SyncEverything()) {
            for (const switch_entry& e : entries) {
                if (!e.removal && !platform::SyncFile(e.temporary)) return refuse();
            }
        }
        if (!platform::WriteJournal(journal_folder_, bytes.Span(), journal_path)) return refuse();
        tmlist<tmfilename> synced = SyncEverything() ? folders : tmlist<tmfilename>();
        AddFolderOf(synced, journal_path);
        if (!SyncFolders(synced)) {
            const tmsysfile::last_error_scope error;
            platform::RemoveEntry(journal_path);
            return refuse();
        }
    }

    // The switch, target by target.
    switch_end end = switch_end::kDone;
    for (switch_entry& e : entries) {
        end = Switch(e);
        if (end != switch_end::kDone) break;
    }
    const auto abandon = [this]() {
        // As if the process had ended here: nothing more happens, nothing is cleaned up.
        files_.Clear();
        folders_.Clear();
        return false;
    };
    if (end == switch_end::kStopped) return abandon();
    if (end == switch_end::kDone) {
        // What the switch changed goes to the disk; then the journal goes (the commit is done), then the
        // old contents.
        const bool done = journal_path.IsEmpty() || ((!SyncEverything() || SyncFolders(folders)) &&
                                                     platform::RemoveEntry(journal_path));
        if (done) {
            for (const switch_entry& e : entries) {
                if (e.existed) platform::RemoveEntry(e.Earlier());
            }
            files_.Clear();
            folders_.Clear();  // they hold the committed files now
            return true;
        }
    }

    // A step failed (or the journal could not be removed): every switched target is put back, last first.
    const tmsysfile::last_error_scope error;
    for (uint64_t i = entries.Count(); i-- > 0;) {
        switch_entry& e = entries[i];
        const switched was = e.state;
        const switch_end put_back = PutBack(e);
        if (put_back == switch_end::kStopped) return abandon();
        if (put_back == switch_end::kFailed) {
            not_put_back_.Add(
                {e.target, was == switched::kMoved ? tmfilename() : e.Earlier(), tmsysfile::LastError()});
        }
    }
    if (!not_put_back_.IsEmpty()) {
        // The journal names where each old content waits, for the next recovery; its files stay.
        std::reverse(not_put_back_.begin(), not_put_back_.end());
        kept_journal_ = journal_path;
        files_.Clear();
        folders_.Clear();
        return false;
    }
    if (!journal_path.IsEmpty() && (!SyncEverything() || SyncFolders(folders)))
        platform::RemoveEntry(journal_path);
    Abort();
    return false;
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

// --- Recovery ---

namespace tmsysfile {

void SetCommitSync(commit_sync sync) {
    g_commit_sync.store(sync, std::memory_order_relaxed);
}

void SetCommitStepFault(commit_step_fault fault) {
    const std::lock_guard lock(g_step_fault.mutex);
    g_step_fault.fault = fault ? std::make_shared<const commit_step_fault>(std::move(fault)) : nullptr;
    g_step_fault.set.store(g_step_fault.fault != nullptr, std::memory_order_release);
}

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

namespace {

// Where a journal's target stands.
enum class found : uint8_t {
    kOld,      // as before the commit (a new target that is not there, or not the commit's)
    kNew,      // the commit's new content
    kGone,     // an existing target that is missing now
    kForeign,  // another file than the commit's old or new one
};

// The identities of the files of the journal that exist (its temporary and backup names).
void KeepFilesOf(const journal& j, tmlist<tmsysfile_identity>& kept) {
    for (const journal_entry& e : j.entries) {
        for (const tmfilename* path : {&e.temporary, &e.backup}) {
            tmsysfile_identity identity;
            if (!path->IsEmpty() && platform::IdentityOf(*path, identity)) kept.Add(identity);
        }
    }
}

}  // namespace

tmsysfile_journal_recovery RecoverJournal(const tmfilename& journal_path, const folder_filter& allowed) {
    tmsysfile_journal_recovery r;
    r.journal = journal_path;
    const auto unreadable = [&](tmstring8 reason) {
        r.result = tmsysfile_journal_recovery::kUnreadable;
        r.reason = std::move(reason);
        return r;
    };
    tmbytes bytes;
    const int64_t read = ReadFileWithin(journal_path, bytes, kMaxJournalBytes);
    if (read < 0) {
        tmstring8 reason = tmstring8::InitFromCString(read == kOverLimit ? "it is larger than a journal is: "
                                                                         : "it cannot be read: ");
        reason.AppendString8(LastErrorText().View());
        return unreadable(std::move(reason));
    }
    journal j;
    journal_reader reader(std::string_view(reinterpret_cast<const char*>(bytes.data), bytes.Size()));
    if (!reader.Read(j)) return unreadable(reader.Reason());
    r.label = j.label;
    for (const journal_entry& e : j.entries) r.targets.Add(e.target);
    for (const journal_entry& e : j.entries) {
        if (!allowed || allowed(e.target.GetFolder())) continue;
        r.result = tmsysfile_journal_recovery::kRefused;
        r.reason = tmstring8::InitFromCString("it names '");
        r.reason.AppendString8(e.target.ToUtf8().View());
        r.reason.AppendString8("', which lies in no folder this run holds");
        KeepFilesOf(j, r.kept);
        return r;
    }

    // Where each target stands, and where its old content lies.
    struct state {
        found where = found::kOld;
        tmfilename earlier;  // the old content's file; empty when there is none
    };
    tmlist<state> states;
    bool all_new = true;
    bool old_missing = false;
    for (const journal_entry& e : j.entries) {
        state s;
        const uint64_t inode = InodeOf(e.target);
        const bool removal = e.temporary.IsEmpty();
        if (inode == 0) {
            s.where = removal ? found::kNew : e.existed ? found::kGone : found::kOld;
        } else if (removal) {
            s.where = inode == e.old_inode ? found::kOld : found::kForeign;
        } else if (inode == e.new_inode) {
            s.where = found::kNew;
        } else if (e.existed && inode == e.old_inode) {
            s.where = found::kOld;
        } else if (e.existed && InodeOf(e.backup) == 0 && InodeOf(e.temporary) == 0) {
            // The copy of the old content was put back (without hard links the old content's second name
            // is a copy, which a put-back moves into place): the old content under another inode. Only a
            // put-back takes the copy's name away while the new content's name is gone too.
            s.where = found::kOld;
        } else {
            s.where = e.existed ? found::kForeign : found::kOld;
        }
        if (e.existed) {
            if (!removal && InodeOf(e.temporary) == e.old_inode) {
                s.earlier = e.temporary;
            } else if (InodeOf(e.backup) != 0) {
                s.earlier = e.backup;
            }
            old_missing = old_missing || s.earlier.IsEmpty();
        }
        all_new = all_new && s.where == found::kNew;
        states.Add(std::move(s));
    }
    tmlist<tmfilename> folders;
    for (const journal_entry& e : j.entries) AddFolderOf(folders, e.target);

    if (all_new && old_missing) {
        // The commit had switched everything and begun to remove the old contents after its journal: it
        // is finished.
        for (uint64_t i = 0; i < j.entries.Count(); ++i) {
            if (!states[i].earlier.IsEmpty()) platform::RemoveEntry(states[i].earlier);
        }
        platform::RemoveEntry(journal_path);
        r.result = tmsysfile_journal_recovery::kCompleted;
        return r;
    }

    // Every switched target is put back, last first.
    for (uint64_t i = j.entries.Count(); i-- > 0;) {
        const journal_entry& e = j.entries[i];
        const state& s = states[i];
        if (s.where == found::kOld) continue;
        if (s.where == found::kForeign) {
            r.not_put_back.Add({e.target, s.earlier, EEXIST});
            continue;
        }
        if (e.existed && s.earlier.IsEmpty()) {
            r.not_put_back.Add({e.target, {}, ENOENT});
            continue;
        }
        const commit_step_action action = AskStep(commit_step_kind::kPutBack, e.target);
        if (action == commit_step_action::kStop) {
            r.result = tmsysfile_journal_recovery::kNotPutBack;
            KeepFilesOf(j, r.kept);
            return r;
        }
        const bool put_back =
            action == commit_step_action::kGo &&
            (e.existed ? platform::MoveEntry(s.earlier, e.target) : platform::RemoveEntry(e.target));
        if (!put_back) r.not_put_back.Add({e.target, s.earlier, LastError()});
    }
    std::reverse(r.not_put_back.begin(), r.not_put_back.end());
    SyncFolders(folders);
    if (!r.not_put_back.IsEmpty()) {
        r.result = tmsysfile_journal_recovery::kNotPutBack;
        KeepFilesOf(j, r.kept);
        return r;
    }
    // Every target is old again: a journal that cannot be removed finds nothing to put back when it is read
    // again, and the commit's files that are left (new contents never switched, second names of old
    // contents) are no target's content.
    platform::RemoveEntry(journal_path);
    for (const journal_entry& e : j.entries) {
        if (!e.temporary.IsEmpty() && InodeOf(e.temporary) == e.new_inode) platform::RemoveEntry(e.temporary);
        if (!e.backup.IsEmpty()) platform::RemoveEntry(e.backup);
    }
    r.result = tmsysfile_journal_recovery::kPutBack;
    return r;
}

}  // namespace tmsysfile
