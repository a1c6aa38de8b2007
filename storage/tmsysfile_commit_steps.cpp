// The seams and the sync setting of the write group's steps, and the path forms they share.
#include "storage/tmsysfile_commit_steps.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tmsysfile_platform.h"

namespace platform = tmsysfile_platform;

namespace {

// A function that a test sets and any thread calls: it is copied out under a lock and called outside it.
template <class F>
struct seam_state {
    std::mutex mutex;
    std::shared_ptr<const F> function;  // under mutex
    // Lets Get skip the lock when no function is set. The release store pairs with the acquire
    // load in Get.
    std::atomic<bool> set{false};

    void Set(F f) {
        const std::lock_guard lock(mutex);
        // An empty function is stored as null, so Get returns null and callers carry on as if no
        // seam were set.
        function = f ? std::make_shared<const F>(std::move(f)) : nullptr;
        set.store(function != nullptr, std::memory_order_release);
    }
    std::shared_ptr<const F> Get() {
        if (!set.load(std::memory_order_acquire)) return nullptr;
        const std::lock_guard lock(mutex);
        // The caller gets its own shared_ptr. A Set that replaces or clears the function while it
        // runs does not destroy the copy being called.
        return function;
    }
};
seam_state<tmsysfile::commit_step_fault> g_step_fault;
seam_state<tmsysfile::sync_observer> g_sync_observer;

// A relaxed store and load are used because no other data is published with this setting. Until
// SetCommitSync is called, steps sync everything.
std::atomic<tmsysfile::commit_sync> g_commit_sync{tmsysfile::commit_sync::kEverything};

// The journals of the commits that run in this process now.
struct live_journals {
    std::mutex mutex;
    std::vector<std::u16string> names;  // under mutex; as many as commits run at once
};
live_journals& LiveJournals() {
    // Built on first use, so a commit that runs during static initialisation still finds the list.
    static live_journals live;
    return live;
}

}  // namespace

namespace tmsysfile_commit_steps {

using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;
using tmsysfile::sync_event;

commit_step_action AskStep(commit_step_kind kind, const tmfilename& target) {
    const std::shared_ptr<const tmsysfile::commit_step_fault> fault = g_step_fault.Get();
    // With no seam set, every step goes ahead.
    if (!fault) return commit_step_action::kGo;
    const tmsysfile::commit_step_answer answer = (*fault)(tmsysfile::commit_step{kind, target});
    // Only kFail sets the thread's last error. The step's caller then reports the seam's error,
    // not a system one.
    if (answer.action == commit_step_action::kFail) tmsysfile::SetLastError(answer.error);
    return answer.action;
}

void Observe(sync_event::kind what, const tmfilename& path) {
    if (const std::shared_ptr<const tmsysfile::sync_observer> observe = g_sync_observer.Get())
        (*observe)(sync_event{what, path});
}

bool SyncEverything() {
    return g_commit_sync.load(std::memory_order_relaxed) == tmsysfile::commit_sync::kEverything;
}

bool SyncFolder(const tmsysfile_folder& folder) {
    if (!folder.Sync()) return false;
    Observe(sync_event::kFolder, folder.Path());
    return true;
}

bool SyncFolderAt(const tmfilename& path) {
    if (!platform::SyncFolder(path)) return false;
    Observe(sync_event::kFolder, path);
    return true;
}

bool SyncFileIn(const tmsysfile_folder& folder, const tmfilename& name) {
    if (!folder.SyncFile(name)) return false;
    Observe(sync_event::kFile, folder.PathOf(name));
    return true;
}

void NoteLiveJournal(const tmfilename& name) {
    live_journals& live = LiveJournals();
    const std::lock_guard lock(live.mutex);
    // A name noted twice is stored twice, and ForgetLiveJournal removes one copy per call.
    live.names.emplace_back(name.View());
}

void ForgetLiveJournal(const tmfilename& name) {
    live_journals& live = LiveJournals();
    const std::lock_guard lock(live.mutex);
    const auto found = std::find(live.names.begin(), live.names.end(), name.View());
    // Forgetting a name that was never noted does nothing.
    if (found != live.names.end()) live.names.erase(found);
}

bool IsLiveJournal(const tmfilename& name) {
    live_journals& live = LiveJournals();
    const std::lock_guard lock(live.mutex);
    return std::find(live.names.begin(), live.names.end(), name.View()) != live.names.end();
}

tmfilename AsFolder(const tmfilename& path) {
    // An empty path becomes "./" and any other path is normalized. A missing trailing '/' is then
    // added.
    tmfilename folder = tmfilename::InitNormalized(path.IsEmpty() ? std::u16string_view(u"./") : path.View());
    if (folder[folder.Length() - 1] != u'/') folder.AppendChar(u'/');
    return folder;
}

tmfilename ParentOf(const tmfilename& folder) {
    const tmfilename path = AsFolder(folder);
    // Dropping the trailing '/' makes GetFolder take the folder that holds the last component. For
    // example, "a/b" becomes "a/b/", then "a/b", and its folder part comes back through AsFolder
    // with one '/' last. An empty folder part turns into "./".
    return AsFolder(tmfilename::FromView(path.View().substr(0, path.Length() - 1)).GetFolder());
}

tmfilename FromUtf8(std::string_view bytes) {
    return tmfilename::InitFromUtf8(bytes);
}

std::string Utf8(const tmfilename& path) {
    return std::string(path.ToUtf8().View());
}

}  // namespace tmsysfile_commit_steps

namespace tmsysfile {

void SetCommitSync(commit_sync sync) {
    g_commit_sync.store(sync, std::memory_order_relaxed);
}

void SetCommitStepFault(commit_step_fault fault) {
    // Passing an empty function clears the seam, so steps go ahead again.
    g_step_fault.Set(std::move(fault));
}

void SetSyncObserver(sync_observer observe) {
    g_sync_observer.Set(std::move(observe));
}

}  // namespace tmsysfile
