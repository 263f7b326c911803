/*
 * Checks the framing of byte streams: each payload travels behind a header of one to four bytes
 * that gives its length. Encoding appends header and payload to a buffer; decoding takes frames
 * off the front of one. The decoder keeps state between calls: once a header is complete it is
 * consumed and its length stays pending until the whole payload has arrived, so a stream needs one
 * codec and one input buffer throughout. The tests cover header sizes, split input, the length
 * limits and the mode without headers.
 */
#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"

#include <sys/mman.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vorn_common::ErrorKind;
using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::bytes_codec::BytesCodec;
using vorn_common::bytes_codec::frame_header;
using vorn_common::bytes_codec::kMaxFramePayload;
using vorn_common::bytes_codec::kMaxUpfrontReservation;
using vorn_common::bytes_codec::kNetworkFrameLimit;

// Writes two digits a byte with a space between bytes, so {2, 0, 1} becomes "02 00 01", the form
// used in the header table.
std::string hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The letters repeat every 26 bytes, so a lost or shifted byte changes the text, which a payload
// of one repeated letter would hide.
std::string payload_of(size_t n) {
    std::string payload(n, '\0');
    for (size_t i = 0; i < n; ++i) payload[i] = static_cast<char>('a' + i % 26);
    return payload;
}

// The span points into the text without copying it, so the text must outlive the span.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The two lowest bits of the first byte hold the header size minus one and the bits above them the
// length. Length 5 is 5 * 4 + 0 = 0x14 in one byte; length 64 is 64 * 4 + 1 = 0x0101 in two.
struct HeaderCase {
    uint64_t length;
    std::string header;  // hexadecimal, least significant byte first
};

class FrameHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeaderTable, EncoderPicksTheShortestHeader) {
    auto header = frame_header(GetParam().length);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(hex({header->bytes, header->size}), GetParam().header);
}

TEST_P(FrameHeaderTable, DecoderReadsTheHeaderAndWaitsForThePayload) {
    auto header = frame_header(GetParam().length);
    ASSERT_TRUE(header.ok());
    BytesCodec codec;
    ByteBuffer input(std::span<const uint8_t>(header->bytes, header->size));
    auto frame = codec.decode_frame(input);
    ASSERT_TRUE(frame.ok());
    // An empty payload is complete as soon as its header is, so the frame comes at once and
    // nothing stays pending.
    if (GetParam().length == 0) {
        ASSERT_TRUE(frame->has_value());
        EXPECT_TRUE((*frame)->empty());
        EXPECT_FALSE(codec.pending_length());
    } else {
        EXPECT_FALSE(frame->has_value());
        EXPECT_EQ(codec.pending_length(), GetParam().length);
        EXPECT_TRUE(input.empty());
    }
}

// The lengths sit on both sides of each change of size: 6, 14, 22 and 30 bits are left for the
// length in one to four bytes, so the last values that fit are 63, 16383, 4194303 and 1073741823.
INSTANTIATE_TEST_SUITE_P(Lengths, FrameHeaderTable,
                         ::testing::Values(HeaderCase{0, "00"}, HeaderCase{5, "14"}, HeaderCase{63, "fc"},
                                           HeaderCase{64, "01 01"}, HeaderCase{16383, "fd ff"},
                                           HeaderCase{16384, "02 00 01"}, HeaderCase{4194303, "fe ff ff"},
                                           HeaderCase{4194304, "03 00 00 01"},
                                           HeaderCase{kMaxFramePayload, "ff ff ff ff"}),
                         [](const auto& info) { return "length_" + std::to_string(info.param.length); });

// One more than the largest payload is 2^30, which no longer fits in the 30 bits of a four-byte
// header.
TEST(BytesCodec, HeaderPastTheLargestPayloadIsAnOverflow) {
    auto header = frame_header(kMaxFramePayload + 1);
    ASSERT_FALSE(header.ok());
    EXPECT_EQ(header.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(header.error().text, "Overflow");
}

TEST(BytesCodec, EncodingAnOverlongPayloadAppendsNothing) {
    // A reserved but never touched mapping stands in for a 1 GiB payload: the encoder must refuse
    // it by its length without reading a byte.
    const size_t length = kMaxFramePayload + 1;
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    ByteBuffer output("kept");
    auto status = BytesCodec().encode_frame({static_cast<const uint8_t*>(mapping), length}, output);
    // Unmapped before the assertions, since a failing ASSERT returns at once and would leave the
    // mapping behind.
    munmap(mapping, length);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text, "Overflow");
    EXPECT_EQ(status.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(output.view(), "kept");
}

TEST(BytesCodec, EncodeAppendsHeaderAndPayloadAfterWhatTheBufferHolds) {
    ByteBuffer output("x");
    ASSERT_TRUE(BytesCodec().encode_frame(bytes_of("hello"), output).ok());
    ASSERT_TRUE(BytesCodec().encode_frame({}, output).ok());
    // The size is given because the literal holds a zero byte: 1 for "x", 1 for the header 0x14, 5
    // for "hello" and 1 for the header of the empty frame make 8.
    EXPECT_EQ(output.view(), std::string("x\x14hello\x00", 8));
}

TEST(BytesCodec, RoundTripsAcrossEveryHeaderSize) {
    // Includes the last length of the one- and two-byte headers and the first length of the two-,
    // three- and four-byte ones.
    for (size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{16383}, size_t{16384}, size_t{4194304}}) {
        BytesCodec codec;
        ByteBuffer wire;
        const std::string payload = payload_of(n);
        ASSERT_TRUE(codec.encode_frame(bytes_of(payload), wire).ok());
        auto frame = codec.decode_frame(wire);
        ASSERT_TRUE(frame.ok() && frame->has_value()) << n;
        EXPECT_EQ((*frame)->view(), payload) << n;
        EXPECT_TRUE(wire.empty());
    }
}

// Feeds `wire` in pieces of `chunk` bytes and collects every frame the decoder yields.
std::vector<std::string> decode_in_chunks(std::string_view wire, size_t chunk) {
    // Codec and input both live across the chunks: a header may arrive in one chunk and its
    // payload in later ones.
    BytesCodec codec;
    ByteBuffer input;
    std::vector<std::string> frames;
    for (size_t at = 0; at < wire.size(); at += chunk) {
        input.append(wire.substr(at, chunk));
        // One chunk can complete several frames, so the decoder is asked until it has none. An
        // empty frame still counts as a frame and does not end the loop.
        for (;;) {
            auto frame = codec.decode_frame(input);
            EXPECT_TRUE(frame.ok());
            if (!frame.ok() || !frame->has_value()) break;
            frames.push_back((*frame)->to_string());
        }
    }
    EXPECT_TRUE(input.empty());
    return frames;
}

TEST(BytesCodec, GivesTheSameFramesWhateverTheChunking) {
    const std::vector<std::string> payloads = {"", payload_of(1),     payload_of(63), payload_of(64),
                                               "", payload_of(20000), payload_of(3)};
    std::string wire;
    for (const auto& p : payloads) {
        ByteBuffer out;
        ASSERT_TRUE(BytesCodec().encode_frame(bytes_of(p), out).ok());
        wire += out.view();
    }
    // Chunks of one byte split every longer header, while the last size hands over the whole wire
    // at once: 20141 bytes, of which 20003 belong to the payload of 20000 and its three-byte
    // header.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}, wire.size()}) {
        EXPECT_EQ(decode_in_chunks(wire, chunk), payloads) << "chunk " << chunk;
    }
}

TEST(BytesCodec, OneByteAtATimeYieldsTheFrameExactlyWhenItsLastByteArrives) {
    ByteBuffer wire;
    const std::string payload = payload_of(100);
    ASSERT_TRUE(BytesCodec().encode_frame(bytes_of(payload), wire).ok());
    BytesCodec codec;
    ByteBuffer input;
    for (size_t i = 0; i < wire.size(); ++i) {
        input.push_back(wire.data()[i]);
        auto frame = codec.decode_frame(input);
        ASSERT_TRUE(frame.ok());
        // A payload of 100 needs a two-byte header, so the wire has 102 bytes and the frame may
        // appear only at i = 101.
        ASSERT_EQ(frame->has_value(), i + 1 == wire.size()) << "after byte " << i;
        if (frame->has_value()) {
            EXPECT_EQ((*frame)->view(), payload);
        }
    }
}

TEST(BytesCodec, TwoFramesAndAPartialThirdInOneBuffer) {
    // The headers 0x08, 0x0c and 0x10 are the lengths 2, 3 and 4 times four. The literal is cut
    // after each of them because a hex escape would otherwise take the letters a to f that follow
    // as further digits.
    ByteBuffer input(
        std::string_view("\x08"
                         "ab"
                         "\x0c"
                         "cde"
                         "\x10"
                         "fg",
                         10));
    BytesCodec codec;
    auto first = codec.decode_frame(input);
    auto second = codec.decode_frame(input);
    auto third = codec.decode_frame(input);
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_EQ((*first)->view(), "ab");
    EXPECT_EQ((*second)->view(), "cde");
    EXPECT_FALSE(third->has_value());
    // The third header is already consumed although its payload is short by two bytes; its length
    // now lives in the codec.
    EXPECT_EQ(input.view(), "fg");
    EXPECT_EQ(codec.pending_length(), 4u);
}

TEST(BytesCodec, AThreeByteHeaderWaitsForAllItsBytesAndConsumesNothing) {
    BytesCodec codec;
    // The low bits of 0x02 announce a three-byte header, and only two bytes are there. A partial
    // header stays in the input and is read again from its start on the next call.
    ByteBuffer input(std::string_view("\x02\x00", 2));
    auto frame = codec.decode_frame(input);
    ASSERT_TRUE(frame.ok());
    EXPECT_FALSE(frame->has_value());
    EXPECT_EQ(input.size(), 2u);
    EXPECT_FALSE(codec.pending_length());
}

TEST(BytesCodec, NonMinimalHeadersDecodeLikeMinimalOnes) {
    struct Case {
        std::string_view wire;
        std::string_view payload;
    };
    // 0x05 has size bits 01, so two bytes, and 5 >> 2 = 1 byte of payload; 0x01 gives two bytes
    // and length 0; 0x0b gives four bytes and 11 >> 2 = 2.
    for (const Case& c : {Case{std::string_view("\x05\x00z", 3), "z"}, Case{std::string_view("\x01\x00", 2), ""},
                          Case{std::string_view("\x0b\x00\x00\x00xy", 6), "xy"}}) {
        BytesCodec codec;
        ByteBuffer input(c.wire);
        auto frame = codec.decode_frame(input);
        ASSERT_TRUE(frame.ok() && frame->has_value());
        EXPECT_EQ((*frame)->view(), c.payload);
        EXPECT_TRUE(input.empty());
    }
}

// Unbounded frame length: network codecs refuse a header announcing more than 64 MiB, and the
// header stays where it was so nothing is consumed by a refused frame.
TEST(BytesCodec, NetworkLimitRefusesAnOverlongHeaderAndLeavesItBuffered) {
    BytesCodec codec(kNetworkFrameLimit);
    // These four bytes are a well-formed header for the largest payload, 2^30 - 1 bytes, so it is
    // the codec's limit that refuses it and not the format.
    ByteBuffer input(std::string_view("\xff\xff\xff\xff", 4));
    auto frame = codec.decode_frame(input);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(frame.error().text, "Too big packet");
    EXPECT_EQ(input.view(), std::string_view("\xff\xff\xff\xff", 4));
    EXPECT_FALSE(codec.pending_length());
}

TEST(BytesCodec, NetworkLimitAcceptsAFrameOfExactlyTheLimit) {
    BytesCodec codec(kNetworkFrameLimit);
    // The limit is inclusive. The header alone is enough to show that: a pending length means it
    // was accepted, and no 64 MiB payload is needed.
    auto header = frame_header(kNetworkFrameLimit);
    ASSERT_TRUE(header.ok());
    ByteBuffer input(std::span<const uint8_t>(header->bytes, header->size));
    auto frame = codec.decode_frame(input);
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(codec.pending_length(), kNetworkFrameLimit);
}

// Unbounded frame length: a header alone must not make the buffer reserve the announced size.
TEST(BytesCodec, AHugeAnnouncedFrameReservesAtMost64KiBBeyondWhatArrived) {
    BytesCodec codec(kNetworkFrameLimit);
    // 60 MiB stays below the network limit, so the frame is accepted and only the reservation is
    // in question.
    auto header = frame_header(60u << 20);
    ASSERT_TRUE(header.ok());
    ByteBuffer input(std::span<const uint8_t>(header->bytes, header->size));
    input.append(std::string_view("0123456789"));
    // Taken before decoding, which consumes the four header bytes: 4 + 10 = 14 bytes arrived.
    const size_t arrived = input.size();
    auto frame = codec.decode_frame(input);
    ASSERT_TRUE(frame.ok());
    EXPECT_FALSE(frame->has_value());
    EXPECT_LE(input.capacity(), arrived + kMaxUpfrontReservation);
    EXPECT_EQ(input.view(), "0123456789");
}

TEST(BytesCodec, UnframedModeWritesAndReadsBytesAsTheyAre) {
    BytesCodec codec(vorn_common::bytes_codec::kNoLengthLimit, BytesCodec::Mode::Unframed);
    ByteBuffer out;
    ASSERT_TRUE(codec.encode_frame(bytes_of("raw"), out).ok());
    EXPECT_EQ(out.view(), "raw");
    // With framing, the first four bytes would be read as a header; here they must come out as
    // data, together with the rest of the buffer.
    ByteBuffer input("\xff\xff\xff\xff tail");
    auto frame = codec.decode_frame(input);
    ASSERT_TRUE(frame.ok() && frame->has_value());
    EXPECT_EQ((*frame)->view(), "\xff\xff\xff\xff tail");
    // The first call emptied the input. An empty input gives no frame, not an empty one, so a loop
    // that reads until there is none comes to an end.
    auto none = codec.decode_frame(input);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

}  // namespace
