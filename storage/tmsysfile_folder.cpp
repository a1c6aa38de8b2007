/*
 * Implements the open folder on top of the platform layer. Each object owns one folder handle (-1
 * when closed) and the path it was opened by, which is kept ending in a separator so names can be
 * appended to it. Open and OpenBelow set both; every by-name operation passes the handle and the
 * name to a platform call, so names resolve against the folder held, not against its path text.
 * Moving hands the handle over and leaves the source at -1, so only one object ever closes it.
 * ReadFile and ReadWhole share a small owner of the opened file that closes it on every return.
 */
#include "storage/tmsysfile_folder.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

tmsysfile_folder::tmsysfile_folder(tmsysfile_folder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

tmsysfile_folder& tmsysfile_folder::operator=(tmsysfile_folder&& other) noexcept {
    // The self check keeps a self-move from closing the very handle it would then take over; Close
    // releases the folder this object held before.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool tmsysfile_folder::Open(const tmfilename& path) {
    // Closing first means a failed Open leaves the object closed rather than still holding its
    // earlier folder.
    Close();
    const int64_t handle = platform::OpenFolderPath(path);
    if (handle < 0) return false;
    handle_ = handle;
    path_ = path;
    // The trailing separator lets PathOf and OpenBelow append names directly: "out" becomes
    // "out/", while "out/" or "out\\" stays as it is.
    if (!path_.IsEmpty() && path_[path_.Length() - 1] != u'/' && path_[path_.Length() - 1] != u'\\')
        path_.AppendChar(u'/');
    return true;
}

bool tmsysfile_folder::OpenBelow(const tmsysfile_folder& parent, std::u16string_view below, bool follow_links,
                                 bool* through_link) {
    if (through_link) *through_link = false;
    if (!parent.IsOpen()) {
        tmsysfile::SetLastError(EBADF);
        return false;
    }
    int64_t current = -1;  // owned; -1 while it is the parent's
    tmfilename path = parent.path_;
    // Closes only a handle this call opened, never the parent's.
    const auto release = [&current] {
        if (current >= 0) platform::CloseHandle(current);
    };
    size_t start = 0;
    // Each name is opened relative to the handle of the step before, so no earlier part of the way
    // is looked up again by text. For "ch/lsgy/" the steps are "ch" and "lsgy", after which start
    // is 8, the size, and the loop ends; without the final '/' start becomes 8 past a size of 7.
    while (start < below.size()) {
        size_t end = below.find(u'/', start);
        if (end == std::u16string_view::npos) end = below.size();
        const tmfilename name = tmfilename::FromView(below.substr(start, end - start));
        start = end + 1;
        bool link = false;
        const int64_t next =
            platform::OpenFolderIn(current >= 0 ? current : parent.handle_, name, follow_links, &link);
        if (next < 0) {
            // Held across release so that the close does not replace the error of the failed open.
            const tmsysfile::last_error_scope error;
            release();
            return false;
        }
        if (link && through_link) *through_link = true;
        // The previous handle is closed only now, after next was opened through it.
        release();
        current = next;
        path.AppendString16(name.View());
        path.AppendChar(u'/');
    }
    // Reached only for an empty below: the loop opened nothing.
    if (current < 0) {
        // Below nothing: the parent's folder, opened again for this object.
        current = platform::DuplicateHandle(parent.handle_);
        if (current < 0) return false;
    }
    // Close comes only after the whole walk succeeded, so a failed OpenBelow leaves this object as
    // it was; and since path was copied and the parent's handle already used, parent may be this
    // object itself.
    Close();
    handle_ = current;
    path_ = std::move(path);
    return true;
}

void tmsysfile_folder::Close() {
    platform::CloseHandle(std::exchange(handle_, -1));
    path_ = {};
}

bool tmsysfile_folder::Identity(tmsysfile_identity& identity) const {
    tmsysfile_stat stat;
    if (!platform::StatOfHandle(handle_, stat)) return false;
    // Read from the handle, so it names the folder held even when its path now leads elsewhere.
    identity = {stat.device, stat.inode};
    return true;
}

tmfilename tmsysfile_folder::ReachingPath() const {
    tmfilename through = platform::PathOfHandle(handle_);
    return through.IsEmpty() ? path_ : through;
}

tmsysfile_folder::kind tmsysfile_folder::KindOf(const tmfilename& name, tmsysfile_stat* stat,
                                                int* missing_error, uint64_t* owner) const {
    tmsysfile_stat seen;
    int error = 0;
    // stat is copied only when the name exists, so a missing name leaves the caller's stat
    // untouched; missing_error receives whatever StatIn left in error, 0 unless StatIn set it.
    const platform::entry_kind found = platform::StatIn(handle_, name, seen, &error, owner);
    if (missing_error) *missing_error = error;
    if (stat && found != platform::entry_kind::kMissing) *stat = seen;
    // kOther leaves the switch and ends at the final return, as would any value outside the four.
    switch (found) {
        case platform::entry_kind::kMissing:
            return kMissing;
        case platform::entry_kind::kFile:
            return kFile;
        case platform::entry_kind::kFolder:
            return kFolder;
        case platform::entry_kind::kOther:
            break;
    }
    return kOther;
}

bool tmsysfile_folder::Rename(const tmfilename& from, const tmfilename& to, bool replace) const {
    // Both sides use this folder's handle, so a rename never moves an entry out of it.
    return platform::RenameIn(handle_, from, handle_, to, replace);
}

tmsysfile_folder::exchange tmsysfile_folder::Exchange(const tmfilename& a, const tmfilename& b) const {
    // kFailed, and any value the switch does not name, end as kFailed.
    switch (platform::ExchangeIn(handle_, a, b)) {
        case platform::exchange_result::kExchanged:
            return exchange::kExchanged;
        case platform::exchange_result::kUnsupported:
            return exchange::kUnsupported;
        case platform::exchange_result::kFailed:
            break;
    }
    return exchange::kFailed;
}

// Like the calls below, a direct forward to the platform with this folder's handle, so the name
// resolves inside the folder held.
bool tmsysfile_folder::Link(const tmfilename& existing, const tmfilename& link) const {
    return platform::LinkIn(handle_, existing, link);
}

bool tmsysfile_folder::Copy(const tmfilename& from, const tmfilename& to, bool sync) const {
    return platform::CopyIn(handle_, from, to, sync);
}

bool tmsysfile_folder::Remove(const tmfilename& name, bool found) const {
    return platform::RemoveIn(handle_, name, found);
}

bool tmsysfile_folder::ListFolders(tmlist<tmfilename>& folders, tmlist<tmfilename>& links) const {
    return platform::ListFoldersIn(handle_, folders, links);
}

bool tmsysfile_folder::RemoveEmptyFolder(const tmfilename& name, const tmsysfile_identity& identity) const {
    return platform::RemoveEmptyFolderIn(handle_, name, identity);
}

bool tmsysfile_folder::CreateTemporary(tmfilename& name) const {
    return platform::CreateTemporaryIn(handle_, name);
}

tmfilename tmsysfile_folder::FreeTemporaryName() const {
    return platform::FreeTemporaryNameIn(handle_);
}

bool tmsysfile_folder::Sync() const {
    return platform::SyncHandle(handle_);
}

bool tmsysfile_folder::SyncFile(const tmfilename& name) const {
    return platform::SyncFileIn(handle_, name);
}

bool tmsysfile_folder::WriteFile(const tmfilename& name, std::span<const uint8_t> bytes, bool replace,
                                 const tmfilename& fault_target) const {
    return platform::WriteFileIn(handle_, name, bytes, replace, fault_target);
}

namespace {

// A regular file of a folder open for reading, closed with the object.
struct opened_file {
    int64_t handle = -1;
    tmsysfile_stat stat;
    opened_file() = default;
    opened_file(const opened_file&) = delete;
    opened_file& operator=(const opened_file&) = delete;
    ~opened_file() { platform::CloseHandle(handle); }

    // Opens name of the folder and takes its stat data (owner, when given, its owner's user id).
    bool Open(int64_t folder, const tmfilename& name, uint64_t* owner) {
        // Yields false both when the file cannot be opened and when its stat fails; in the second
        // case the destructor still closes the handle.
        handle = platform::OpenFileIn(folder, name);
        return handle >= 0 && platform::StatOfHandle(handle, stat, owner);
    }
};

}  // namespace

bool tmsysfile_folder::ReadFile(const tmfilename& name, uint64_t max_bytes,
                                const tmsysfile::block_visitor& visit, tmsysfile_stat* stat,
                                uint64_t* owner) const {
    opened_file file;
    if (!file.Open(handle_, name, owner)) return false;
    if (stat) *stat = file.stat;
    // One buffer of 1,048,576 bytes is reused for every block, so the span given to visit holds
    // only until the next read.
    constexpr uint64_t kBlock = 1 << 20;
    tmbytes block = tmbytes::InitFill(kBlock, 0);
    uint64_t total = 0;
    for (;;) {
        uint64_t got = 0;
        if (!platform::ReadHandle(file.handle, block.data, kBlock, got)) return false;
        if (got == 0) return true;
        total += got;
        // The limit is checked before a block is visited, and a block partly within it is refused
        // whole. With max_bytes of 1.5 MiB and a 2 MiB file, the first block (total 1 MiB) is
        // visited, the second brings the total to 2 MiB and fails with EFBIG unvisited, so visit
        // may already have seen earlier blocks.
        if (total > max_bytes) {
            tmsysfile::SetLastError(EFBIG);
            return false;
        }
        visit({block.data, got});
    }
}

bool tmsysfile_folder::ReadWhole(const tmfilename& name, uint64_t max_bytes, std::string& bytes,
                                 tmsysfile_stat* stat, uint64_t* owner) const {
    bytes.clear();
    opened_file file;
    if (!file.Open(handle_, name, owner)) return false;
    if (stat) *stat = file.stat;
    // A size over the limit fails before anything is read.
    if (static_cast<uint64_t>(file.stat.size) > max_bytes) {
        tmsysfile::SetLastError(EFBIG);
        return false;
    }
    // The size it had when opened, and more where it grew meanwhile (up to max_bytes).
    uint64_t done = 0;
    // One byte more than the size, so a file that grew shows up as a full buffer. For size 100 and
    // max_bytes 150: a buffer of 101; if the file is unchanged, 100 bytes are read, then 0 ends
    // the loop. If it grew to 300, the buffer fills to 101, is doubled to 202 and filled, and
    // since 202 > 150 the loop stops with EFBIG.
    bytes.resize(std::min<uint64_t>(static_cast<uint64_t>(file.stat.size), max_bytes) + 1);
    for (;;) {
        if (done == bytes.size()) {
            if (done > max_bytes) break;
            bytes.resize(bytes.size() * 2);
        }
        uint64_t got = 0;
        if (!platform::ReadHandle(file.handle, reinterpret_cast<uint8_t*>(bytes.data()) + done,
                                  bytes.size() - done, got))
            return false;
        if (got == 0) break;
        done += got;
    }
    if (done > max_bytes) {
        tmsysfile::SetLastError(EFBIG);
        return false;
    }
    // Trimmed to what was read, so a file that shrank since it was opened yields fewer bytes than
    // stat.size, with no error.
    bytes.resize(done);
    return true;
}

uint64_t tmsysfile_folder::ProcessUser() {
    return platform::ProcessUser();
}
