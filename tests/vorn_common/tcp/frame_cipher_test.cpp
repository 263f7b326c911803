/*
 * Checks the cipher that seals and opens single frames with a shared key and one counter per
 * direction. Sealing adds 16 bytes, and each side raises its counter before using it as the nonce,
 * so both ends must handle the same frames in the same order. Known vectors and bare libsodium
 * calls fix the wire format. The other tests cover short, altered, lost and refused frames, and a
 * moved cipher.
 */
#include "libs/vorn_common/src/tcp/frame_cipher.h"

#include <array>
#include <string>

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

using vorn_common::ErrorKind;
using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::tcp::FrameCipher;

constexpr std::array<uint8_t, 32> kZeroKey{};

// Gives 1, 8, 15 and so on up to 31 * 7 + 1 = 218, so no value wraps and all 32 bytes differ.
std::array<uint8_t, 32> test_key() {
    std::array<uint8_t, 32> key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    return key;
}

// Writes the high half of each byte first, so 0xc7 becomes "c7", the form the expected vectors
// use.
std::string hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Only a view: the text must outlive the span.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Vector {
    uint64_t counter;  // the counter value the frame is sealed with
    std::string_view plaintext;
    std::string_view sealed;
};

// Kept as peers expect it: the nonce is the direction's counter alone, the same in both directions.
TEST(FrameCipher, SealsWithTheIncrementedCounterAsNonce) {
    for (const Vector& v :
         {Vector{1, "", "c79950b1cc832ed140a63430c22894b0"}, Vector{1, "hi", "a1328f8ccb95404d2c35fac52a01350536f4"},
          Vector{2, "", "1eb09bc30236d2a5fdf40620bc630091"}, Vector{2, "hi", "70f594a789138df1ce34deb24c08c50e989b"}}) {
        // The counter goes up before sealing, so the cipher starts one below: a start of 0 seals
        // the first frame with 1.
        FrameCipher cipher(kZeroKey, v.counter - 1);
        ByteBuffer sealed = cipher.encrypt_frame(bytes_of(v.plaintext));
        EXPECT_EQ(hex(sealed.span()), v.sealed) << v.counter << " " << v.plaintext;
        EXPECT_EQ(cipher.send_counter(), v.counter);
    }
}

TEST(FrameCipher, FirstTwoFramesOpenWithBareSecretboxUnderNoncesOneAndTwo) {
    const auto key = test_key();
    FrameCipher cipher(key);
    for (uint8_t counter : {1, 2}) {
        ByteBuffer sealed = cipher.encrypt_frame(bytes_of("payload"));
        ASSERT_EQ(sealed.size(), 7u + 16u);
        // The nonce is zero except for its first byte, which holds the counter. That covers the
        // two small values used here.
        std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
        nonce[0] = counter;
        std::array<uint8_t, 7> plain{};
        // The sealed frame is opened as it stands, so it is exactly what libsodium's easy form
        // produces: the 16-byte tag, then the ciphertext, with no nonce sent along.
        ASSERT_EQ(crypto_secretbox_open_easy(plain.data(), sealed.data(), sealed.size(), nonce.data(), key.data()), 0);
        EXPECT_EQ(std::string(plain.begin(), plain.end()), "payload");
    }
}

TEST(FrameCipher, AnEmptyPlaintextSealsToSixteenBytesAndOpensToEmpty) {
    FrameCipher sender(test_key());
    FrameCipher receiver(test_key());
    ByteBuffer sealed = sender.encrypt_frame({});
    EXPECT_EQ(sealed.size(), 16u);
    // Opening works in place: the buffer that held the sealed bytes then holds the plaintext. At
    // 16 bytes the frame is long enough to go through the cipher, so it uses counter 1.
    ASSERT_TRUE(receiver.decrypt_frame(sealed).ok());
    EXPECT_TRUE(sealed.empty());
    EXPECT_EQ(receiver.receive_counter(), 1u);
}

// Kept as the peers expect it: frames of 0 and 1 byte pass a cipher unchanged and use no counter.
TEST(FrameCipher, ShortFramesPassUnchangedAndTheNextFrameUsesTheUnusedCounter) {
    FrameCipher sender(test_key());
    FrameCipher receiver(test_key());
    for (std::string_view raw : {std::string_view(""), std::string_view("x")}) {
        ByteBuffer frame(raw);
        ASSERT_TRUE(receiver.decrypt_frame(frame).ok());
        EXPECT_EQ(frame.view(), raw);
        EXPECT_EQ(receiver.receive_counter(), 0u);
    }
    // The sender seals with 1, and this opens only because the two raw frames left the receiver at
    // 0.
    ByteBuffer sealed = sender.encrypt_frame(bytes_of("after"));
    ASSERT_TRUE(receiver.decrypt_frame(sealed).ok());
    EXPECT_EQ(sealed.view(), "after");
}

TEST(FrameCipher, AFifteenByteFrameFailsAndStillUsesItsCounterValue) {
    FrameCipher sender(test_key());
    FrameCipher receiver(test_key());
    ByteBuffer first = sender.encrypt_frame(bytes_of("one"));
    ByteBuffer second = sender.encrypt_frame(bytes_of("two"));
    // With 15 bytes the frame is too long to pass unchanged and too short to hold the 16-byte tag.
    ByteBuffer short_frame(std::string(15, 'q'));
    auto status = receiver.decrypt_frame(short_frame);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Other);
    EXPECT_EQ(status.error().text, "decryption error");
    EXPECT_EQ(short_frame.view(), std::string(15, 'q'));
    EXPECT_EQ(receiver.receive_counter(), 1u);
    // The refused frame used counter 1: the frame sealed with 2 opens next.
    ASSERT_TRUE(receiver.decrypt_frame(second).ok());
    EXPECT_EQ(second.view(), "two");

    // The reverse case: the short frame uses up counter 1, so the intact first frame is tried with
    // 2 and fails.
    FrameCipher other(test_key());
    ByteBuffer again(std::string(15, 'q'));
    ASSERT_FALSE(other.decrypt_frame(again).ok());
    EXPECT_FALSE(other.decrypt_frame(first).ok()) << "the frame sealed with 1 must not open with 2";
}

TEST(FrameCipher, ThreeFramesOpenInOrderAndDroppingOneBreaksTheRest) {
    FrameCipher sender(test_key());
    std::vector<ByteBuffer> sealed;
    for (std::string_view text : {"a1", "b2", "c3"}) sealed.push_back(sender.encrypt_frame(bytes_of(text)));

    FrameCipher in_order(test_key());
    for (size_t i = 0; i < sealed.size(); ++i) {
        // Opens a copy, because decryption overwrites the buffer and the sealed frames are needed
        // again below.
        ByteBuffer frame = sealed[i];
        ASSERT_TRUE(in_order.decrypt_frame(frame).ok()) << i;
        EXPECT_EQ(frame.view(), std::string_view(i == 0 ? "a1" : i == 1 ? "b2" : "c3"));
    }

    FrameCipher lossy(test_key());
    ByteBuffer first = sealed[0];
    ByteBuffer third = sealed[2];
    ASSERT_TRUE(lossy.decrypt_frame(first).ok());
    // The receiver has opened one frame, so it tries counter 2 on a frame sealed with 3.
    auto status = lossy.decrypt_frame(third);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text, "decryption error");
    EXPECT_EQ(third, sealed[2]);
}

TEST(FrameCipher, EverySingleBitFlipOfASealedKibibyteFailsToOpen) {
    std::string plaintext(1024, '\0');
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats.
    for (size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<char>(i * 31);
    FrameCipher sender(test_key());
    const ByteBuffer sealed = sender.encrypt_frame(bytes_of(plaintext));
    ASSERT_EQ(sealed.size(), 1040u);
    size_t failures = 0;
    for (size_t bit = 0; bit < sealed.size() * 8; ++bit) {
        ByteBuffer altered = sealed;
        altered.data()[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const ByteBuffer before = altered;
        // A refused frame still uses a counter value, so each flip needs a new receiver. With a
        // shared one, every frame after the first would fail on its nonce alone and prove nothing
        // about the flipped bit.
        FrameCipher receiver(test_key());
        if (!receiver.decrypt_frame(altered).ok()) {
            ++failures;
            EXPECT_EQ(altered, before) << "a refused frame must keep its sealed bytes";
        }
    }
    // 1024 + 16 = 1040 sealed bytes of 8 bits each make 8320 flips, tag bits included.
    EXPECT_EQ(failures, 8320u);
    // The unaltered frame must open, or the failures above could have come from a bad frame.
    ByteBuffer intact = sealed;
    FrameCipher receiver(test_key());
    ASSERT_TRUE(receiver.decrypt_frame(intact).ok());
    EXPECT_EQ(intact.view(), plaintext);
}

TEST(FrameCipher, AMovedCipherKeepsItsKeyAndCounters) {
    FrameCipher original(test_key(), 4, 9);
    FrameCipher moved = std::move(original);
    EXPECT_EQ(moved.send_counter(), 4u);
    EXPECT_EQ(moved.receive_counter(), 9u);
    ByteBuffer sealed = moved.encrypt_frame(bytes_of("m"));
    // The moved cipher seals with 5, the value after 4, so the receiver starts its receive counter
    // at 4.
    FrameCipher receiver(test_key(), 0, 4);
    ASSERT_TRUE(receiver.decrypt_frame(sealed).ok());
    EXPECT_EQ(sealed.view(), "m");
}

}  // namespace
