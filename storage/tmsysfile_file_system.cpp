#include "storage/tmsysfile_file_system.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

namespace {

// File systems whose stat data do not stand for content, by statfs's kind, and how a line names them.
struct lacking_kind {
    uint64_t type;
    const char* name;
};
constexpr lacking_kind kLackingKinds[] = {
    {0x4d44, "FAT"},
    {0x2011bab0, "exFAT"},
    {0x65735546, "FUSE"},
};

struct device_facts {
    std::optional<bool> keeps;           // the stat data stand for content (once told)
    std::optional<int64_t> clock_ahead;  // the file system's clock less the process's, as low as it may be
};

struct registry {
    std::mutex mutex;
    std::unordered_map<uint64_t, device_facts> devices;  // under mutex
};

registry& Registry() {
    static registry devices;
    return devices;
}

}  // namespace

bool tmsysfile_file_system::KeepsStatData(uint64_t device, const tmfilename& path) {
    registry& r = Registry();
    {
        const std::lock_guard lock(r.mutex);
        const auto found = r.devices.find(device);
        if (found != r.devices.end() && found->second.keeps) return *found->second.keeps;
    }
    uint64_t type = 0;
    // A file system that cannot be told is taken as the common ones are, and asked about again next time.
    if (!platform::FileSystemTypeOf(path, type)) return true;
    const auto* lacking = std::find_if(std::begin(kLackingKinds), std::end(kLackingKinds),
                                       [&](const lacking_kind& kind) { return kind.type == type; });
    const bool keeps = lacking == std::end(kLackingKinds);
    bool told = true;
    {
        const std::lock_guard lock(r.mutex);
        device_facts& facts = r.devices[device];
        if (!facts.keeps) {
            facts.keeps = keeps;
            told = keeps;
        }
    }
    if (!told) {
        const tmfilename folder = path.GetFolder();
        tmsyslog::Info("win_file",
                       "(files on the %s file system of '%s' keep no change time or no lasting inode number: "
                       "they are judged by their content on every run)\n",
                       lacking->name, folder.IsEmpty() ? path : folder);
    }
    return keeps;
}

int64_t tmsysfile_file_system::At(uint64_t device, int64_t process_ns) {
    registry& r = Registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.devices.find(device);
    if (found == r.devices.end() || !found->second.clock_ahead) return process_ns - kUnknownClockNs;
    return process_ns + *found->second.clock_ahead;
}

int64_t tmsysfile_file_system::Now(uint64_t device) {
    return At(device, tmsysfile::NowNs());
}

void tmsysfile_file_system::LearnClock(const tmsysfile_stat& written, int64_t process_ns) {
    // The file system's clock was at least the file's latest time when the process's read process_ns.
    const int64_t ahead = std::max(written.modified_ns, written.changed_ns) - process_ns;
    registry& r = Registry();
    const std::lock_guard lock(r.mutex);
    // The latest bound, not the highest: a bound from before the process's clock was set forward would be
    // too high now.
    r.devices[written.device].clock_ahead = ahead;
}

bool tmsysfile_file_system::LearnClock(const tmfilename& written) {
    tmsysfile_stat stat;
    if (!tmsysfile::StatOf(written, stat)) return false;
    LearnClock(stat, tmsysfile::NowNs());
    return true;
}

void tmsysfile_file_system::Forget() {
    registry& r = Registry();
    const std::lock_guard lock(r.mutex);
    r.devices.clear();
}
