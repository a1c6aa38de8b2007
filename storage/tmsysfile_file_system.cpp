#include "storage/tmsysfile_file_system.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

namespace {

// File systems whose stat data do not stand for content, by statfs's kind, and how a line names them: those
// that make up their inode numbers or keep no change time (FAT, exFAT, FUSE), and the read-only images whose
// files carry the times the image was made with (squashfs, erofs, iso9660, cramfs in both byte orders,
// romfs), so that an image rebuilt from an edited file of the same size and time looks the same.
struct lacking_kind {
    uint64_t type;
    const char* name;
};
constexpr lacking_kind kLackingKinds[] = {
    {0x4d44, "FAT"},          {0x2011bab0, "exFAT"},  {0x65735546, "FUSE"},
    {0x73717368, "squashfs"}, {0xe0f5e1e2, "erofs"},  {0x9660, "iso9660"},
    {0x28cd3d45, "cramfs"},   {0x453dcd28, "cramfs"}, {0x7275, "romfs"},
};
// An overlay shows the stat data of the layer that holds each file: it keeps what its layers keep.
constexpr uint64_t kOverlay = 0x794c7630;
// Overlays over overlays: as deep as the kernel stacks file systems (two).
constexpr int kOverlayDepth = 2;

struct device_facts {
    std::optional<int64_t> clock_ahead;  // the file system's clock less the process's, as low as it may be
};

struct registry {
    std::mutex mutex;
    std::unordered_map<uint64_t, device_facts> devices;  // under mutex
    // Whether the stat data stand for content, by device and mount (tmsysfile_stat::mount): an image
    // mounted again on the same device may be of another kind. Under mutex.
    std::map<std::pair<uint64_t, uint64_t>, bool> keeps;
};

// The name of the kind of the file system at path that keeps no lasting stat data: its own, or for an
// overlay, that of a layer ("overlay over squashfs"); empty where it keeps them, or cannot be told (then
// taken as the common ones are; told false).
tmstring8 LackingKindOf(const tmfilename& path, int depth, bool& told) {
    uint64_t type = 0;
    told = platform::FileSystemTypeOf(path, type);
    if (!told) return {};
    const auto* lacking = std::find_if(std::begin(kLackingKinds), std::end(kLackingKinds),
                                       [&](const lacking_kind& kind) { return kind.type == type; });
    if (lacking != std::end(kLackingKinds)) return tmstring8::InitFromCString(lacking->name);
    tmlist<tmfilename> layers;
    if (type != kOverlay || depth >= kOverlayDepth || !platform::OverlayLayersOf(path, layers)) return {};
    for (const tmfilename& layer : layers) {
        bool layer_told = false;
        const tmstring8 name = LackingKindOf(layer, depth + 1, layer_told);
        if (name.IsEmpty()) continue;
        tmstring8 over = tmstring8::InitFromCString("overlay over ");
        over.AppendString8(name.View());
        return over;
    }
    return {};
}

registry& Registry() {
    static registry devices;
    return devices;
}

}  // namespace

bool tmsysfile_file_system::KeepsStatData(const tmsysfile_stat& stat, const tmfilename& path) {
    registry& r = Registry();
    const std::pair<uint64_t, uint64_t> key{stat.device, stat.mount};
    {
        const std::lock_guard lock(r.mutex);
        const auto found = r.keeps.find(key);
        if (found != r.keeps.end()) return found->second;
    }
    bool told = false;
    const tmstring8 lacking = LackingKindOf(path, 0, told);
    // A file system that cannot be told is taken as the common ones are, and asked about again next time.
    if (!told) return true;
    const bool keeps = lacking.IsEmpty();
    bool first = false;
    {
        const std::lock_guard lock(r.mutex);
        first = r.keeps.try_emplace(key, keeps).second;
    }
    if (first && !keeps) {
        const tmfilename folder = path.GetFolder();
        tmsyslog::Info("win_file",
                       "(files on the %s file system of '%s' keep no change time or no lasting inode number: "
                       "they are judged by their content on every run)\n",
                       lacking, folder.IsEmpty() ? path : folder);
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
    r.keeps.clear();
}
