#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/result.h"

namespace vorn_common::tcp {

inline constexpr size_t kFrameKeySize = 32;
inline constexpr size_t kSealOverhead = 16;

// The optional sealing of a stream's frames: an XSalsa20-Poly1305 secret box per frame under one
// key, with one counter per direction. A frame's nonce is its direction's counter after the
// increment, as 8 little-endian bytes followed by 16 zero bytes. Both ends must start from the
// same key and counters. The key is wiped when the cipher is released or moved from.
class FrameCipher {
  public:
    explicit FrameCipher(std::span<const uint8_t, kFrameKeySize> key, uint64_t send_counter = 0,
                         uint64_t receive_counter = 0);
    FrameCipher(const FrameCipher&) = delete;
    FrameCipher& operator=(const FrameCipher&) = delete;
    FrameCipher(FrameCipher&& other) noexcept;
    FrameCipher& operator=(FrameCipher&& other) noexcept;
    ~FrameCipher();

    // The sealed form of `plaintext`: authenticator, then ciphertext (16 bytes longer).
    bytes_codec::ByteBuffer encrypt_frame(std::span<const uint8_t> plaintext);
    // Opens `frame` in place. Frames of 0 or 1 byte pass unchanged and use no counter value. A frame
    // that does not open gives "decryption error" (kind Other), keeps its sealed bytes, and still
    // uses up its counter value.
    Status decrypt_frame(bytes_codec::ByteBuffer& frame);

    uint64_t send_counter() const { return send_counter_; }
    uint64_t receive_counter() const { return receive_counter_; }

  private:
    void wipe();

    std::array<uint8_t, kFrameKeySize> key_;
    uint64_t send_counter_;
    uint64_t receive_counter_;
};

}  // namespace vorn_common::tcp
