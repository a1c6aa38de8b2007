// The file layer's system calls on POSIX (see tmsysfile_platform.h).
//
// Paths become UTF-8 through the one encoder (tmstring8::AssignUtf8) and come back through
// tmfilename::InitFromUtf8. Names on disk that are not valid UTF-8 still round-trip: each byte of an invalid
// sequence is read as the escape 0xDC00 + byte (a lone low surrogate, which valid UTF-8 never yields) and
// such a unit is written back as that byte. A path whose form is inexact (another lone surrogate) is
// refused, so that no two paths name one file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>

#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"

namespace tmsysfile_platform {

// --- Shared with the storage layer ---

bool FailWithErrno() {
    SetLastError(errno);
    return false;
}
bool FailWith(int error) {
    SetLastError(error);
    return false;
}

bool WriteAll(int fd, const uint8_t* bytes, uint64_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, bytes, n);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return FailWithErrno();
        if (written == 0) return FailWith(EIO);
        bytes += written;
        n -= static_cast<uint64_t>(written);
    }
    return true;
}

// True for ".tm-<process>-<n><end>", both numbers in decimal digits.
bool IsNumberedName(std::string_view name, std::string_view end) {
    if (!name.starts_with(kTemporaryStart) || !name.ends_with(end)) return false;
    name = name.substr(kTemporaryStart.size(), name.size() - kTemporaryStart.size() - end.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i != dash && (name[i] < '0' || name[i] > '9')) return false;
    }
    return true;
}

// The process's counter of numbered names: every temporary file and journal it names gets another number.
std::atomic<uint64_t> g_name_counter{0};

// "<folder of the native path target>.tm-<pid>-<n><end>" with the next number, closing zero included.
tmstring8 NumberedNameBeside(const tmstring8& target, std::string_view end) {
    const std::string_view path = target.View().substr(0, target.Length() - 1);  // without the closing zero
    const size_t slash = path.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    tmstring8 name = tmstring8::FromView(folder);
    name.AppendString8(kTemporaryStart);
    name.AppendString8(tmstring8::InitFromUint64(static_cast<uint64_t>(::getpid())));
    name.AppendChar('-');
    name.AppendString8(tmstring8::InitFromUint64(g_name_counter.fetch_add(1)));
    name.AppendString8(end);
    name.AppendChar('\0');
    return name;
}

// A new, empty temporary file in the folder of the native path target, named ".tm-<pid>-<n>.tmp" (short
// whatever the target's name, hidden from ordinary listings). Returns the descriptor; name receives the path.
int CreateTemporary(const tmstring8& target, tmstring8& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = NumberedNameBeside(target, kTemporaryEnd);
        const int fd = ::open(name.Data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            SetLastError(errno);
            return -1;
        }
    }
    SetLastError(EEXIST);
    return -1;
}

// fsync of an open descriptor, again after an interruption.
bool SyncDescriptor(int fd) {
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || FailWithErrno();
}

namespace {

// The kernel's unique mount id (Linux 6.8 on), where the C library's headers do not name it yet.
#ifndef STATX_MNT_ID_UNIQUE
constexpr unsigned kStatxMountIdUnique = 0x4000U;
#else
constexpr unsigned kStatxMountIdUnique = STATX_MNT_ID_UNIQUE;
#endif

int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<int64_t>(t.tv_nsec);
}

struct timespec TimeOf(const struct statx_timestamp& t) {
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(t.tv_sec);
    time.tv_nsec = static_cast<long>(t.tv_nsec);
    return time;
}

// One step of a 64-bit mix (splitmix64's finaliser over the running value and the next part).
uint64_t Mixed(uint64_t value, uint64_t part) {
    uint64_t z = value ^ (part + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The mount of the entry as kernels without unique mount ids tell it: its mount id (0 where the kernel
// gives none), mixed with the file system's own id and kind (statfs of the entry itself, reached as
// StatusAt reached it).
uint64_t MountWithoutUniqueId(int at, const char* name, bool follow, const struct statx& x) {
    struct statfs info {};
    bool told = false;
    if (name[0] == '\0') {
        told = ::fstatfs(at, &info) == 0;
    } else if (at == AT_FDCWD && follow) {
        told = ::statfs(name, &info) == 0;
    } else {
        const descriptor entry(::openat(at, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
        told = entry.Get() >= 0 && ::fstatfs(entry.Get(), &info) == 0;
    }
    uint64_t fsid = 0;
    uint64_t kind = 0;
    if (told) {
        uint32_t halves[2] = {};
        static_assert(sizeof halves == sizeof info.f_fsid);
        std::memcpy(halves, &info.f_fsid, sizeof halves);
        fsid = uint64_t{halves[0]} << 32 | halves[1];
        kind = static_cast<uint64_t>(info.f_type);
    }
    const uint64_t mount_id = (x.stx_mask & STATX_MNT_ID) != 0 ? x.stx_mnt_id : 0;
    if (mount_id == 0 && !told) return 0;
    return Mixed(Mixed(Mixed(0, mount_id), fsid), kind);
}

}  // namespace

bool StatusAt(int at, const char* name, bool follow, struct stat& st, tmsysfile_stat& stat) {
    const int flags = (name[0] == '\0' ? AT_EMPTY_PATH : 0) | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    const bool unique = UniqueMountIdsUsed();
    struct statx x {};
    // A kernel that knows no unique mount ids gives the mount id whatever is asked.
    if (::statx(at, name, flags, STATX_BASIC_STATS | STATX_MNT_ID | (unique ? kStatxMountIdUnique : 0), &x) !=
        0)
        return false;
    st = {};
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_ino = static_cast<ino_t>(x.stx_ino);
    st.st_mode = x.stx_mode;
    st.st_nlink = static_cast<nlink_t>(x.stx_nlink);
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_blksize = static_cast<blksize_t>(x.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    st.st_atim = TimeOf(x.stx_atime);
    st.st_mtim = TimeOf(x.stx_mtime);
    st.st_ctim = TimeOf(x.stx_ctime);
    stat = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    stat.mount = unique && (x.stx_mask & kStatxMountIdUnique) != 0
                     ? x.stx_mnt_id
                     : MountWithoutUniqueId(at, name, follow, x);
    return true;
}

bool GiveMode(int fd, mode_t mode) {
    const int refused = InjectedModeRefusal();
    const int error = refused != 0 ? refused : ::fchmod(fd, mode) == 0 ? 0 : errno;
    // Without the call the file system decides every file's permissions itself (fusefat shows 0700 for all).
    return error == 0 || error == ENOSYS || error == EOPNOTSUPP || FailWith(error);
}

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;

int NoDescriptor(int error) {
    SetLastError(error);
    return -1;
}
std::FILE* NoStream(int error) {
    SetLastError(error);
    return nullptr;
}

// --- Opening ---

// open(2) flags and the fdopen mode of a C stream mode.
struct open_mode {
    int flags;
    const char* stream_mode;
};

bool ModeOf(std::string_view mode, open_mode& result) {
    struct entry {
        std::string_view mode;
        open_mode open;
    };
    static constexpr entry kModes[] = {
        {"rb", {O_RDONLY, "r"}},
        {"wb", {O_WRONLY | O_CREAT | O_TRUNC, "w"}},
        {"wt", {O_WRONLY | O_CREAT | O_TRUNC, "w"}},
        {"a+t", {O_RDWR | O_CREAT | O_APPEND, "a+"}},
        {"r+b", {O_RDWR, "r+"}},
        {"w+b", {O_RDWR | O_CREAT | O_TRUNC, "w+"}},
    };
    for (const entry& e : kModes) {
        if (e.mode == mode) {
            result = e.open;
            return true;
        }
    }
    return false;
}

// Opens a regular file without ever waiting on a pipe or device: O_NONBLOCK during the open, then checked
// and switched back to blocking reads and writes.
// Sets the thread's last error on failure: the system's, or EISDIR for a folder and EINVAL for what is no
// regular file (a device, a pipe).
int OpenRegular(const char* native, int flags, struct stat* status, tmsysfile_stat* data = nullptr) {
    descriptor fd(::open(native, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (fd.Get() < 0) return NoDescriptor(errno);
    struct stat st;
    tmsysfile_stat stat;
    if (!StatusAt(fd.Get(), "", true, st, stat)) return NoDescriptor(errno);
    if (!S_ISREG(st.st_mode)) return NoDescriptor(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const int current = ::fcntl(fd.Get(), F_GETFL);
    if (current < 0 || ::fcntl(fd.Get(), F_SETFL, current & ~O_NONBLOCK) != 0) return NoDescriptor(errno);
    if (status) *status = st;
    if (data) *data = stat;
    return fd.Release();
}

uint64_t TicksSince1601(const struct timespec& t) {
    const int64_t seconds = static_cast<int64_t>(t.tv_sec) + kEpochDifference;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * 10'000'000u + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

// --- Whole-file replacement ---

// True for the name of a temporary file of the whole-file writes: ".tm-<process>-<n>.tmp".
bool IsTemporaryNative(std::string_view name) {
    return IsNumberedName(name, kTemporaryEnd);
}

// The same for a name of 16-bit units (every unit of such a name is ASCII).
bool IsNumberedUnits(std::u16string_view name, std::string_view end) {
    std::string ascii;
    for (const char16_t u : name) {
        if (u > 0x7f) return false;
        ascii.push_back(static_cast<char>(u));
    }
    return IsNumberedName(ascii, end);
}

// True when the native path (with its closing zero) names a temporary file of the whole-file writes.
bool IsTemporaryPath(const tmstring8& native) {
    const std::string_view path = native.View().substr(0, native.Length() - 1);
    const size_t slash = path.rfind('/');
    return IsTemporaryNative(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Writes through fill into a temporary file and renames it over target; the temporary file never outlives
// a failure. keep_mode: an existing target's permissions pass to the new file.
// fill sets the thread's last error when it fails.
template <class Fill>
bool ReplaceFile(const tmfilename& target, bool keep_mode, Fill&& fill) {
    tmstring8 native;
    if (!NativePath(target, native)) return false;
    tmstring8 temporary;
    descriptor fd(CreateTemporary(native, temporary));
    if (fd.Get() < 0) return false;
    struct stat old;
    keep_mode = keep_mode && ::stat(native.Data(), &old) == 0 && S_ISREG(old.st_mode);
    bool written = fill(fd.Get()) && (!keep_mode || GiveMode(fd.Get(), old.st_mode & 07777));
    // A failed close can mean lost data (a full disk shows here on some file systems).
    written = (fd.Close() || FailWithErrno()) && written;
    // A write group's temporary file is asked about under its target, by the group.
    written = written && (IsTemporaryPath(native) || !InjectedWriteFault(target)) &&
              (::rename(temporary.Data(), native.Data()) == 0 || FailWithErrno());
    if (!written) {
        const int error = errno;
        ::unlink(temporary.Data());
        errno = error;
    }
    return written;
}

}  // namespace

namespace {

// NativePath, its refusals logged when report is set.
bool ConvertPath(const tmfilename& path, tmstring8& native, bool report) {
    if (path.IsEmpty()) return FailWith(ENOENT);
    if (path.Length() > tmsysfile::kMaxPathUnits) {
        if (report) {
            tmsyslog::Error("win_file", "(path of %d characters is longer than %d: '%s...')\n", path.Length(),
                            tmsysfile::kMaxPathUnits, path.View().substr(0, 64));
        }
        return FailWith(ENAMETOOLONG);
    }
    if (path.FindChar(u'\0') != kTmNotFound) {
        if (report) tmsyslog::Error("win_file", "(path with a zero character '%s')\n", path);
        return FailWith(EINVAL);
    }
    // Runs of separators become one '/': POSIX reads "a//b" as "a/b" and a leading "//" as "/" anyway, and
    // the '\' of paths written on Windows must separate too.
    tmfilename joined;
    bool in_run = false;
    for (const char16_t u : path) {
        const bool separator = TmIsPathSeparator(u);
        if (!separator || !in_run) joined.AppendChar(separator ? u'/' : u);
        in_run = separator;
    }
    // A path whose UTF-8 form decodes to other units would name another path's file.
    if (native.AssignUtf8(joined.View()) == tmutf8_form::kInexact) {
        if (report) {
            tmsyslog::Error("win_file", "(path with a lone surrogate that names no file of its own '%s')\n",
                            path);
        }
        return FailWith(EILSEQ);
    }
    native.AppendChar('\0');
    return true;
}

}  // namespace

bool NativePath(const tmfilename& path, tmstring8& native) {
    return ConvertPath(path, native, true);
}

bool CurrentFolder(tmfilename& folder) {
    std::error_code error;
    std::string text = std::filesystem::current_path(error).string();
    if (error) return FailWith(error.value());
    while (!text.empty() && text.back() == '/') text.pop_back();
    folder = tmfilename::InitFromUtf8(text);
    folder.AppendChar(u'/');
    return true;
}

bool ResolvedPath(const tmfilename& path, tmfilename& resolved) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::string(native.View().substr(0, native.Length() - 1)), error);
    if (error) return FailWith(error.value());
    std::string text = std::filesystem::weakly_canonical(absolute, error).string();
    if (error) return FailWith(error.value());
    while (!text.empty() && text.back() == '/') text.pop_back();
    resolved = tmfilename::InitFromUtf8(text);
    resolved.AppendChar(u'/');
    return true;
}

namespace {

file_status StatusOf(const struct stat& st, const tmsysfile_stat& stat) {
    return {static_cast<uint64_t>(st.st_size), TicksSince1601(st.st_mtim), stat,
            static_cast<uint64_t>(st.st_uid)};
}

}  // namespace

std::FILE* OpenStream(const tmfilename& path, const char* mode, file_status* status) {
    open_mode how{};
    tmstring8 native;
    if (!ModeOf(mode, how)) return NoStream(EINVAL);
    if (!NativePath(path, native)) return nullptr;
    struct stat st;
    tmsysfile_stat stat;
    descriptor fd(OpenRegular(native.Data(), how.flags, &st, &stat));
    if (fd.Get() < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd.Get(), how.stream_mode);
    if (!stream) return NoStream(errno);
    fd.Release();
    if (status) *status = StatusOf(st, stat);
    return stream;
}

bool Seek(std::FILE* stream, uint64_t offset) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return FailWith(EINVAL);
    return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 || FailWithErrno();
}

bool StatusOfFile(const tmfilename& path, file_status& status) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    struct stat st;
    tmsysfile_stat stat;
    const descriptor fd(OpenRegular(native.Data(), O_RDONLY, &st, &stat));
    if (fd.Get() < 0) return false;
    status = StatusOf(st, stat);
    return true;
}

entry_kind StatusOfEntry(const tmfilename& path, file_status& status) {
    tmstring8 native;
    const int kept = tmsysfile::LastError();
    if (!ConvertPath(path, native, false)) {
        SetLastError(kept);
        return entry_kind::kMissing;
    }
    struct stat st;
    tmsysfile_stat stat;
    if (!StatusAt(AT_FDCWD, native.Data(), true, st, stat)) return entry_kind::kMissing;
    if (S_ISDIR(st.st_mode)) return entry_kind::kFolder;
    if (!S_ISREG(st.st_mode)) return entry_kind::kOther;
    status = StatusOf(st, stat);
    return entry_kind::kFile;
}

entry_kind KindOf(const tmfilename& path, int* missing_error) {
    tmstring8 native;
    if (!NativePath(path, native)) {
        if (missing_error) *missing_error = tmsysfile::LastError();
        return entry_kind::kMissing;
    }
    struct stat st;
    if (::stat(native.Data(), &st) != 0) {
        const int error = errno;
        if (::lstat(native.Data(), &st) == 0) return entry_kind::kFile;
        if (missing_error) *missing_error = error;
        return entry_kind::kMissing;
    }
    if (S_ISDIR(st.st_mode)) return entry_kind::kFolder;
    return S_ISREG(st.st_mode) ? entry_kind::kFile : entry_kind::kOther;
}

bool StatOfFile(const tmfilename& path, tmsysfile_stat& stat) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    struct stat st;
    tmsysfile_stat seen;
    if (!StatusAt(AT_FDCWD, native.Data(), true, st, seen)) return FailWithErrno();
    if (!S_ISREG(st.st_mode)) return FailWith(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    stat = seen;
    return true;
}

bool FolderIdentity(const tmfilename& path, uint64_t& device, uint64_t& inode) {
    tmstring8 native;
    struct stat st;
    if (!NativePath(path, native)) return false;
    if (::stat(native.Data(), &st) != 0) return FailWithErrno();
    if (!S_ISDIR(st.st_mode)) return FailWith(ENOTDIR);
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool MakeFolder(const tmfilename& path, bool* created) {
    if (created) *created = false;
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    if (::mkdir(native.Data(), 0777) == 0) {
        if (created) *created = true;
        return true;
    }
    if (errno != EEXIST) return FailWithErrno();
    struct stat st;
    if (::stat(native.Data(), &st) != 0) return FailWithErrno();
    return S_ISDIR(st.st_mode) || FailWith(EEXIST);  // a file of that name
}

bool ReadFolder(const tmfilename& folder, tmlist<folder_entry>& entries, tmlist<folder_entry>& left_out,
                bool names_only) {
    tmstring8 native;
    if (!NativePath(folder, native)) return false;
    DIR* dir = ::opendir(native.Data());
    if (!dir) return FailWithErrno();
    const int dir_fd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        folder_entry& out = *(name.find('\\') != std::string_view::npos ? left_out : entries).AddDefault();
        out.name = tmfilename::InitFromUtf8(name);
        // A regular file (as the folder itself tells, without a look at it) is no folder, and only folders
        // need their identity: a large folder of files costs no status call per file.
        if (names_only || entry->d_type == DT_REG) {
            out.is_folder = entry->d_type == DT_DIR;
            continue;
        }
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, 0) == 0) {  // follows links, as the kind of an entry does
            out.is_folder = S_ISDIR(st.st_mode);
            out.device = static_cast<uint64_t>(st.st_dev);
            out.inode = static_cast<uint64_t>(st.st_ino);
        } else if (entry->d_type == DT_DIR) {
            // A folder that cannot be looked at (the folder above may be read but not searched).
            out.is_folder = true;
            out.error = errno;
        }
    }
    const int error = errno;
    ::closedir(dir);
    return error == 0 || FailWith(error);
}

bool WriteWholeFile(const tmfilename& path, std::span<const uint8_t> bytes) {
    return ReplaceFile(path, true, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool RemoveEntry(const tmfilename& path) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    return ::unlink(native.Data()) == 0 || errno == ENOENT || FailWithErrno();
}

bool RemoveEmptyFolder(const tmfilename& path) {
    tmstring8 native;
    return NativePath(path, native) && (::rmdir(native.Data()) == 0 || FailWithErrno());
}

namespace {

// True when the regular file target (a link there is not followed) holds the bytes of the open regular file
// in, of status st (read from its start, its position left as it was), and was given its permissions and
// modification time where they differed: a copy that is in place already, which keeps its inode.
bool KeptInPlace(int in, const struct stat& st, const char* target) {
    const descriptor out(::open(target, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat now;
    if (out.Get() < 0 || ::fstat(out.Get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_size != st.st_size)
        return false;
    constexpr size_t kBlock = 64 * 1024;
    tmbytes blocks = tmbytes::InitFill(2 * kBlock, 0);
    uint8_t* const a = blocks.data;
    uint8_t* const b = blocks.data + kBlock;
    for (off_t at = 0; at < st.st_size;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(kBlock, st.st_size - at));
        if (::pread(in, a, n, at) != static_cast<ssize_t>(n) ||
            ::pread(out.Get(), b, n, at) != static_cast<ssize_t>(n) || std::memcmp(a, b, n) != 0)
            return false;
        at += static_cast<off_t>(n);
    }
    const tmsysfile::last_error_scope kept;  // a failure here only means the copy is made anew
    if ((now.st_mode & 07777) != (st.st_mode & 07777) && !GiveMode(out.Get(), st.st_mode & 07777))
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return Nanoseconds(now.st_mtim) == Nanoseconds(st.st_mtim) || ::futimens(out.Get(), times) == 0;
}

}  // namespace

bool CopyWholeFile(const tmfilename& source, const tmfilename& target) {
    tmstring8 native_source;
    tmstring8 native_target;
    if (!NativePath(source, native_source) || !NativePath(target, native_target)) return false;
    struct stat st;
    const descriptor in(OpenRegular(native_source.Data(), O_RDONLY, &st));
    if (in.Get() < 0) return false;
    // A copy that holds the bytes already stays: an unchanged file keeps its inode and time.
    if (KeptInPlace(in.Get(), st, native_target.Data())) return true;
    return ReplaceFile(target, false, [&](int out) {
        tmbytes buffer = tmbytes::InitFill(256 * 1024, 0);
        for (;;) {
            const ssize_t n = ::read(in.Get(), buffer.data, buffer.Size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return FailWithErrno();
            if (n == 0) break;
            if (!WriteAll(out, buffer.data, static_cast<uint64_t>(n))) return false;
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        return GiveMode(out, st.st_mode & 07777) && (::futimens(out, times) == 0 || FailWithErrno());
    });
}

uint64_t RemoveTemporaries(const tmfilename& folder, std::span<const file_identity> keep) {
    tmstring8 native;
    if (!NativePath(folder, native)) return 0;
    DIR* dir = ::opendir(native.Data());
    if (!dir) return 0;
    uint64_t removed = 0;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryNative(entry->d_name)) continue;
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // Another user's temporary file is that user's run's: its live writes, or what its journal keeps.
        if (static_cast<uint64_t>(st.st_uid) != ProcessUser()) continue;
        const file_identity identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        if (std::find(keep.begin(), keep.end(), identity) != keep.end()) continue;
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool IsTemporaryName(std::u16string_view name) {
    return IsNumberedUnits(name, kTemporaryEnd);
}

bool ReserveTemporary(const tmfilename& target, tmfilename& temporary) {
    tmstring8 native;
    if (!NativePath(target, native)) return false;
    tmstring8 name;
    descriptor fd(CreateTemporary(native, name));
    if (fd.Get() < 0) return false;
    if (!fd.Close()) {
        const int error = errno;
        ::unlink(name.Data());
        return FailWith(error);
    }
    temporary = tmfilename::InitFromUtf8(name.View().substr(0, name.Length() - 1));
    return true;
}

tmfilename TemporaryNameBeside(const tmfilename& target) {
    tmstring8 native;
    if (!NativePath(target, native)) return {};
    // A name that a file already has (one a kept journal names, from a process of the same number) is
    // passed over.
    tmstring8 name = NumberedNameBeside(native, kTemporaryEnd);
    struct stat st;
    for (int attempt = 0; attempt < 100 && ::lstat(name.Data(), &st) == 0; ++attempt)
        name = NumberedNameBeside(native, kTemporaryEnd);
    return tmfilename::InitFromUtf8(name.View().substr(0, name.Length() - 1));
}

bool MoveEntry(const tmfilename& from, const tmfilename& to) {
    tmstring8 native_from;
    tmstring8 native_to;
    return NativePath(from, native_from) && NativePath(to, native_to) &&
           (::rename(native_from.Data(), native_to.Data()) == 0 || FailWithErrno());
}

exchange_result ExchangeEntries(const tmfilename& a, const tmfilename& b) {
    tmstring8 native_a;
    tmstring8 native_b;
    if (!NativePath(a, native_a) || !NativePath(b, native_b)) return exchange_result::kFailed;
    if (::renameat2(AT_FDCWD, native_a.Data(), AT_FDCWD, native_b.Data(), RENAME_EXCHANGE) == 0)
        return exchange_result::kExchanged;
    // Kernels and file systems without the exchange say so with these.
    const int error = errno;
    FailWith(error);
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return exchange_result::kUnsupported;
    return exchange_result::kFailed;
}

bool LinkEntry(const tmfilename& existing, const tmfilename& link) {
    tmstring8 native_existing;
    tmstring8 native_link;
    return NativePath(existing, native_existing) && NativePath(link, native_link) &&
           (::link(native_existing.Data(), native_link.Data()) == 0 || FailWithErrno());
}

bool IdentityOf(const tmfilename& path, file_identity& identity) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    struct stat st;
    if (::lstat(native.Data(), &st) != 0) return FailWithErrno();
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool SyncFile(const tmfilename& path) {
    tmstring8 native;
    if (!NativePath(path, native)) return false;
    const descriptor fd(::open(native.Data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    return (fd.Get() >= 0 || FailWithErrno()) && SyncDescriptor(fd.Get());
}

bool SyncFolder(const tmfilename& folder) {
    tmstring8 native;
    if (!NativePath(folder, native)) return false;
    const descriptor fd(::open(native.Data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return (fd.Get() >= 0 || FailWithErrno()) && SyncDescriptor(fd.Get());
}

uint64_t ProcessUser() {
    return static_cast<uint64_t>(::geteuid());
}

bool LinkOwner(const tmfilename& path, uint64_t& owner) {
    const tmsysfile::last_error_scope kept;
    tmfilename last = path;
    while (last.Length() > 1 && TmIsPathSeparator(last[last.Length() - 1])) last.DropLast(1);
    tmstring8 native;
    if (!ConvertPath(last, native, false)) return false;
    struct stat st;
    if (::lstat(native.Data(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    owner = static_cast<uint64_t>(st.st_uid);
    return true;
}

std::FILE* OpenAppendNotThroughOthersLink(const char* native, bool truncate, uint64_t& link_owner) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0);
    int fd = ::open(native, flags | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A link: followed where this user or root made it, as the system's protected links are.
        struct stat link;
        if (::lstat(native, &link) != 0) return nullptr;
        const uint64_t owner = static_cast<uint64_t>(link.st_uid);
        if (S_ISLNK(link.st_mode) && owner != ProcessUser() && owner != 0) {
            link_owner = owner;
            errno = EPERM;
            return nullptr;
        }
        fd = ::open(native, flags, 0666);
    }
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "ab");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

}  // namespace tmsysfile_platform
