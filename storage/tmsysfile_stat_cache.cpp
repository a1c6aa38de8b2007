#include "storage/tmsysfile_stat_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_file_system.h"

namespace {

constexpr std::string_view kMagic = "tarmacker stat cache 2\n";
// The form of earlier versions, without the mount: its entries load with none (tmsysfile_stat::mount 0,
// which no file's stat data have now), so that each file is digested once and its entry refreshed.
constexpr std::string_view kMagicWithoutMount = "tarmacker stat cache 1\n";
static_assert(kMagic.size() == kMagicWithoutMount.size());
// Per entry after the path: device, inode, size, modified_ns, changed_ns, read_ns, the digest's halves and
// (not in the earlier form) the mount.
constexpr uint64_t kEntryFixedBytesWithoutMount = 4 + 8 * 8;
constexpr uint64_t kEntryFixedBytes = kEntryFixedBytesWithoutMount + 8;
constexpr uint64_t kDigestBytes = 16;

std::atomic<uint64_t> g_digested_files{0};
std::atomic<uint64_t> g_digested_bytes{0};

// The key of a path: its absolute lexical form (every spelling of one path gives one key).
std::u16string PathKeyOf(const tmfilename& path) {
    const tmfilename lexical = tmsysfile::LexicalPath(path);
    return std::u16string(lexical.IsEmpty() ? path.View() : lexical.View());
}

// The content identity of the file at path now, counted as digested.
bool DigestNow(const tmfilename& path, tmsysfile_content& content) {
    if (!TmContentOf(path, content)) return false;
    g_digested_files.fetch_add(1, std::memory_order_relaxed);
    g_digested_bytes.fetch_add(static_cast<uint64_t>(std::max<int64_t>(content.stat.size, 0)),
                               std::memory_order_relaxed);
    return true;
}

void PutU64(tmbytes& out, uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    out.AppendBytes(bytes, 8);
}

uint64_t GetU64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Reads the cache's bytes as the form says (see the header); false with why at the first check that fails.
class cache_reader {
public:
    explicit cache_reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Take(uint64_t n, const uint8_t*& at) {
        if (bytes_.size() - position_ < n) return false;
        at = bytes_.data() + position_;
        position_ += n;
        return true;
    }
    uint64_t Position() const { return position_; }

private:
    std::span<const uint8_t> bytes_;
    uint64_t position_ = 0;
};

}  // namespace

struct tmsysfile_stat_cache::state {
    struct entry {
        tmsysfile_content content;
        bool used = false;     // looked at or told of by this object
        bool checked = false;  // the file holds content now (looked at, or written, in this object's life)
    };
    using map = std::unordered_map<std::u16string, entry>;
    // The entries, spread over shards by their key's hash, each under a lock of its own: the workers of a
    // batch look up their airports' files at once and seldom wait for each other.
    static constexpr size_t kShards = 64;
    struct shard {
        mutable std::mutex mutex;
        map entries;  // under mutex
    };
    std::array<shard, kShards> shards;
    // Something was learnt or dropped since the cache was loaded (a cache not loaded counts as changed):
    // a save of a cache that learnt nothing writes nothing.
    std::atomic<bool> changed{true};

    static size_t ShardIndex(const std::u16string& key) { return std::hash<std::u16string>{}(key) % kShards; }
    shard& ShardOf(const std::u16string& key) { return shards[ShardIndex(key)]; }
    void Clear() {
        for (shard& part : shards) {
            const std::lock_guard lock(part.mutex);
            part.entries.clear();
        }
        changed = true;
    }
};

tmsysfile_stat_cache::tmsysfile_stat_cache() : state_(std::make_unique<state>()) {}
tmsysfile_stat_cache::~tmsysfile_stat_cache() = default;

tmsysfile_stat_cache::digests tmsysfile_stat_cache::Digested() {
    return {g_digested_files.load(), g_digested_bytes.load()};
}

uint64_t tmsysfile_stat_cache::Count() const {
    uint64_t count = 0;
    for (const state::shard& part : state_->shards) {
        const std::lock_guard lock(part.mutex);
        count += part.entries.size();
    }
    return count;
}

bool tmsysfile_stat_cache::Load(const tmfilename& path, tmstring8* why) {
    if (why) why->Clear();
    state_->Clear();
    tmbytes bytes;
    uint64_t owner = 0;
    const int64_t read = tmsysfile::ReadFileWithin(path, bytes, uint64_t{1} << 31, nullptr, &owner);
    if (read == tmsysfile::kCannotOpen && tmsysfile::LastError() == ENOENT) return false;
    if (read < 0 && read != tmsysfile::kNothingAtOffset) {
        if (why) {
            *why = tmstring8::InitFromCString("it cannot be read: ");
            why->AppendString8(tmsysfile::LastErrorText().View());
        }
        return false;
    }
    // Another user's word on this user's files (an entry rewritten to pass an edit off as unchanged) is no
    // evidence: the cache is taken as empty.
    if (const tmstring8 others = tmsysfile::NotOwnReason(path, owner); !others.IsEmpty()) {
        if (why) *why = others;
        return false;
    }
    return LoadFromBytes(bytes.Span(), why);
}

bool tmsysfile_stat_cache::LoadFromBytes(std::span<const uint8_t> bytes, tmstring8* why) {
    const auto refuse = [&](const char* reason) {
        if (why) *why = tmstring8::InitFromCString(reason);
        state_->Clear();
        return false;
    };
    if (bytes.size() < kMagic.size() + 8 + kDigestBytes) return refuse("it is no stat cache of this program");
    const bool with_mount = std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) == 0;
    if (!with_mount && std::memcmp(bytes.data(), kMagicWithoutMount.data(), kMagicWithoutMount.size()) != 0)
        return refuse("it is no stat cache of this program");
    const uint64_t entry_bytes = with_mount ? kEntryFixedBytes : kEntryFixedBytesWithoutMount;
    const std::span<const uint8_t> body = bytes.first(bytes.size() - kDigestBytes);
    const tmdigest sum = TmDigestOf(body);
    const uint8_t* trailer = bytes.data() + body.size();
    if (GetU64(trailer) != sum.high || GetU64(trailer + 8) != sum.low)
        return refuse("it fails its check sum");
    cache_reader reader(body);
    const uint8_t* at = nullptr;
    reader.Take(kMagic.size(), at);
    if (!reader.Take(8, at)) return refuse("it ends early");
    const uint64_t count = GetU64(at);
    std::array<state::map, state::kShards> entries;
    // Each entry takes at least its fixed bytes: a count beyond what the body holds is refused before
    // anything is reserved.
    if (count > body.size() / entry_bytes) return refuse("its entry count is more than it holds");
    for (state::map& part : entries) part.reserve(count / state::kShards + 1);
    for (uint64_t i = 0; i < count; ++i) {
        if (!reader.Take(4, at)) return refuse("it ends early");
        const uint32_t length = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
        const uint8_t* text = nullptr;
        if (length == 0 || length > tmsysfile::kMaxPathUnits * 4 || !reader.Take(length, text))
            return refuse("a path's length is out of range");
        if (!reader.Take(entry_bytes - 4, at)) return refuse("it ends early");
        const tmfilename path =
            tmfilename::InitFromUtf8(std::string_view(reinterpret_cast<const char*>(text), length));
        state::entry entry;
        tmsysfile_content& content = entry.content;
        content.stat.device = GetU64(at);
        content.stat.inode = GetU64(at + 8);
        content.stat.size = static_cast<int64_t>(GetU64(at + 16));
        content.stat.modified_ns = static_cast<int64_t>(GetU64(at + 24));
        content.stat.changed_ns = static_cast<int64_t>(GetU64(at + 32));
        content.read_ns = static_cast<int64_t>(GetU64(at + 40));
        content.digest = {GetU64(at + 48), GetU64(at + 56)};
        if (with_mount) content.stat.mount = GetU64(at + 64);
        if (content.stat.size < 0) return refuse("a size is negative");
        std::u16string key(path.View());
        const size_t shard = state::ShardIndex(key);
        if (!entries[shard].try_emplace(std::move(key), entry).second) return refuse("it holds a path twice");
    }
    if (reader.Position() != body.size()) return refuse("it holds bytes after its entries");
    for (size_t i = 0; i < state::kShards; ++i) {
        const std::lock_guard lock(state_->shards[i].mutex);
        state_->shards[i].entries = std::move(entries[i]);
    }
    // A cache of the earlier form is written again in this one.
    state_->changed = !with_mount;
    return true;
}

tmbytes tmsysfile_stat_cache::ToBytes() const {
    std::vector<std::pair<std::u16string, tmsysfile_content>> kept;
    for (const state::shard& part : state_->shards) {
        const std::lock_guard lock(part.mutex);
        for (const auto& [key, entry] : part.entries) {
            if (entry.used) {
                kept.emplace_back(key, entry.content);
                continue;
            }
            // An entry of an earlier run stays while its file does, as it was.
            tmsysfile_stat now;
            if (tmsysfile::StatOf(tmfilename::FromView(key), now) && now == entry.content.stat)
                kept.emplace_back(key, entry.content);
        }
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    tmbytes bytes;
    bytes.AppendBytes(kMagic.data(), kMagic.size());
    PutU64(bytes, kept.size());
    for (const auto& [key, content] : kept) {
        const tmstring8 text = tmfilename::FromView(key).ToUtf8();
        const uint32_t length = static_cast<uint32_t>(text.Length());
        const uint8_t length_bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                         static_cast<uint8_t>(length >> 16),
                                         static_cast<uint8_t>(length >> 24)};
        bytes.AppendBytes(length_bytes, 4);
        bytes.AppendBytes(text.View().data(), text.Length());
        PutU64(bytes, content.stat.device);
        PutU64(bytes, content.stat.inode);
        PutU64(bytes, static_cast<uint64_t>(content.stat.size));
        PutU64(bytes, static_cast<uint64_t>(content.stat.modified_ns));
        PutU64(bytes, static_cast<uint64_t>(content.stat.changed_ns));
        PutU64(bytes, static_cast<uint64_t>(content.read_ns));
        PutU64(bytes, content.digest.high);
        PutU64(bytes, content.digest.low);
        PutU64(bytes, content.stat.mount);
    }
    const tmdigest sum = TmDigestOf(bytes.Span());
    PutU64(bytes, sum.high);
    PutU64(bytes, sum.low);
    return bytes;
}

bool tmsysfile_stat_cache::Save(const tmfilename& path) const {
    if (!state_->changed) return true;
    return tmsysfile::WriteFile(path, ToBytes());
}

bool tmsysfile_stat_cache::ContentOf(const tmfilename& path, tmdigest& digest, int64_t& size) {
    const std::u16string key = PathKeyOf(path);
    state::shard& part = state_->ShardOf(key);
    std::optional<tmsysfile_content> known;
    {
        const std::lock_guard lock(part.mutex);
        const auto found = part.entries.find(key);
        if (found != part.entries.end()) {
            state::entry& entry = found->second;
            if (entry.checked) {
                digest = entry.content.digest;
                size = entry.content.stat.size;
                return true;
            }
            known = entry.content;
        }
    }
    tmsysfile_stat stat;
    if (!tmsysfile::StatOf(path, stat)) {
        const std::lock_guard lock(part.mutex);
        if (part.entries.erase(key) > 0) state_->changed = true;
        return false;
    }
    tmsysfile_content now;
    const bool trusted =
        known && known->stat == stat && !known->Racy() && tmsysfile_file_system::KeepsStatData(stat, path);
    if (trusted) {
        now = *known;
    } else if (!DigestNow(path, now)) {
        return false;
    }
    digest = now.digest;
    size = now.stat.size;
    const std::lock_guard lock(part.mutex);
    part.entries[key] = {now, true, true};
    if (!trusted) state_->changed = true;
    return true;
}

void tmsysfile_stat_cache::Note(const tmfilename& path, const tmsysfile_content& content) {
    const std::u16string key = PathKeyOf(path);
    state::shard& part = state_->ShardOf(key);
    const std::lock_guard lock(part.mutex);
    state::entry& entry = part.entries[key];
    // A file looked at in this object's life keeps what was found of it then, unless this is other news.
    if (entry.checked && entry.content.stat == content.stat && entry.content.digest == content.digest) return;
    if (!(entry.content == content)) state_->changed = true;
    entry = {content, true, false};
}

void tmsysfile_stat_cache::NoteWritten(const tmfilename& path, const tmdigest& digest, int64_t digested_ns) {
    const std::u16string key = PathKeyOf(path);
    tmsysfile_stat stat;
    const bool there = tmsysfile::StatOf(path, stat);
    // The file was just moved into place by this process: its times tell the file system's clock.
    if (there) tmsysfile_file_system::LearnClock(stat, tmsysfile::NowNs());
    const int64_t read_ns = there ? tmsysfile_file_system::At(stat.device, digested_ns) : 0;
    state::shard& part = state_->ShardOf(key);
    const std::lock_guard lock(part.mutex);
    state_->changed = true;
    if (!there) {
        part.entries.erase(key);
        return;
    }
    tmsysfile_content content;
    content.stat = stat;
    content.digest = digest;
    content.read_ns = read_ns;
    part.entries[key] = {content, true, true};
}

uint64_t tmsysfile_stat_cache::ConfirmRacy() {
    std::vector<std::pair<std::u16string, tmsysfile_stat>> candidates;
    for (const state::shard& part : state_->shards) {
        const std::lock_guard lock(part.mutex);
        for (const auto& [key, entry] : part.entries) {
            if (entry.used && entry.content.Racy()) candidates.emplace_back(key, entry.content.stat);
        }
    }
    // Aged on the clock of the file system that keeps the file.
    std::vector<std::u16string> racy;
    for (const auto& [key, stat] : candidates) {
        const int64_t latest = std::max(stat.modified_ns, stat.changed_ns);
        if (latest + tmsysfile_content::kRacyNs < tmsysfile_file_system::Now(stat.device))
            racy.push_back(key);
    }
    for (const std::u16string& key : racy) {
        tmsysfile_content content;
        const bool read = DigestNow(tmfilename::FromView(key), content);
        state::shard& part = state_->ShardOf(key);
        const std::lock_guard lock(part.mutex);
        state_->changed = true;
        if (read) {
            part.entries[key] = {content, true, true};
        } else {
            part.entries.erase(key);
        }
    }
    return racy.size();
}
