#include "storage/tmsysfile_read_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_file_system.h"
#include "storage/tmsysfile_stat_cache.h"

namespace platform = tmsysfile_platform;

namespace {

// The key of one thing noted: what, where, which name, how deep.
using read_key = std::tuple<uint8_t, std::u16string, std::u16string, int32_t>;

read_key ReadKeyOf(const tmsysfile_read& read) {
    return {static_cast<uint8_t>(read.what), std::u16string(read.path.View()),
            std::u16string(read.name.View()), read.depth};
}

// True for the name of a temporary file of whole-file writes (".tm-...tmp"): the layer's own, never an input.
bool IsTemporaryPath(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    return name.starts_with(u".tm-") && name.ends_with(u".tmp");
}

// The state of a path as an entry notes it (tmsysfile_read::size).
int64_t EntrySizeOf(const tmfilename& path) {
    platform::file_status status;
    switch (platform::StatusOfEntry(path, status)) {
        case platform::entry_kind::kFile:
            return static_cast<int64_t>(status.size);
        case platform::entry_kind::kFolder:
            return tmsysfile_read::kFolder;
        case platform::entry_kind::kOther:
            return tmsysfile_read::kOther;
        case platform::entry_kind::kMissing:
            break;
    }
    return tmsysfile_read::kMissing;
}

// The names of a listing as a log keeps them: a walk's paths below the folder (ListFilesRecursive gives
// them with the folder in front), a folder's own names as they are.
tmlist<tmfilename> NamesBelow(const tmfilename& folder, int32_t depth, const tmlist<tmfilename>& names) {
    if (depth < 0) return names;
    tmfilename prefix = folder;
    if (!prefix.IsEmpty() && prefix[prefix.Length() - 1] != u'/' && prefix[prefix.Length() - 1] != u'\\')
        prefix.AppendChar(u'/');
    tmlist<tmfilename> below;
    below.Reserve(names.Count());
    for (const tmfilename& name : names) {
        below.Add(name.View().starts_with(prefix.View())
                      ? tmfilename::FromView(name.View().substr(prefix.Length()))
                      : name);
    }
    return below;
}

// A path a resolver found as a log keeps it: below the folder.
tmfilename FoundBelow(const tmfilename& folder, const tmfilename& found) {
    if (found.IsEmpty()) return {};
    tmlist<tmfilename> one;
    one.Add(found);
    return NamesBelow(folder, 0, one)[0];
}

tmdigest DigestOfNames(const tmlist<tmfilename>& names) {
    tmdigest_stream stream;
    for (const tmfilename& name : names) {
        const std::u16string_view units = name.View();
        stream.Update({reinterpret_cast<const uint8_t*>(units.data()), units.size() * sizeof(char16_t)});
        const char16_t end = 0;
        stream.Update({reinterpret_cast<const uint8_t*>(&end), sizeof end});
    }
    return stream.Final();
}

}  // namespace

// The entries of one log, from any thread it was handed to. A file read in part waits for its digest.
struct tmsysfile_read_log::sink final : tmsysfile_read_observer {
    std::mutex mutex;
    std::map<read_key, tmsysfile_read> entries;  // under mutex
    std::map<read_key, bool> whole;              // kFile entries: read whole (digest known), under mutex

    void Add(tmsysfile_read read, bool read_whole) {
        const read_key key = ReadKeyOf(read);
        const std::lock_guard lock(mutex);
        const auto [at, fresh] = entries.try_emplace(key, std::move(read));
        if (at->second.what != tmsysfile_read::kind::kFile) return;
        bool& known = whole[key];
        if (fresh) {
            known = read_whole;
            return;
        }
        tmsysfile_read& kept = at->second;
        const tmsysfile_read& again = read;  // not moved from: the key was there
        if (!kept.digest_known) return;
        // The file read again: what changed meanwhile is never taken for unchanged.
        if (kept.size != again.size || !(kept.stat == again.stat) ||
            (known && read_whole && !(kept.digest == again.digest))) {
            kept.digest_known = false;
        } else if (!known && read_whole) {
            kept.digest = again.digest;
            known = true;
        }
    }

    void File(const tmfilename& path, const tmsysfile_file_read& file) override {
        if (IsTemporaryPath(path.View())) return;
        tmsysfile_read read;
        read.what = tmsysfile_read::kind::kFile;
        read.path = path;
        read.size = file.stat.size;
        read.stat = file.stat;
        read.read_ns = tmsysfile_file_system::At(file.stat.device, file.read_ns);
        if (file.whole) read.digest = TmDigestOf(file.bytes);
        Add(std::move(read), file.whole);
    }

    void Entry(const tmfilename& path) override {
        if (IsTemporaryPath(path.View())) return;
        tmsysfile_read read;
        read.what = tmsysfile_read::kind::kEntry;
        read.path = path;
        read.size = EntrySizeOf(path);
        Add(std::move(read), false);
    }

    void Listing(const tmfilename& folder, std::u16string_view pattern, int32_t depth,
                 const tmlist<tmfilename>& names) override {
        tmsysfile_read read;
        read.what = tmsysfile_read::kind::kListing;
        read.path = folder;
        read.name = tmfilename::FromView(pattern);
        read.depth = depth;
        read.size = static_cast<int64_t>(names.Count());
        read.names = NamesBelow(folder, depth, names);
        read.digest = DigestOfNames(read.names);
        Add(std::move(read), false);
    }

    void Resolved(const tmfilename& folder, std::u16string_view name, const tmfilename& found) override {
        tmsysfile_read read;
        read.what = tmsysfile_read::kind::kResolved;
        read.path = folder;
        read.name = tmfilename::FromView(name);
        read.found = FoundBelow(folder, found);
        Add(std::move(read), false);
    }

    void AddAll(sink& other) {
        std::map<read_key, tmsysfile_read> moved;
        std::map<read_key, bool> moved_whole;
        {
            const std::lock_guard lock(other.mutex);
            moved = other.entries;
            moved_whole = other.whole;
        }
        for (auto& [key, read] : moved) {
            const auto w = moved_whole.find(key);
            Add(std::move(read), w != moved_whole.end() && w->second);
        }
    }
};

int tmsysfile_read::Compare(const tmsysfile_read& a, const tmsysfile_read& b) {
    const read_key ka = ReadKeyOf(a);
    const read_key kb = ReadKeyOf(b);
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

tmsysfile_read_log::tmsysfile_read_log() : own_(std::make_shared<sink>()) {
    previous_ = tmsysfile_read_observer::Exchange(own_);
    outer_ = std::dynamic_pointer_cast<sink>(previous_);
}

tmsysfile_read_log::~tmsysfile_read_log() {
    tmsysfile_read_observer::Exchange(std::move(previous_));
    if (outer_) outer_->AddAll(*own_);
}

tmlist<tmsysfile_read> tmsysfile_read_log::Take() const {
    std::map<read_key, tmsysfile_read> entries;
    std::map<read_key, bool> whole;
    {
        const std::lock_guard lock(own_->mutex);
        entries = own_->entries;
        whole = own_->whole;
    }
    tmlist<tmsysfile_read> reads;
    reads.Reserve(entries.size());
    for (auto& [key, read] : entries) {
        if (read.what == tmsysfile_read::kind::kFile && read.digest_known && !whole[key]) {
            // Read in part: the whole content is digested now, unless the file has changed since it was read.
            tmsysfile_content content;
            read.digest_known = TmContentOf(read.path, content) && content.stat == read.stat;
            if (read.digest_known) read.digest = content.digest;
        }
        if (!read.digest_known) read.digest = {};
        reads.Add(std::move(read));
    }
    return reads;
}

void tmsysfile_read_log::NoteAgain(const tmlist<tmsysfile_read>& reads) {
    const std::shared_ptr<sink> current = std::dynamic_pointer_cast<sink>(tmsysfile_read_observer::Current());
    if (!current) return;
    for (const tmsysfile_read& read : reads) current->Add(read, read.what == tmsysfile_read::kind::kFile);
}

// --- tmsysfile_read_check ---

struct tmsysfile_read_check::cache {
    std::unique_ptr<tmsysfile_stat_cache> own;  // when the check was given none
    tmsysfile_stat_cache* files = nullptr;
    // Paths looked at, listings and names resolved, by their read's key: what they give now, found once
    // per check object (the airports of one folder share its listings, every airport the working folder's
    // looks). Spread over shards by the key's hash, each under a lock of its own, so that the workers of a
    // batch checking their airports at once seldom wait for each other. A listing, once made, is shared
    // and never changed.
    struct shard {
        std::mutex mutex;
        std::map<read_key, int64_t> entries;                                     // under mutex
        std::map<read_key, std::shared_ptr<const tmlist<tmfilename>>> listings;  // under mutex
        std::map<read_key, tmfilename> resolved;                                 // under mutex
    };
    static constexpr size_t kShards = 64;
    std::array<shard, kShards> shards;
    // Each folder's names, ASCII case folded, each to the first of its spellings in name order: a name
    // resolved without regard to case is looked up here, the folder read once per check object however
    // many names are looked for in it (and however many other files it holds). Under folders_mutex.
    std::mutex folders_mutex;
    std::map<std::u16string, std::unordered_map<std::u16string, tmfilename>> folders;

    shard& ShardOf(const read_key& key) {
        const size_t hash = std::hash<std::u16string>{}(std::get<1>(key)) * 31 +
                            std::hash<std::u16string>{}(std::get<2>(key)) + std::get<0>(key);
        return shards[hash % kShards];
    }
};

tmsysfile_read_check::tmsysfile_read_check(tmsysfile_stat_cache* files) : cache_(std::make_unique<cache>()) {
    if (!files) {
        cache_->own = std::make_unique<tmsysfile_stat_cache>();
        files = cache_->own.get();
    }
    cache_->files = files;
}

tmsysfile_read_check::~tmsysfile_read_check() = default;

tmsysfile_stat_cache& tmsysfile_read_check::Cache() {
    return *cache_->files;
}

namespace {

// What became of a path looked at that was (recorded, an entry's size) and is (now).
tmsysfile_read_change EntryChange(int64_t recorded, int64_t now) {
    if (recorded == now) return tmsysfile_read_change::kNone;
    if (recorded == tmsysfile_read::kMissing) return tmsysfile_read_change::kAppeared;
    if (now == tmsysfile_read::kMissing) return tmsysfile_read_change::kWent;
    return tmsysfile_read_change::kChanged;
}

// The folder joined with a name a listing or resolver gave (a walk's path below it).
tmfilename InFolder(const tmfilename& folder, const tmfilename& name) {
    tmfilename path = folder;
    if (!path.IsEmpty() && path[path.Length() - 1] != u'/' && path[path.Length() - 1] != u'\\')
        path.AppendChar(u'/');
    path.AppendString16(name.View());
    return path;
}

// ResolveNoCase of one name (no separator) in a folder, through the check's index of the folder's names
// (made by the caller on first use): the name itself where it is there, else the first of the folder's
// names that equal it without regard to ASCII case. False when none does.
bool ResolveInFolder(const tmfilename& folder, const tmfilename& name,
                     const std::unordered_map<std::u16string, tmfilename>& index, tmfilename& found) {
    tmfilename joined;
    if (!tmsysfile::JoinSafe(folder, name.View(), joined)) return false;
    if (platform::KindOf(joined) != platform::entry_kind::kMissing) {
        found = std::move(joined);
        return true;
    }
    const auto at = index.find(std::u16string(tmsysfile::FoldedName(name.View()).View()));
    if (at == index.end()) return false;
    found = InFolder(folder, at->second);
    return true;
}

// The index of a folder's names (ResolveInFolder); empty when it cannot be read.
std::unordered_map<std::u16string, tmfilename> FolderIndex(const tmfilename& folder) {
    tmlist<platform::folder_entry> entries;
    tmlist<platform::folder_entry> left_out;  // names holding '\\', which name no entry here
    std::unordered_map<std::u16string, tmfilename> index;
    if (!platform::ReadFolder(folder.IsEmpty() ? tmfilename::FromView(u".") : folder, entries, left_out,
                              true))
        return index;
    for (const platform::folder_entry& e : entries) {
        auto [at, fresh] =
            index.try_emplace(std::u16string(tmsysfile::FoldedName(e.name.View()).View()), e.name);
        if (!fresh && e.name.Compare(at->second) < 0) at->second = e.name;
    }
    return index;
}

}  // namespace

tmsysfile_read_change tmsysfile_read_check::Change(const tmsysfile_read& read, tmfilename* which) {
    if (which) *which = read.path;
    switch (read.what) {
        case tmsysfile_read::kind::kFile: {
            tmdigest now;
            int64_t size = 0;
            if (!cache_->files->ContentOf(read.path, now, size)) {
                // A file that changed while it was read is there, of some other content.
                return tmsysfile::LastError() == EAGAIN ? tmsysfile_read_change::kChanged
                                                        : tmsysfile_read_change::kWent;
            }
            return read.digest_known && size == read.size && now == read.digest
                       ? tmsysfile_read_change::kNone
                       : tmsysfile_read_change::kChanged;
        }
        case tmsysfile_read::kind::kEntry: {
            const read_key key = ReadKeyOf(read);
            cache::shard& part = cache_->ShardOf(key);
            {
                const std::lock_guard lock(part.mutex);
                const auto found = part.entries.find(key);
                if (found != part.entries.end()) return EntryChange(read.size, found->second);
            }
            const int64_t now = EntrySizeOf(read.path);
            const std::lock_guard lock(part.mutex);
            part.entries.try_emplace(key, now);
            return EntryChange(read.size, now);
        }
        case tmsysfile_read::kind::kListing: {
            const read_key key = ReadKeyOf(read);
            cache::shard& part = cache_->ShardOf(key);
            std::shared_ptr<const tmlist<tmfilename>> listed;
            {
                const std::lock_guard lock(part.mutex);
                const auto found = part.listings.find(key);
                if (found != part.listings.end()) listed = found->second;
            }
            if (!listed) {
                const tmlist<tmfilename> names =
                    read.depth < 0 ? tmsysfile::ListFiles(read.path, read.name.View())
                                   : tmsysfile::ListFilesRecursive(read.path, read.name.View(), read.depth);
                auto made =
                    std::make_shared<const tmlist<tmfilename>>(NamesBelow(read.path, read.depth, names));
                const std::lock_guard lock(part.mutex);
                listed = part.listings.try_emplace(key, std::move(made)).first->second;
            }
            const tmlist<tmfilename>& now = *listed;
            if (now.Count() == read.names.Count() && std::equal(now.begin(), now.end(), read.names.begin()))
                return tmsysfile_read_change::kNone;
            const auto missing_from = [](const tmlist<tmfilename>& names, const tmfilename& name) {
                return std::find(names.begin(), names.end(), name) == names.end();
            };
            for (const tmfilename& name : now) {
                if (!missing_from(read.names, name)) continue;
                if (which) *which = InFolder(read.path, name);
                return tmsysfile_read_change::kAppeared;
            }
            for (const tmfilename& name : read.names) {
                if (!missing_from(now, name)) continue;
                if (which) *which = InFolder(read.path, name);
                return tmsysfile_read_change::kWent;
            }
            return tmsysfile_read_change::kChanged;  // the same names in another order
        }
        case tmsysfile_read::kind::kResolved: {
            const read_key key = ReadKeyOf(read);
            cache::shard& part = cache_->ShardOf(key);
            tmfilename found;
            bool known = false;
            {
                const std::lock_guard lock(part.mutex);
                const auto at = part.resolved.find(key);
                if (at != part.resolved.end()) {
                    found = at->second;
                    known = true;
                }
            }
            if (!known) {
                const std::u16string_view name = read.name.View();
                const bool one_name = name.find_first_of(u"/\\") == std::u16string_view::npos;
                // Where no piece of work is noting what it reads, one name is looked up in the folder's
                // index; else (and for a path of several names) the file layer resolves it, noted as ever.
                if (one_name && !tmsysfile_read_observer::Current() && !tmsysfile::UnsafeNameReason(name)) {
                    const std::u16string folder_key(read.path.View());
                    bool indexed = false;
                    {
                        const std::lock_guard lock(cache_->folders_mutex);
                        indexed = cache_->folders.contains(folder_key);
                    }
                    if (!indexed) {
                        std::unordered_map<std::u16string, tmfilename> index = FolderIndex(read.path);
                        const std::lock_guard lock(cache_->folders_mutex);
                        cache_->folders.try_emplace(folder_key, std::move(index));
                    }
                    std::unique_lock lock(cache_->folders_mutex);
                    const std::unordered_map<std::u16string, tmfilename>& index = cache_->folders[folder_key];
                    lock.unlock();  // entries of the map are never removed or replaced: the reference holds
                    if (!ResolveInFolder(read.path, read.name, index, found)) found = {};
                } else if (!tmsysfile::ResolveNoCase(read.path, name, found)) {
                    found = {};
                }
                found = FoundBelow(read.path, found);
                const std::lock_guard lock(part.mutex);
                part.resolved.try_emplace(key, found);
            }
            if (found == read.found) return tmsysfile_read_change::kNone;
            if (which) *which = InFolder(read.path, found.IsEmpty() ? read.found : found);
            return found.IsEmpty() ? tmsysfile_read_change::kWent : tmsysfile_read_change::kAppeared;
        }
    }
    return tmsysfile_read_change::kChanged;
}
