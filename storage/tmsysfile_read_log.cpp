#include "storage/tmsysfile_read_log.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_platform.h"

namespace platform = tmsysfile_platform;

namespace {

// Two seconds in write-time ticks: the coarsest file time a file system keeps (FAT's).
constexpr uint64_t kRacyTicks = 20'000'000;

// The key of one thing noted: what, where, which name, how deep.
using read_key = std::tuple<uint8_t, std::u16string, std::u16string, int32_t>;

read_key KeyOf(const tmsysfile_read& read) {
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
        const read_key key = KeyOf(read);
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
        if (kept.size != again.size || kept.time != again.time ||
            (known && read_whole && !(kept.digest == again.digest))) {
            kept.digest_known = false;
        } else if (!known && read_whole) {
            kept.digest = again.digest;
            known = true;
        }
    }

    void File(const tmfilename& path, uint64_t size, uint64_t time, std::span<const uint8_t> bytes,
              bool whole) override {
        if (IsTemporaryPath(path.View())) return;
        tmsysfile_read read;
        read.what = tmsysfile_read::kind::kFile;
        read.path = path;
        read.size = static_cast<int64_t>(size);
        read.time = time;
        if (whole) read.digest = TmDigestOf(bytes);
        Add(std::move(read), whole);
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
        read.digest = DigestOfNames(names);
        Add(std::move(read), false);
    }

    void Resolved(const tmfilename& folder, std::u16string_view name, const tmfilename& found) override {
        tmsysfile_read read;
        read.what = tmsysfile_read::kind::kResolved;
        read.path = folder;
        read.name = tmfilename::FromView(name);
        read.found = found;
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
    const read_key ka = KeyOf(a);
    const read_key kb = KeyOf(b);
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
            platform::file_status status;
            uint64_t size = 0;
            uint64_t time = 0;
            read.digest_known = platform::StatusOfEntry(read.path, status) == platform::entry_kind::kFile &&
                                status.size == static_cast<uint64_t>(read.size) &&
                                status.write_time == read.time &&
                                TmDigestFile(read.path, read.digest, &size, &time) &&
                                size == static_cast<uint64_t>(read.size) && time == read.time;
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
    struct file_state {
        platform::entry_kind kind = platform::entry_kind::kMissing;
        platform::file_status status;
        bool digested = false;
        bool digest_ok = false;
        tmdigest digest;
    };
    std::mutex mutex;
    std::map<std::u16string, file_state> files;  // under mutex
    // Listings and names resolved, by their read's key: what they give now, found once per check object
    // (the airports of one folder share its listings). Under mutex.
    std::map<read_key, std::pair<int64_t, tmdigest>> listings;
    std::map<read_key, tmfilename> resolved;

    // The path's state, stat'ed on first use.
    file_state StateOf(const tmfilename& path) {
        {
            const std::lock_guard lock(mutex);
            const auto found = files.find(std::u16string(path.View()));
            if (found != files.end()) return found->second;
        }
        file_state state;
        state.kind = platform::StatusOfEntry(path, state.status);
        const std::lock_guard lock(mutex);
        return files.try_emplace(std::u16string(path.View()), state).first->second;
    }

    // The digest of the file's content now (false when it cannot be read), digested once.
    bool DigestOf(const tmfilename& path, tmdigest& digest) {
        {
            const std::lock_guard lock(mutex);
            const auto found = files.find(std::u16string(path.View()));
            if (found != files.end() && found->second.digested) {
                digest = found->second.digest;
                return found->second.digest_ok;
            }
        }
        tmdigest computed;
        const bool ok = TmDigestFile(path, computed);
        const std::lock_guard lock(mutex);
        file_state& state = files[std::u16string(path.View())];
        state.digested = true;
        state.digest_ok = ok;
        state.digest = computed;
        digest = computed;
        return ok;
    }
};

tmsysfile_read_check::tmsysfile_read_check() : cache_(std::make_unique<cache>()) {}
tmsysfile_read_check::~tmsysfile_read_check() = default;

bool tmsysfile_read_check::Unchanged(const tmsysfile_read& read, uint64_t trusted_before) {
    switch (read.what) {
        case tmsysfile_read::kind::kFile: {
            if (!read.digest_known) return false;
            const cache::file_state state = cache_->StateOf(read.path);
            if (state.kind != platform::entry_kind::kFile ||
                state.status.size != static_cast<uint64_t>(read.size))
                return false;
            const bool racy = read.time + kRacyTicks >= trusted_before;
            if (state.status.write_time == read.time && !racy) return true;
            tmdigest now;
            return cache_->DigestOf(read.path, now) && now == read.digest;
        }
        case tmsysfile_read::kind::kEntry: {
            const cache::file_state state = cache_->StateOf(read.path);
            switch (state.kind) {
                case platform::entry_kind::kFile:
                    return read.size == static_cast<int64_t>(state.status.size);
                case platform::entry_kind::kFolder:
                    return read.size == tmsysfile_read::kFolder;
                case platform::entry_kind::kOther:
                    return read.size == tmsysfile_read::kOther;
                case platform::entry_kind::kMissing:
                    return read.size == tmsysfile_read::kMissing;
            }
            return false;
        }
        case tmsysfile_read::kind::kListing: {
            const read_key key = KeyOf(read);
            std::pair<int64_t, tmdigest> now;
            bool known = false;
            {
                const std::lock_guard lock(cache_->mutex);
                const auto found = cache_->listings.find(key);
                if (found != cache_->listings.end()) {
                    now = found->second;
                    known = true;
                }
            }
            if (!known) {
                const tmlist<tmfilename> names =
                    read.depth < 0 ? tmsysfile::ListFiles(read.path, read.name.View())
                                   : tmsysfile::ListFilesRecursive(read.path, read.name.View(), read.depth);
                now = {static_cast<int64_t>(names.Count()), DigestOfNames(names)};
                const std::lock_guard lock(cache_->mutex);
                cache_->listings.try_emplace(key, now);
            }
            return read.size == now.first && read.digest == now.second;
        }
        case tmsysfile_read::kind::kResolved: {
            const read_key key = KeyOf(read);
            {
                const std::lock_guard lock(cache_->mutex);
                const auto found = cache_->resolved.find(key);
                if (found != cache_->resolved.end()) return found->second == read.found;
            }
            tmfilename found;
            if (!tmsysfile::ResolveNoCase(read.path, read.name.View(), found)) found = {};
            const bool same = found == read.found;
            const std::lock_guard lock(cache_->mutex);
            cache_->resolved.try_emplace(key, std::move(found));
            return same;
        }
    }
    return false;
}
