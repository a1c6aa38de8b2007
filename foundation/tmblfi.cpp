#include "foundation/tmblfi.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <algorithm>

#include "foundation/tmbyteorder.h"

static_assert(sizeof(BF_LONG) == 4, "Blowfish halves are 32-bit words");

// OpenSSL 3 marks its low-level cipher calls deprecated in favour of its provider interface, which has no
// Blowfish outside the legacy provider; the low-level calls are what this cipher needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace tmblfi {

namespace {

// The key schedule, wiped when it goes out of scope.
class key_schedule {
public:
    explicit key_schedule(std::span<const uint8_t> key) {
        // Every key word is the XOR of 4 key bytes taken cyclically; a key of zero bytes makes them all zero,
        // which is what an empty key stands for (BF_set_key itself cannot take an empty key).
        static constexpr uint8_t kZeroKey[1] = {0};
        const std::span<const uint8_t> used = key.empty()
                                                  ? std::span<const uint8_t>(kZeroKey)
                                                  : key.first(std::min<size_t>(key.size(), kMaxKeyBytes));
        BF_set_key(&key_, static_cast<int>(used.size()), used.data());
    }
    ~key_schedule() { OPENSSL_cleanse(&key_, sizeof key_); }
    key_schedule(const key_schedule&) = delete;
    key_schedule& operator=(const key_schedule&) = delete;

    template <class Cipher>
    void Apply(std::span<uint8_t> blocks, Cipher cipher) const {
        for (size_t i = 0; i + kBlockSize <= blocks.size(); i += kBlockSize) {
            uint8_t* block = blocks.data() + i;
            BF_LONG halves[2] = {TmLoadLe32(block), TmLoadLe32(block + 4)};
            cipher(halves, &key_);
            TmStoreLe32(block, halves[0]);
            TmStoreLe32(block + 4, halves[1]);
        }
    }

private:
    BF_KEY key_;
};

std::span<const uint8_t> KeyBytes(const tmstring8& key) {
    return {reinterpret_cast<const uint8_t*>(key.Data()), key.Length()};
}

}  // namespace

void EncryptBlocks(std::span<uint8_t> blocks, std::span<const uint8_t> key) {
    key_schedule(key).Apply(blocks, BF_encrypt);
}

void DecryptBlocks(std::span<uint8_t> blocks, std::span<const uint8_t> key) {
    key_schedule(key).Apply(blocks, BF_decrypt);
}

void EncryptBytes(tmbytes& buffer, const tmstring8& key) {
    const uint64_t padding = (kBlockSize - buffer.Size() % kBlockSize) % kBlockSize;
    for (uint64_t i = 0; i < padding; ++i) buffer.Add(0);
    EncryptBlocks(buffer.Span(), KeyBytes(key));
}

bool DecryptBytes(tmbytes& buffer, const tmstring8& key) {
    if (buffer.Size() % kBlockSize != 0) {
        LogError("(wrong size for dc(%u)\n", buffer.Size());
        return false;
    }
    DecryptBlocks(buffer.Span(), KeyBytes(key));
    return true;
}

}  // namespace tmblfi

#pragma GCC diagnostic pop
