/*
 * Implements the folder lock on top of the platform layer. Acquire asks the platform to lock the
 * folder and keeps the returned handle on success; when the folder is busy, it turns the holder's
 * process id into text for Holder(). The handle alone marks the lock as held: Release gives it
 * back once and sets it to -1, so the destructor or a later Acquire does nothing more. The static
 * calls share only HolderText.
 */
#include "storage/tmsysfile_folder_lock.h"

#include <cerrno>
#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

namespace {

// "process 4711 on host 'build1'"; empty for no process.
tmstring8 HolderText(uint64_t process) {
    tmstring8 text;
    // Process 0 stands for no holder named, giving the empty text that Holder() documents.
    if (process == 0) return text;
    text = tmstring8::InitFromCString("process ");
    text.AppendString8(tmstring8::InitFromUint64(process).View());
    const tmstring8 host = platform::HostName();
    // With no host name, 4711 gives just "process 4711".
    if (!host.IsEmpty()) {
        text.AppendString8(" on host '");
        text.AppendString8(host.View());
        text.AppendChar('\'');
    }
    return text;
}

}  // namespace

tmsysfile_folder_lock::tmsysfile_folder_lock(tmsysfile_folder_lock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      folder_(std::move(other.folder_)),
      holder_(std::move(other.holder_)) {}

tmsysfile_folder_lock& tmsysfile_folder_lock::operator=(tmsysfile_folder_lock&& other) noexcept {
    if (this != &other) {
        // Releases this object's own lock first, so overwriting handle_ does not leave it held.
        Release();
        handle_ = std::exchange(other.handle_, -1);
        folder_ = std::move(other.folder_);
        holder_ = std::move(other.holder_);
    }
    return *this;
}

tmsysfile_folder_lock::outcome tmsysfile_folder_lock::Acquire(const tmfilename& folder) {
    Release();
    folder_ = folder;
    // folder_ and holder_ are reset before anything can fail, so every outcome reports this folder
    // and no earlier holder; clearing the last error keeps an earlier call's error from standing
    // for this one.
    holder_ = {};
    tmsysfile::ClearLastError();
    // An empty folder fails with ENOENT without asking the platform.
    if (folder.IsEmpty()) {
        tmsysfile::SetLastError(ENOENT);
        return kFailed;
    }
    int64_t handle = -1;
    uint64_t holder = 0;
    switch (platform::LockFolder(folder, handle, holder)) {
        case platform::lock_result::kLocked:
            // handle_ is set only on kLocked; every other outcome leaves it at -1, so IsHeld is
            // false.
            handle_ = handle;
            return kHeld;
        case platform::lock_result::kBusy:
            holder_ = HolderText(holder);
            return kBusy;
        case platform::lock_result::kUnsupported:
            return kUnsupported;
        case platform::lock_result::kFailed:
            break;
    }
    return kFailed;
}

void tmsysfile_folder_lock::Release() {
    // Makes a second Release, or one on an object never locked, do nothing.
    if (handle_ < 0) return;
    platform::UnlockFolder(std::exchange(handle_, -1));
}

uint64_t tmsysfile_folder_lock::HolderInLockList(std::string_view list, const tmsysfile_identity& file) {
    return platform::LockHolderIn(list, file);
}

tmsysfile_folder_lock::earlier_lock tmsysfile_folder_lock::RemoveIdleLockFile(const tmfilename& folder,
                                                                              std::u16string_view name,
                                                                              tmstring8* holder) {
    tmfilename path = folder;
    // Joins folder and name with '/' unless folder already ends in a separator; "out" and "x.lock"
    // give "out/x.lock", and an empty folder gives just the name.
    if (!path.IsEmpty() && !path.EndsWithName("/") && !path.EndsWithName("\\")) path.AppendChar(u'/');
    path.AppendString16(name);
    uint64_t process = 0;
    switch (platform::RemoveIdleLockFile(path, process)) {
        case platform::lock_file_result::kNone:
            return kNoLockFile;
        case platform::lock_file_result::kRemoved:
            return kRemoved;
        case platform::lock_file_result::kHeld:
            // holder is written only here and only when given; the other outcomes leave it as it
            // was.
            if (holder) *holder = HolderText(process);
            return kHeldByARun;
        // kKept, and any value the switch does not name, end as kNotALockFile.
        case platform::lock_file_result::kKept:
            break;
    }
    return kNotALockFile;
}
