// The storage layer's system calls on POSIX (tmsysfile_storage_platform.h): folders reached by descriptor,
// commit journals and folder locks, on the file layer's shared helpers (foundation/tmsysfile_platform.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_storage_platform.h"

namespace tmsysfile_platform {

namespace {

constexpr std::string_view kJournalEnd = ".journal";

// The bytes of a name of one entry (with a closing zero byte); false (EINVAL) for an empty name, "." or
// "..", a separator or a zero unit, EILSEQ where it has no exact UTF-8 form.
bool NativeName(const tmfilename& name, tmstring8& native) {
    if (name.IsEmpty() || name.View() == u"." || name.View() == u".." || name.FindChar(u'/') != kTmNotFound ||
        name.FindChar(u'\\') != kTmNotFound || name.FindChar(u'\0') != kTmNotFound)
        return FailWith(EINVAL);
    if (native.AssignUtf8(name.View()) == tmutf8_form::kInexact) return FailWith(EILSEQ);
    native.AppendChar('\0');
    return true;
}

int Fd(int64_t handle) {
    return static_cast<int>(handle);
}

int64_t NoHandle() {
    FailWithErrno();
    return -1;
}

}  // namespace

int64_t OpenFolderPath(const tmfilename& path) {
    tmstring8 native;
    if (!NativePath(path, native)) return -1;
    const int fd = ::open(native.Data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    return fd >= 0 ? fd : NoHandle();
}

int64_t OpenFolderIn(int64_t folder, const tmfilename& name, bool follow, bool* link) {
    tmstring8 native;
    if (link) *link = false;
    if (!NativeName(name, native)) return -1;
    const int fd =
        ::openat(Fd(folder), native.Data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd >= 0) return fd;
    // O_NOFOLLOW meets a link as ELOOP, or as ENOTDIR where O_DIRECTORY is looked at first.
    if (errno != ELOOP && errno != ENOTDIR) return NoHandle();
    struct stat st;
    if (::fstatat(Fd(folder), native.Data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return NoHandle();
    if (!S_ISLNK(st.st_mode)) {
        FailWith(ENOTDIR);
        return -1;
    }
    if (link) *link = true;
    if (!follow) {
        FailWith(ELOOP);
        return -1;
    }
    const int followed = ::openat(Fd(folder), native.Data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    return followed >= 0 ? followed : NoHandle();
}

void CloseHandle(int64_t handle) {
    if (handle >= 0) ::close(Fd(handle));
}

int64_t DuplicateHandle(int64_t handle) {
    const int fd = ::fcntl(Fd(handle), F_DUPFD_CLOEXEC, 0);
    return fd >= 0 ? fd : NoHandle();
}

bool StatOfHandle(int64_t handle, tmsysfile_stat& stat, uint64_t* owner) {
    struct stat st;
    if (!StatusAt(Fd(handle), "", true, st, stat)) return FailWithErrno();
    if (owner) *owner = static_cast<uint64_t>(st.st_uid);
    return true;
}

tmfilename PathOfHandle(int64_t folder) {
    // The process's own descriptors as links that lead to what each has open, not to its path.
    const std::string path = "/proc/self/fd/" + std::to_string(Fd(folder)) + "/";
    struct stat through;
    struct stat open;
    if (::stat(path.c_str(), &through) != 0 || ::fstat(Fd(folder), &open) != 0 ||
        through.st_dev != open.st_dev || through.st_ino != open.st_ino)
        return {};
    return tmfilename::InitFromUtf8(path);
}

entry_kind StatIn(int64_t folder, const tmfilename& name, tmsysfile_stat& stat, int* missing_error,
                  uint64_t* owner) {
    tmstring8 native;
    struct stat st;
    if (!NativeName(name, native) || !StatusAt(Fd(folder), native.Data(), false, st, stat)) {
        if (missing_error) *missing_error = errno;
        return entry_kind::kMissing;
    }
    if (owner) *owner = static_cast<uint64_t>(st.st_uid);
    return S_ISREG(st.st_mode)   ? entry_kind::kFile
           : S_ISDIR(st.st_mode) ? entry_kind::kFolder
                                 : entry_kind::kOther;
}

int64_t OpenFileIn(int64_t folder, const tmfilename& name) {
    tmstring8 native;
    if (!NativeName(name, native)) return -1;
    descriptor fd(
        ::openat(Fd(folder), native.Data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) return NoHandle();
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) return NoHandle();
    if (!S_ISREG(st.st_mode)) {
        FailWith(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return -1;
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return NoHandle();
    return fd.Release();
}

bool ReadHandle(int64_t file, uint8_t* bytes, uint64_t n, uint64_t& got) {
    for (;;) {
        const ssize_t read = ::read(Fd(file), bytes, n);
        if (read >= 0) {
            got = static_cast<uint64_t>(read);
            return true;
        }
        if (errno != EINTR) return FailWithErrno();
    }
}

bool RenameIn(int64_t from_folder, const tmfilename& from, int64_t to_folder, const tmfilename& to,
              bool replace) {
    tmstring8 native_from;
    tmstring8 native_to;
    if (!NativeName(from, native_from) || !NativeName(to, native_to)) return false;
    if (replace) {
        return ::renameat(Fd(from_folder), native_from.Data(), Fd(to_folder), native_to.Data()) == 0 ||
               FailWithErrno();
    }
    if (::renameat2(Fd(from_folder), native_from.Data(), Fd(to_folder), native_to.Data(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailWithErrno();
    // A file system without a rename that refuses to replace: a second name, then the first one goes.
    if (::linkat(Fd(from_folder), native_from.Data(), Fd(to_folder), native_to.Data(), 0) == 0)
        return ::unlinkat(Fd(from_folder), native_from.Data(), 0) == 0 || FailWithErrno();
    if (!NoHardLinks(errno)) return FailWithErrno();
    // Nor hard links (fusefat): the name is looked at, then the rename made. Only an entry made under that
    // name in between would be replaced; the names renamed so are this process's own numbered ones, in
    // folders its lock keeps other runs out of.
    struct stat st;
    if (::fstatat(Fd(to_folder), native_to.Data(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FailWith(EEXIST);
    if (errno != ENOENT) return FailWithErrno();
    return ::renameat(Fd(from_folder), native_from.Data(), Fd(to_folder), native_to.Data()) == 0 ||
           FailWithErrno();
}

bool NoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EXDEV;
}

exchange_result ExchangeIn(int64_t folder, const tmfilename& a, const tmfilename& b) {
    tmstring8 native_a;
    tmstring8 native_b;
    if (!NativeName(a, native_a) || !NativeName(b, native_b)) return exchange_result::kFailed;
    if (::renameat2(Fd(folder), native_a.Data(), Fd(folder), native_b.Data(), RENAME_EXCHANGE) == 0)
        return exchange_result::kExchanged;
    const int error = errno;
    FailWith(error);
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return exchange_result::kUnsupported;
    return exchange_result::kFailed;
}

bool LinkIn(int64_t folder, const tmfilename& existing, const tmfilename& link) {
    tmstring8 native_existing;
    tmstring8 native_link;
    return NativeName(existing, native_existing) && NativeName(link, native_link) &&
           (::linkat(Fd(folder), native_existing.Data(), Fd(folder), native_link.Data(), 0) == 0 ||
            FailWithErrno());
}

bool CopyIn(int64_t folder, const tmfilename& from, const tmfilename& to, bool sync) {
    tmstring8 native_to;
    if (!NativeName(to, native_to)) return false;
    const descriptor in(static_cast<int>(OpenFileIn(folder, from)));
    if (in.Get() < 0) return false;
    struct stat st;
    if (::fstat(in.Get(), &st) != 0) return FailWithErrno();
    descriptor out(
        ::openat(Fd(folder), native_to.Data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (out.Get() < 0) return FailWithErrno();
    bool copied = true;
    tmbytes buffer = tmbytes::InitFill(256 * 1024, 0);
    for (;;) {
        uint64_t got = 0;
        if (!ReadHandle(in.Get(), buffer.data, buffer.Size(), got)) {
            copied = false;
            break;
        }
        if (got == 0) break;
        if (!WriteAll(out.Get(), buffer.data, got)) {
            copied = false;
            break;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    copied = copied && (::futimens(out.Get(), times) == 0 || FailWithErrno()) &&
             (!sync || SyncDescriptor(out.Get())) && (out.Close() || FailWithErrno());
    if (!copied) {
        const int error = tmsysfile::LastError();
        ::unlinkat(Fd(folder), native_to.Data(), 0);
        return FailWith(error);
    }
    return true;
}

bool RemoveIn(int64_t folder, const tmfilename& name, bool found) {
    tmstring8 native;
    if (!NativeName(name, native)) return false;
    return ::unlinkat(Fd(folder), native.Data(), 0) == 0 || (errno == ENOENT && !found) || FailWithErrno();
}

bool ListFoldersIn(int64_t folder, tmlist<tmfilename>& folders, tmlist<tmfilename>& links) {
    // A DIR of its own: reading it moves the offset of the descriptor it is made from.
    const int fd = ::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailWithErrno();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return FailWith(error);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) folders.Add(tmfilename::InitFromUtf8(name));
        if (type == DT_LNK) links.Add(tmfilename::InitFromUtf8(name));
    }
    const int error = errno;
    ::closedir(dir);
    const auto by_unit = [](const tmfilename& a, const tmfilename& b) { return a.Compare(b) < 0; };
    std::sort(folders.begin(), folders.end(), by_unit);
    std::sort(links.begin(), links.end(), by_unit);
    return error == 0 || FailWith(error);
}

bool RemoveEmptyFolderIn(int64_t folder, const tmfilename& name, const tmsysfile_identity& identity) {
    tmstring8 native;
    if (!NativeName(name, native)) return false;
    struct stat st;
    if (::fstatat(Fd(folder), native.Data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno();
    if (!S_ISDIR(st.st_mode) || static_cast<uint64_t>(st.st_dev) != identity.device ||
        static_cast<uint64_t>(st.st_ino) != identity.inode)
        return FailWith(ENOTDIR);
    return ::unlinkat(Fd(folder), native.Data(), AT_REMOVEDIR) == 0 || FailWithErrno();
}

bool CreateTemporaryIn(int64_t folder, tmfilename& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const tmfilename candidate = NextNumberedName(kTemporaryEnd);
        tmstring8 native;
        if (!NativeName(candidate, native)) return false;
        descriptor fd(::openat(Fd(folder), native.Data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0) {
            // A name a file of a kept journal has (from a process of the same number) is passed over.
            if (errno == EEXIST) continue;
            return FailWithErrno();
        }
        if (!fd.Close()) {
            const int error = errno;
            ::unlinkat(Fd(folder), native.Data(), 0);
            return FailWith(error);
        }
        name = candidate;
        return true;
    }
    return FailWith(EEXIST);
}

tmfilename FreeTemporaryNameIn(int64_t folder) {
    tmfilename name = NextNumberedName(kTemporaryEnd);
    tmsysfile_stat stat;
    for (int attempt = 0; attempt < 100 && StatIn(folder, name, stat) != entry_kind::kMissing; ++attempt)
        name = NextNumberedName(kTemporaryEnd);
    return name;
}

bool SyncHandle(int64_t handle) {
    return SyncDescriptor(Fd(handle));
}

bool SyncFileIn(int64_t folder, const tmfilename& name) {
    tmstring8 native;
    if (!NativeName(name, native)) return false;
    const descriptor fd(::openat(Fd(folder), native.Data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    return (fd.Get() >= 0 || FailWithErrno()) && SyncDescriptor(fd.Get());
}

bool WriteFileIn(int64_t folder, const tmfilename& name, std::span<const uint8_t> bytes, bool replace,
                 const tmfilename& fault_target) {
    const tmfilename temporary = NextNumberedName(kTemporaryEnd);
    tmstring8 native;
    if (!NativeName(temporary, native)) return false;
    descriptor fd(::openat(Fd(folder), native.Data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0) return FailWithErrno();
    const bool written = WriteAll(fd.Get(), bytes.data(), bytes.size()) && SyncDescriptor(fd.Get()) &&
                         (fd.Close() || FailWithErrno()) &&
                         (fault_target.IsEmpty() || !InjectedWriteFault(fault_target)) &&
                         RenameIn(folder, temporary, folder, name, replace);
    if (!written) {
        const int error = tmsysfile::LastError();
        ::unlinkat(Fd(folder), native.Data(), 0);
        return FailWith(error);
    }
    return true;
}

tmfilename NextNumberedName(std::string_view end) {
    const tmstring8 name = NumberedNameBeside(tmstring8::FromView(std::string_view("j\0", 2)), end);
    return tmfilename::InitFromUtf8(name.View().substr(0, name.Length() - 1));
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

lock_file_result RemoveIdleLockFile(const tmfilename& path, uint64_t& holder) {
    holder = 0;
    tmstring8 native;
    if (!NativePath(path, native)) return lock_file_result::kKept;
    descriptor fd(::open(native.Data(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        FailWithErrno();
        return errno == ENOENT ? lock_file_result::kNone : lock_file_result::kKept;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 320)
        return lock_file_result::kKept;
    // Another user's file of that name (in a shared folder) is no lock file of this user's runs.
    const uint64_t owner = static_cast<uint64_t>(st.st_uid);
    if (owner != ProcessUser() && owner != 0) return lock_file_result::kKept;
    // A run of an earlier version that holds the file keeps it, and the folder.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        FailWith(error);
        if (error != EWOULDBLOCK) return lock_file_result::kKept;
        std::ifstream list("/proc/locks", std::ios::binary);
        const std::string locks(std::istreambuf_iterator<char>(list), {});
        holder = LockHolderIn(locks, {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        return lock_file_result::kHeld;
    }
    char content[321] = {};
    const ssize_t n = ::pread(fd.Get(), content, sizeof content - 1, 0);
    if (n < 0) {
        FailWithErrno();
        return lock_file_result::kKept;
    }
    std::string_view text(content, static_cast<size_t>(n));
    if (text.ends_with('\n')) text.remove_suffix(1);
    const size_t blank = text.find(' ');
    const bool holder_line = blank != 0 && blank != std::string_view::npos &&
                             std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(blank),
                                         [](char c) { return c >= '0' && c <= '9'; }) &&
                             std::all_of(text.begin() + static_cast<std::ptrdiff_t>(blank) + 1, text.end(),
                                         [](char c) { return c > ' ' && c <= '~'; });
    if (!text.empty() && !holder_line) return lock_file_result::kKept;
    if (::unlink(native.Data()) != 0) {
        FailWithErrno();
        return lock_file_result::kKept;
    }
    return lock_file_result::kRemoved;
}

bool FileSystemTypeOf(const tmfilename& path, uint64_t& type) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    struct statfs info {};
    if (::statfs(native.Data(), &info) != 0) return FailWithErrno();
    type = static_cast<uint64_t>(info.f_type);
    return true;
}

namespace {

// Splits text at each sep that no '\\' escapes (an escape's two characters kept as they are), leaving out
// empty pieces.
std::vector<std::string_view> SplitUnescaped(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '\\') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] != sep) continue;
        if (i > start) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

// A name of the mount table with its escapes undone: "\\ooo" (three octal digits) is that byte, '\\'
// before any other character that character.
tmstring8 Unescaped(std::string_view text) {
    tmstring8 out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto octal = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.AppendChar(
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out.AppendChar(text[++i]);
        } else {
            out.AppendChar(text[i]);
        }
    }
    return out;
}

}  // namespace

bool OverlayLayersIn(std::string_view mountinfo, uint64_t mount, tmlist<tmstring8>& layers) {
    layers.Clear();
    const std::string id = std::to_string(mount);
    for (const std::string_view line : SplitUnescaped(mountinfo, '\n')) {
        if (!line.starts_with(id) || line.size() == id.size() || line[id.size()] != ' ') continue;
        // The kind, the source and the options follow the fields' " - " separator.
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) return true;
        const std::vector<std::string_view> fields = SplitUnescaped(line.substr(dash + 3), ' ');
        if (fields.size() < 3 || fields[0] != "overlay") return true;
        for (const std::string_view option : SplitUnescaped(fields[2], ',')) {
            // "lowerdir=" lists the lower layers top first, ':' between them ("::" before the data-only
            // ones); "lowerdir+=" and "datadir+=" name one each.
            for (const std::string_view key : {"lowerdir=", "upperdir=", "lowerdir+=", "datadir+="}) {
                if (!option.starts_with(key)) continue;
                const std::string_view value = option.substr(key.size());
                if (key == "lowerdir=") {
                    for (const std::string_view layer : SplitUnescaped(value, ':'))
                        layers.Add(Unescaped(layer));
                } else if (!value.empty()) {
                    layers.Add(Unescaped(value));
                }
            }
        }
        return true;
    }
    return false;
}

bool OverlayLayersOf(const tmfilename& path, tmlist<tmfilename>& layers) {
    layers.Clear();
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    struct statfs info {};
    if (::statfs(native.Data(), &info) != 0) return FailWithErrno();
    constexpr uint64_t kOverlay = 0x794c7630;
    if (static_cast<uint64_t>(info.f_type) != kOverlay) return true;
    // The mount table names mounts by the id that the kernel gives when no unique one is asked for.
    struct statx x {};
    if (::statx(AT_FDCWD, native.Data(), 0, STATX_MNT_ID, &x) != 0) return FailWithErrno();
    if ((x.stx_mask & STATX_MNT_ID) == 0) return FailWith(ENOSYS);
    std::ifstream table("/proc/self/mountinfo", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(table), {});
    tmlist<tmstring8> names;
    if (!OverlayLayersIn(text, x.stx_mnt_id, names)) return FailWith(ENOENT);
    for (const tmstring8& name : names) layers.Add(tmfilename::InitFromUtf8(name.View()));
    return true;
}

tmstring8 HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return tmstring8::InitFromCString(name);
}

namespace {

// A system text as a journal keeps it: at most 255 bytes, each that is no printable ASCII or a blank as '?'.
tmstring8 WriterText(std::string_view text) {
    std::string kept(text.substr(0, 255));
    for (char& c : kept) {
        if (c <= ' ' || c > '~') c = '?';
    }
    return tmstring8::FromView(kept);
}

// The first line of a small system file, as WriterText keeps it; empty when it cannot be read.
tmstring8 SystemLine(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return WriterText(line);
}

// What "/proc/<process>/stat" (or "/proc/self/stat") says of a process.
struct process_stat {
    char state = 0;
    uint64_t start = 0;   // field 22, clock ticks since boot
    std::string command;  // field 2, between the parentheses
};

// Reads "/proc/<process>/stat"; false (errno set) when it cannot be read or parsed. The command name in
// parentheses may hold anything, ')' too: the fields count from the last ')'.
bool ProcessStat(const std::string& process, process_stat& out) {
    const std::string path = "/proc/" + process + "/stat";
    const descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) return false;
    // A line of some 300 bytes; a command name of at most 64 bytes in Linux.
    char buffer[1024];
    ssize_t got = 0;
    do {
        got = ::read(fd.Get(), buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    const std::string_view text(buffer, static_cast<size_t>(got));
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    errno = EINVAL;
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= text.size())
        return false;
    out.command = std::string(text.substr(open + 1, close - open - 1));
    size_t at = close + 2;
    for (int field = 3; field <= 22; ++field) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view value = text.substr(at, end - at);
        if (value.empty()) return false;
        if (field == 3) out.state = value[0];
        if (field == 22) {
            out.start = 0;
            for (const char c : value) {
                if (c < '0' || c > '9' || out.start > (std::numeric_limits<uint64_t>::max() - 9) / 10)
                    return false;
                out.start = out.start * 10 + static_cast<uint64_t>(c - '0');
            }
            return true;
        }
        at = end + 1;
        if (at >= text.size()) return false;
    }
    return false;
}

// The identity of the file a path leads to (links followed); 0 0 (errno set) when it cannot be looked at.
tmsysfile_identity IdentityAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

const process_writer& ThisProcessWriter() {
    static std::mutex mutex;
    static process_writer writer;
    const std::lock_guard lock(mutex);
    const uint64_t process = static_cast<uint64_t>(::getpid());
    if (writer.process != process) {
        writer.host = WriterText(HostName().View());
        writer.machine = SystemLine("/etc/machine-id");
        writer.boot = SystemLine("/proc/sys/kernel/random/boot_id");
        // "self" is this process in whatever PID namespace the process list belongs to: its start is right
        // even where that list is another namespace's, whose number for this process is not getpid's.
        process_stat stat;
        const bool listed = ProcessStat("self", stat);
        writer.start = listed ? stat.start : 0;
        writer.command = listed ? WriterText(stat.command) : tmstring8();
        writer.space = IdentityAt("/proc/self/ns/pid");
        writer.program = IdentityAt("/proc/self/exe");
        char self[32] = {};
        const ssize_t n = ::readlink("/proc/self", self, sizeof self - 1);
        writer.lists_own = n > 0 && std::string_view(self, static_cast<size_t>(n)) == std::to_string(process);
        writer.process = process;
    }
    return writer;
}

process_state ProcessState(uint64_t process, uint64_t start, const tmsysfile_identity& program,
                           std::string_view command) {
    if (process == 0 || process > static_cast<uint64_t>(std::numeric_limits<pid_t>::max()))
        return process_state::kEnded;
    const std::string id = std::to_string(process);
    process_stat stat;
    if (!ProcessStat(id, stat)) {
        if (errno == ENOENT && ::access("/proc/self/stat", F_OK) == 0) return process_state::kEnded;
        // No process list to read: the id in use is all there is to tell.
        if (::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) return process_state::kEnded;
        return process_state::kUnknown;
    }
    // A zombie has ended; an id in use by a process started at another time was handed on.
    if (stat.state == 'Z' || stat.state == 'X' || stat.start != start) return process_state::kEnded;
    // The program it runs: its executable (none for a thread of the kernel, or once it has ended), unless
    // the system keeps it from this process (another user's); and the command name it was started by.
    bool compared = false;
    if (program.inode != 0) {
        const tmsysfile_identity running = IdentityAt("/proc/" + id + "/exe");
        if (running.inode == 0 && errno == ENOENT) return process_state::kEnded;
        if (running.inode != 0) {
            if (!(running == program)) return process_state::kEnded;
            compared = true;
        }
    }
    if (!command.empty()) {
        if (WriterText(stat.command).View() != command) return process_state::kEnded;
        compared = true;
    }
    return compared ? process_state::kRunning : process_state::kUnknown;
}

}  // namespace tmsysfile_platform
