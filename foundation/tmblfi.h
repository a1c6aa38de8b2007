#pragma once
// The Blowfish block cipher (16 rounds, the standard pi-digit tables) over byte buffers, electronic
// codebook mode: every 8-byte block on its own. Within a block the left half is the little-endian word of
// bytes 0..3 and the right half that of bytes 4..7. The optional enciphering step of compressed files;
// nothing enciphers unless a caller passes a key.
//
// Keys: only the first kMaxKeyBytes bytes are looked at, and the key schedule itself consumes 72 bytes
// (cyclically), so bytes beyond the 72nd change nothing. An empty key acts as a key of zero bytes.
// Thread-safety: no shared state; every call builds its own key schedule.

#include <cstdint>
#include <span>

#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"

namespace tmblfi {

inline constexpr uint32_t kBlockSize = 8;
inline constexpr uint32_t kMaxKeyBytes = 255;

// Enciphers blocks in place; its size must be a multiple of kBlockSize (the caller pads).
void EncryptBlocks(std::span<uint8_t> blocks, std::span<const uint8_t> key);
// Deciphers blocks in place; its size must be a multiple of kBlockSize.
void DecryptBlocks(std::span<uint8_t> blocks, std::span<const uint8_t> key);

// Pads buffer with zero bytes to the next multiple of kBlockSize (the buffer grows by its own rule) and
// enciphers it in place.
void EncryptBytes(tmbytes& buffer, const tmstring8& key);
// Deciphers buffer in place; padding stays (the caller knows the real size). A size that is not a
// multiple of kBlockSize is refused with an error line, the buffer untouched.
bool DecryptBytes(tmbytes& buffer, const tmstring8& key);

// Logs an error line on the channel "tmblfi".
template <class... Args>
void LogError(tmhashname format, const Args&... args) {
    tmsyslog::Error("tmblfi", format, args...);
}

}  // namespace tmblfi
