/*
 * Computes 128-bit XXH3 digests of bytes and turns them to and from 32-digit hex text. The
 * one-shot TmDigestOf overloads, tmdigest_stream and TmDigestFile all end in FromHash, so each
 * stores the library's two halves the same way. TmDigestFile feeds a file's blocks through a
 * stream. FromText reads each hex digit through a 256-entry table built at compile time.
 */
#include "storage/tmdigest.h"

#include <xxhash.h>

#include <array>
#include <new>

#include "foundation/tmsysfile.h"

namespace {

// The library's high64 becomes high, which ToText writes first.
tmdigest FromHash(const XXH128_hash_t& h) {
    return {h.high64, h.low64};
}

// Each byte's value as a hex digit; -1 for a byte that is none (a table: journals read millions of digests).
constexpr auto kHexValues = [] {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                           : int8_t{-1};
    }
    return values;
}();

int HexValue(char c) {
    // The cast keeps bytes above 127 at indexes 128 to 255 rather than negative ones.
    return kHexValues[static_cast<unsigned char>(c)];
}

}  // namespace

tmstring8 tmdigest::ToText() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int i = 0; i < 16; ++i) {
        // The shift moves digit i to the lowest four bits: i = 0 takes bits 63 to 60, i = 15 takes
        // bits 3 to 0. So high = 0xA000000000000000 puts 'a' in text[0] and '0' in text[1] through
        // text[15].
        text[i] = kDigits[(high >> (60 - 4 * i)) & 0xf];
        text[16 + i] = kDigits[(low >> (60 - 4 * i)) & 0xf];
    }
    return tmstring8::FromView(std::string_view(text, sizeof text));
}

bool tmdigest::FromText(std::string_view text, tmdigest& digest) {
    if (text.size() != 32) return false;
    tmdigest read;
    int bad = 0;
    for (size_t i = 0; i < 16; ++i) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[16 + i]);
        // Valid digits are 0 to 15 and a bad byte is -1, so the OR goes negative only when some
        // byte is bad. One check after the loop covers all 32 digits.
        bad |= high | low;
        // A bad digit's & 0xf still shifts in 15, but read is then discarded, because bad is
        // negative.
        read.high = (read.high << 4) | static_cast<uint64_t>(high & 0xf);
        read.low = (read.low << 4) | static_cast<uint64_t>(low & 0xf);
    }
    if (bad < 0) return false;
    // digest is written only here, so a failed read leaves it as it was.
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
        // The state is reset once, at construction. Every Update adds to it from there.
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
    // The state is not consumed, so Final can be called again after more Updates.
    return FromHash(XXH3_128bits_digest(state_->xxh));
}

bool TmDigestFile(const tmfilename& path, tmdigest& digest, uint64_t* size, uint64_t* time) {
    tmdigest_stream stream;
    // When the file cannot be read, this returns false before digest is assigned.
    if (!tmsysfile::ReadFileInBlocks(
            path, [&stream](std::span<const uint8_t> block) { stream.Update(block); }, size, time))
        return false;
    digest = stream.Final();
    return true;
}
