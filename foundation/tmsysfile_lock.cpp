/*
 * Takes an advisory lock on a named file inside a folder through the platform layer, and reports
 * who holds it when the lock is taken by another. Acquire lets go of any earlier hold, joins
 * folder and name, and maps the platform's lock result to an outcome. On success it keeps the
 * handle and, when the lock is writable, writes "<pid> <host>\n" into the file. Release gives the
 * handle back to the platform. The move operations leave -1 in the source, so only one object
 * unlocks a handle.
 */
#include "foundation/tmsysfile_lock.h"

#include <cerrno>
#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_platform.h"

namespace platform = tmsysfile_platform;

namespace {

// The most of a lock file that is read to name its holder: a process id and a host name fit many times.
constexpr uint64_t kHolderBytes = 320;
// HolderOf refuses longer host names, which keeps the shown text short.
constexpr uint64_t kMaxHostName = 255;

}  // namespace

tmsysfile_folder_lock::tmsysfile_folder_lock(tmsysfile_folder_lock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      writable_(other.writable_),
      folder_(std::move(other.folder_)),
      holder_(std::move(other.holder_)) {}

tmsysfile_folder_lock& tmsysfile_folder_lock::operator=(tmsysfile_folder_lock&& other) noexcept {
    if (this != &other) {
        // This object's own lock is let go before it takes the other's handle, so the lock is not
        // left held with no owner.
        Release();
        handle_ = std::exchange(other.handle_, -1);
        writable_ = other.writable_;
        folder_ = std::move(other.folder_);
        holder_ = std::move(other.holder_);
    }
    return *this;
}

tmsysfile_folder_lock::outcome tmsysfile_folder_lock::Acquire(const tmfilename& folder,
                                                              std::u16string_view name) {
    Release();
    folder_ = folder;
    holder_ = {};
    if (folder.IsEmpty()) {
        platform::SetLastError(ENOENT);
        return kFailed;
    }
    tmfilename path = folder;
    // A separator is added only when none ends the folder: "data" and ".app.lock" give
    // "data/.app.lock".
    if (!path.IsEmpty() && !path.EndsWithName("/") && !path.EndsWithName("\\")) path.AppendChar(u'/');
    path.AppendString16(name);
    int64_t handle = -1;
    switch (platform::LockFile(path, handle, writable_)) {
        case platform::lock_result::kLocked:
            break;
        case platform::lock_result::kBusy: {
            // ReadFile may overwrite the thread's last error, so the lock's reason is saved here
            // and restored below.
            const int error = tmsysfile::LastError();
            tmbytes content;
            if (tmsysfile::ReadFile(path, content, 0, kHolderBytes) > 0) {
                holder_ =
                    HolderOf(std::string_view(reinterpret_cast<const char*>(content.data), content.Size()));
            }
            platform::SetLastError(error);
            return kBusy;
        }
        case platform::lock_result::kUnsupported:
            return kUnsupported;
        case platform::lock_result::kFailed:
            return kFailed;
    }
    handle_ = handle;
    if (writable_) {
        tmstring8 line = tmstring8::InitFromUint64(platform::ProcessId());
        line.AppendChar(' ');
        line.AppendString8(platform::HostName().View());
        line.AppendChar('\n');
        // Naming the holder is a courtesy to whoever is turned away: the lock holds without it.
        platform::RewriteLockedFile(handle_, {reinterpret_cast<const uint8_t*>(line.Data()), line.Length()});
    }
    return kHeld;
}

void tmsysfile_folder_lock::Release() {
    if (handle_ < 0) return;
    platform::UnlockFile(std::exchange(handle_, -1), writable_);
}

tmstring8 tmsysfile_folder_lock::HolderOf(std::string_view content) {
    if (content.ends_with('\n')) content.remove_suffix(1);
    const size_t blank = content.find(' ');
    // Accepts a process id of 1 to 19 characters before the first blank.
    if (blank == 0 || blank == std::string_view::npos || blank > 19) return {};
    const std::string_view process = content.substr(0, blank);
    const std::string_view host = content.substr(blank + 1);
    for (const char c : process) {
        if (c < '0' || c > '9') return {};
    }
    if (host.size() > kMaxHostName) return {};
    for (const char c : host) {
        // Refuses control characters, blanks, non-ASCII bytes and the quote, because the host is
        // shown inside quotes.
        if (c <= ' ' || c > '~' || c == '\'') return {};
    }
    tmstring8 text = tmstring8::InitFromCString("process ");
    text.AppendString8(process);
    // For "4711 \n" the host is empty, so the text is just "process 4711".
    if (!host.empty()) {
        text.AppendString8(" on host '");
        text.AppendString8(host);
        text.AppendChar('\'');
    }
    return text;
}
