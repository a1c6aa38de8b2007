#pragma once
// tmdigest: the 128-bit digest of a content (XXH3-128, libxxhash), the fingerprint by which a run tells
// whether a file it read or wrote before still holds the same bytes. Fast (several GB/s), not
// cryptographic: it tells changed content from unchanged content, it does not stand up to someone who
// makes two files collide on purpose.
//
//   const tmdigest d = TmDigestOf(bytes);
//   tmstring8 text = d.ToText();               // 32 lower-case hex digits, high half first
//   tmdigest back;
//   if (tmdigest::FromText(text.View(), back) && back == d) ...
//
// A tmdigest_stream digests a content that arrives in pieces (a file read in blocks) to the same value as
// one call over all of it. Threads: values are plain data; a stream is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

struct tmdigest {
    uint64_t high = 0;
    uint64_t low = 0;

    friend bool operator==(const tmdigest&, const tmdigest&) = default;

    // 32 lower-case hex digits, the high half first.
    tmstring8 ToText() const;
    // Reads what ToText writes (either letter case); false, digest untouched, for anything else.
    static bool FromText(std::string_view text, tmdigest& digest);
};

// The digest of the bytes (of no bytes too).
tmdigest TmDigestOf(std::span<const uint8_t> bytes);
tmdigest TmDigestOf(std::string_view bytes);

// A digest over bytes that arrive in pieces: Update in order, then Final (which may be called again after
// more Updates: it digests everything so far).
class tmdigest_stream {
public:
    tmdigest_stream();
    ~tmdigest_stream();
    tmdigest_stream(const tmdigest_stream&) = delete;
    tmdigest_stream& operator=(const tmdigest_stream&) = delete;

    void Update(std::span<const uint8_t> bytes);
    tmdigest Final() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// The digest of the file's whole content, read in blocks (tmsysfile::ReadFileInBlocks); size and time, when
// given, receive the file's size and last-write time as they were when it was opened. False (the file
// layer's last error set) when it cannot be read.
bool TmDigestFile(const tmfilename& path, tmdigest& digest, uint64_t* size = nullptr,
                  uint64_t* time = nullptr);
