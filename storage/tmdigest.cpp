#include "storage/tmdigest.h"

#include <xxhash.h>

#include <new>

#include "foundation/tmsysfile.h"

namespace {

tmdigest FromHash(const XXH128_hash_t& h) {
    return {h.high64, h.low64};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

tmstring8 tmdigest::ToText() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int i = 0; i < 16; ++i) {
        text[i] = kDigits[(high >> (60 - 4 * i)) & 0xf];
        text[16 + i] = kDigits[(low >> (60 - 4 * i)) & 0xf];
    }
    return tmstring8::FromView(std::string_view(text, sizeof text));
}

bool tmdigest::FromText(std::string_view text, tmdigest& digest) {
    if (text.size() != 32) return false;
    tmdigest read;
    for (size_t i = 0; i < 32; ++i) {
        const int v = HexValue(text[i]);
        if (v < 0) return false;
        uint64_t& half = i < 16 ? read.high : read.low;
        half = (half << 4) | static_cast<uint64_t>(v);
    }
    digest = read;
    return true;
}

tmdigest TmDigestOf(std::span<const uint8_t> bytes) {
    return FromHash(XXH3_128bits(bytes.data(), bytes.size()));
}

tmdigest TmDigestOf(std::string_view bytes) {
    return FromHash(XXH3_128bits(bytes.data(), bytes.size()));
}

// The library's streaming state, owned (it is large and wants its own alignment, which XXH3_createState
// gives).
struct tmdigest_stream::state {
    XXH3_state_t* xxh = nullptr;
    state() : xxh(XXH3_createState()) {
        if (!xxh) throw std::bad_alloc();
        XXH3_128bits_reset(xxh);
    }
    ~state() { XXH3_freeState(xxh); }
    state(const state&) = delete;
    state& operator=(const state&) = delete;
};

tmdigest_stream::tmdigest_stream() : state_(std::make_unique<state>()) {}
tmdigest_stream::~tmdigest_stream() = default;

void tmdigest_stream::Update(std::span<const uint8_t> bytes) {
    XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size());
}

tmdigest tmdigest_stream::Final() const {
    return FromHash(XXH3_128bits_digest(state_->xxh));
}

bool TmDigestFile(const tmfilename& path, tmdigest& digest, uint64_t* size, uint64_t* time) {
    tmdigest_stream stream;
    if (!tmsysfile::ReadFileInBlocks(
            path, [&stream](std::span<const uint8_t> block) { stream.Update(block); }, size, time))
        return false;
    digest = stream.Final();
    return true;
}
