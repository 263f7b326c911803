/*
 * Seals and opens single frames with libsodium, deriving each nonce from a per-direction counter
 * instead of sending it. Because no nonce travels with a frame, both ends must handle the frames
 * in the same order, or every later one fails to open. Moving a cipher transfers the key and
 * counters and wipes the source, which must not be used for sealing afterwards.
 */
#include "libs/vorn_common/src/tcp/frame_cipher.h"

#include <cstring>

#include <sodium.h>

#include "libs/vorn_common/src/crypto/sodium.h"

namespace vorn_common::tcp {
namespace {

static_assert(kFrameKeySize == crypto_secretbox_KEYBYTES);
static_assert(kSealOverhead == crypto_secretbox_MACBYTES);

// The counter 258 (0x0102) gives the bytes 02 01 followed by 22 zeros.
std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce_for(uint64_t counter) {
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    for (size_t i = 0; i < 8; ++i) {
        nonce[i] = static_cast<uint8_t>(counter >> (8 * i));
    }
    return nonce;
}

}  // namespace

FrameCipher::FrameCipher(std::span<const uint8_t, kFrameKeySize> key, uint64_t send_counter, uint64_t receive_counter)
    : send_counter_(send_counter), receive_counter_(receive_counter) {
    crypto::ensure_sodium();
    std::memcpy(key_.data(), key.data(), kFrameKeySize);
}

FrameCipher::FrameCipher(FrameCipher&& other) noexcept
    : key_(other.key_), send_counter_(other.send_counter_), receive_counter_(other.receive_counter_) {
    other.wipe();
}

FrameCipher& FrameCipher::operator=(FrameCipher&& other) noexcept {
    // Without this test a self-move would wipe the only copy of the key.
    if (this != &other) {
        key_ = other.key_;
        send_counter_ = other.send_counter_;
        receive_counter_ = other.receive_counter_;
        other.wipe();
    }
    return *this;
}

FrameCipher::~FrameCipher() { wipe(); }

// Unlike a plain memset, sodium_memzero is not optimized away when the array is about to die.
void FrameCipher::wipe() { sodium_memzero(key_.data(), key_.size()); }

bytes_codec::ByteBuffer FrameCipher::encrypt_frame(std::span<const uint8_t> plaintext) {
    // Incremented before use, so a cipher starting at 0 seals its first frame with 1.
    ++send_counter_;
    const auto nonce = nonce_for(send_counter_);
    bytes_codec::ByteBuffer sealed;
    auto room = sealed.prepare(plaintext.size() + kSealOverhead);
    crypto_secretbox_easy(room.data(), plaintext.data(), plaintext.size(), nonce.data(), key_.data());
    sealed.commit(plaintext.size() + kSealOverhead);
    return sealed;
}

Status FrameCipher::decrypt_frame(bytes_codec::ByteBuffer& frame) {
    if (frame.size() <= 1) {
        return {};
    }
    // Advanced before any check can fail, because the sender spent a value on this frame too; the
    // next frame then still matches.
    ++receive_counter_;
    const auto nonce = nonce_for(receive_counter_);
    if (frame.size() < kSealOverhead) {
        return make_error(ErrorKind::Other, "decryption error");
    }
    // The plaintext is written where the ciphertext starts, so opening needs no second buffer;
    // nothing is written unless the authenticator verifies.
    uint8_t* sealed = frame.data();
    if (crypto_secretbox_open_easy(sealed + kSealOverhead, sealed, frame.size(), nonce.data(), key_.data()) != 0) {
        return make_error(ErrorKind::Other, "decryption error");
    }
    // Drops the authenticator from the front: 20 sealed bytes leave 4 of plaintext.
    frame.consume(kSealOverhead);
    return {};
}

}  // namespace vorn_common::tcp
