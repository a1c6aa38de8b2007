// The storage layer's system calls on POSIX (tmsysfile_storage_platform.h): commit journals and folder
// locks, on the file layer's shared helpers (foundation/tmsysfile_platform.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_storage_platform.h"

namespace tmsysfile_platform {

namespace {

constexpr std::string_view kJournalEnd = ".journal";

}  // namespace

namespace {

// Moves the temporary file to the next journal name beside the native path target that no file has: a
// journal a kept commit left, from a process of the same number, is never replaced.
bool PlaceJournal(const tmstring8& temporary, const tmstring8& target, tmstring8& journal) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        journal = NumberedNameBeside(target, kJournalEnd);
        if (::renameat2(AT_FDCWD, temporary.Data(), AT_FDCWD, journal.Data(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailWithErrno();
        // A file system without a rename that refuses to replace: the name is taken when no file has it.
        struct stat st;
        if (::lstat(journal.Data(), &st) == 0) continue;
        return ::rename(temporary.Data(), journal.Data()) == 0 || FailWithErrno();
    }
    return FailWith(EEXIST);
}

}  // namespace

bool WriteJournal(const tmfilename& folder, std::span<const uint8_t> bytes, tmfilename& path) {
    tmstring8 native;
    if (!NativePath(folder.ConcatLiteral("/j"), native)) return false;
    tmstring8 temporary;
    descriptor fd(CreateTemporary(native, temporary));
    if (fd.Get() < 0) return false;
    tmstring8 journal;
    const bool written = WriteAll(fd.Get(), bytes.data(), bytes.size()) && SyncDescriptor(fd.Get()) &&
                         (fd.Close() || FailWithErrno()) && PlaceJournal(temporary, native, journal);
    if (!written) {
        const int error = errno;
        ::unlink(temporary.Data());
        return FailWith(error);
    }
    path = tmfilename::InitFromUtf8(journal.View().substr(0, journal.Length() - 1));
    return true;
}

bool ListJournals(const tmfilename& folder, tmlist<tmfilename>& names) {
    tmstring8 native;
    if (!NativePath(folder, native)) return false;
    DIR* dir = ::opendir(native.Data());
    if (!dir) return FailWithErrno();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        if (IsNumberedName(entry->d_name, kJournalEnd)) names.Add(tmfilename::InitFromUtf8(entry->d_name));
    }
    const int error = errno;
    ::closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const tmfilename& a, const tmfilename& b) { return a.Compare(b) < 0; });
    return error == 0 || FailWith(error);
}

lock_result LockFolder(const tmfilename& path, int64_t& handle, uint64_t& holder) {
    holder = 0;
    tmstring8 native;
    if (!NativePath(path, native)) return lock_result::kFailed;
    // The folder's own descriptor carries the lock: nothing is made in the folder for it.
    descriptor fd(::open(native.Data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        FailWithErrno();
        return lock_result::kFailed;
    }
    // A lock is taken to write: a folder this process cannot write is refused with the system's reason,
    // "Permission denied" or "Read-only file system".
    if (::faccessat(fd.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        FailWithErrno();
        return lock_result::kFailed;
    }
    int result = 0;
    do {
        result = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            struct stat st;
            if (::fstat(fd.Get(), &st) == 0) {
                std::ifstream list("/proc/locks", std::ios::binary);
                const std::string locks(std::istreambuf_iterator<char>(list), {});
                holder =
                    LockHolderIn(locks, {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
            }
            FailWith(error);
            return lock_result::kBusy;
        }
        FailWith(error);
        // File systems without locks say so with these; one that locks files only when they are open for
        // writing (network file systems pass flock on as a record lock) refuses a folder's descriptor with
        // EBADF.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF)
            return lock_result::kUnsupported;
        return lock_result::kFailed;
    }
    handle = fd.Release();
    return lock_result::kLocked;
}

void UnlockFolder(int64_t handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

uint64_t LockHolderIn(std::string_view locks, const tmsysfile_identity& file) {
    // "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> <start> <end>"; a waiting lock's line has
    // "->" after its number and is no holder.
    const auto number = [](std::string_view text, int base, uint64_t& value) {
        if (text.empty() || text.size() > 20) return false;
        value = 0;
        for (const char c : text) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
            if (digit >= base || value > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
            value = value * base + static_cast<uint64_t>(digit);
        }
        return true;
    };
    while (!locks.empty()) {
        const size_t end = locks.find('\n');
        const std::string_view line = locks.substr(0, end);
        locks = end == std::string_view::npos ? std::string_view() : locks.substr(end + 1);
        std::string_view fields[8];
        size_t count = 0;
        for (size_t at = 0; at < line.size() && count < std::size(fields);) {
            while (at < line.size() && line[at] == ' ') ++at;
            const size_t stop = std::min(line.find(' ', at), line.size());
            if (stop > at) fields[count++] = line.substr(at, stop - at);
            at = stop;
        }
        if (count < 6 || fields[1] != "FLOCK" || fields[3] != "WRITE") continue;
        const std::string_view where = fields[5];
        const size_t first = where.find(':');
        const size_t second = first == std::string_view::npos ? first : where.find(':', first + 1);
        uint64_t pid = 0, major_number = 0, minor_number = 0, inode = 0;
        if (second == std::string_view::npos || !number(fields[4], 10, pid) ||
            !number(where.substr(0, first), 16, major_number) ||
            !number(where.substr(first + 1, second - first - 1), 16, minor_number) ||
            !number(where.substr(second + 1), 10, inode))
            continue;
        const dev_t device = static_cast<dev_t>(file.device);
        if (major_number == major(device) && minor_number == minor(device) && inode == file.inode && pid > 0)
            return pid;
    }
    return 0;
}

bool RemoveIdleLockFile(const tmfilename& path) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    descriptor fd(::open(native.Data(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) return FailWithErrno();
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 320) return false;
    // A run of an earlier version that holds the file keeps it.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return FailWithErrno();
    char content[321] = {};
    const ssize_t n = ::pread(fd.Get(), content, sizeof content - 1, 0);
    if (n < 0) return FailWithErrno();
    std::string_view text(content, static_cast<size_t>(n));
    if (text.ends_with('\n')) text.remove_suffix(1);
    const size_t blank = text.find(' ');
    const bool holder_line = blank != 0 && blank != std::string_view::npos &&
                             std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(blank),
                                         [](char c) { return c >= '0' && c <= '9'; }) &&
                             std::all_of(text.begin() + static_cast<std::ptrdiff_t>(blank) + 1, text.end(),
                                         [](char c) { return c > ' ' && c <= '~'; });
    if (!text.empty() && !holder_line) return false;
    return ::unlink(native.Data()) == 0 || FailWithErrno();
}
tmstring8 HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return tmstring8::InitFromCString(name);
}

}  // namespace tmsysfile_platform
