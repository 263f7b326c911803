/*
 * Checks the WebSocket framing without a socket: the bytes of client_frame, and how WsReader turns
 * server bytes into events and replies. Tests build wire bytes with server_frame(), feed them
 * through read_all(), and compare the events and the frames the reader wants written back. A fixed
 * mask key makes those replies predictable. The reader keeps state between calls, such as an
 * unfinished message or a close already sent, so each conversation gets a reader of its own.
 */
#include "libs/vorn_common/src/websocket/ws_frame.h"

#include <gtest/gtest.h>

namespace {

using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::websocket::client_frame;
using vorn_common::websocket::MaskKey;
using vorn_common::websocket::Opcode;
using vorn_common::websocket::WsEvent;
using vorn_common::websocket::WsReader;

constexpr MaskKey kMask = {0x11, 0x22, 0x33, 0x44};

WsReader fixed_mask_reader() {
    return WsReader([] { return kMask; });
}

// Builds an unmasked frame with the length in its shortest form: in the second byte below 126,
// after the marker 7e as two bytes up to 65535, and after 7f as eight bytes above that, high byte
// first. 70000 is 0x11170 and gives 7f 00 00 00 00 00 01 11 70.
std::string server_frame(uint8_t first_byte, std::string_view payload) {
    std::string frame(1, static_cast<char>(first_byte));
    if (payload.size() < 126) {
        frame += static_cast<char>(payload.size());
    } else if (payload.size() <= 0xffff) {
        frame += '\x7e';
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += '\x7f';
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xff);
    }
    return frame + std::string(payload);
}

// The key restarts at its first byte for each payload: 'p' (0x70) becomes 0x70 ^ 0x11 = 0x61.
std::string masked(std::string_view payload) {
    std::string out(payload);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ kMask[i % 4]);
    return out;
}

// Decodes everything in `wire` and returns the events, and the replies written.
std::vector<WsEvent> read_all(WsReader& reader, std::string_view wire, std::vector<ByteBuffer>& replies,
                              size_t chunk = SIZE_MAX) {
    ByteBuffer input;
    std::vector<WsEvent> events;
    // With the default chunk, the first step takes the whole wire and moves `at` to SIZE_MAX,
    // which ends the loop. Bytes of an unfinished frame stay in `input` until later chunks
    // complete it. A chunk of 0 would keep `at` from moving.
    for (size_t at = 0; at < wire.size(); at += chunk) {
        input.append(wire.substr(at, chunk));
        while (auto event = reader.decode(input, replies)) events.push_back(std::move(*event));
    }
    return events;
}

TEST(WsFrame, ClientFramesAreFinalMaskedAndUseTheShortestLength) {
    struct Case {
        size_t size;
        std::string header;  // before the mask key
    };
    // 82 is a final binary frame, and the second byte is the mask bit 0x80 plus the length or its
    // marker: 125 gives fd, 126 gives fe and 65536 gives ff. Headers with zero bytes need an
    // explicit size, because a plain literal would end at the first zero.
    for (const Case& c :
         {Case{0, "\x82\x80"}, Case{125, "\x82\xfd"}, Case{126, std::string("\x82\xfe\x00\x7e", 4)},
          Case{65535, "\x82\xfe\xff\xff"}, Case{65536, std::string("\x82\xff\x00\x00\x00\x00\x00\x01\x00\x00", 10)}}) {
        const std::string payload(c.size, 'p');
        ByteBuffer frame = client_frame(Opcode::Binary, ByteBuffer(payload), kMask);
        const std::string expected = c.header + std::string(kMask.begin(), kMask.end()) + masked(payload);
        EXPECT_EQ(frame.to_string(), expected) << c.size;
    }
}

TEST(WsFrame, DataMessagesComeOutWhateverTheChunking) {
    const std::string wire = server_frame(0x82, "bin") + server_frame(0x81, "text") + server_frame(0x82, "") +
                             server_frame(0x82, std::string(70000, 'L'));
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{1000}, wire.size()}) {
        WsReader reader = fixed_mask_reader();
        std::vector<ByteBuffer> replies;
        auto events = read_all(reader, wire, replies, chunk);
        ASSERT_EQ(events.size(), 4u) << chunk;
        EXPECT_EQ(events[0].kind, WsEvent::Kind::Binary);
        EXPECT_EQ(events[0].payload.to_string(), "bin");
        EXPECT_EQ(events[1].kind, WsEvent::Kind::Text);
        EXPECT_EQ(events[1].payload.to_string(), "text");
        EXPECT_EQ(events[2].payload.to_string(), "");
        EXPECT_EQ(events[3].payload.size(), 70000u);
        EXPECT_TRUE(replies.empty());
    }
}

TEST(WsFrame, FragmentsAreReassembledAndControlFramesMayCutIn) {
    // The wire holds an unfinished binary frame, a ping, a middle fragment, a pong and the last
    // fragment. 0x80 is the final bit, and opcode 0 continues a message.
    const std::string wire = server_frame(0x02, "ab") + server_frame(0x89, "p") + server_frame(0x00, "cd") +
                             server_frame(0x8a, "ignored pong") + server_frame(0x80, "ef");
    WsReader reader = fixed_mask_reader();
    std::vector<ByteBuffer> replies;
    auto events = read_all(reader, wire, replies);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.to_string(), "abcdef");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].to_string(),
              std::string("\x8a\x81", 2) + std::string(kMask.begin(), kMask.end()) + masked("p"));
}

TEST(WsFrame, TheServersCloseIsAnsweredWithItsCodeAndEndsReading) {
    WsReader reader = fixed_mask_reader();
    std::vector<ByteBuffer> replies;
    // 03 e8 is code 1000. The answer repeats the code without the reason text, and the frame after
    // the close produces no event.
    auto events = read_all(reader,
                           server_frame(0x88,
                                        "\x03\xe8"
                                        "bye") +
                               server_frame(0x82, "late"),
                           replies);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WsEvent::Kind::Close);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].to_string(),
              std::string("\x88\x82", 2) + std::string(kMask.begin(), kMask.end()) + masked("\x03\xe8"));
    EXPECT_TRUE(reader.finished());
}

std::string close_frame(std::string_view code) {
    return std::string("\x88\x82", 2) + std::string(kMask.begin(), kMask.end()) + masked(code);
}

TEST(WsFrame, OurCloseIsSentOnceAndNothingAnswersTheServerAfterIt) {
    WsReader reader = fixed_mask_reader();
    auto ours = reader.closing_frame();
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->to_string(), close_frame("\x03\xe8"));
    EXPECT_FALSE(reader.closing_frame());
    std::vector<ByteBuffer> replies;
    // After our close the reader leaves the ping and the close unanswered, but still reports the
    // close as an event.
    auto events = read_all(reader, server_frame(0x89, "p") + server_frame(0x88, "\x03\xe8"), replies);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WsEvent::Kind::Close);
    EXPECT_TRUE(replies.empty());
}

TEST(WsFrame, NoCloseOfOursFollowsTheAnswerToTheServersClose) {
    WsReader reader = fixed_mask_reader();
    std::vector<ByteBuffer> replies;
    read_all(reader, server_frame(0x88, "\x03\xe9"), replies);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_FALSE(reader.closing_frame());
}

TEST(WsFrame, OurCloseAfterAFailureSaysProtocolError) {
    WsReader reader = fixed_mask_reader();
    std::vector<ByteBuffer> replies;
    // c2 is a binary frame with the reserved bit 0x40 set. The failure changes the code of our
    // close from 1000 to 1002, which is 03 ea.
    read_all(reader, server_frame(0xc2, "x"), replies);
    auto ours = reader.closing_frame();
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->to_string(), close_frame("\x03\xea"));
}

struct Broken {
    const char* why;
    std::string wire;
    const char* failure;
};

class WsFrameFailure : public ::testing::TestWithParam<Broken> {};

TEST_P(WsFrameFailure, IsReportedOnceAndEndsReading) {
    WsReader reader = fixed_mask_reader();
    std::vector<ByteBuffer> replies;
    // The valid frame at the end would add a second event if the reader went on after the failure.
    auto events = read_all(reader, GetParam().wire + server_frame(0x82, "after"), replies);
    ASSERT_EQ(events.size(), 1u) << GetParam().why;
    EXPECT_EQ(events[0].kind, WsEvent::Kind::Failure);
    EXPECT_EQ(events[0].failure, GetParam().failure);
}

// Control frames may carry 125 bytes at most, so 126 is the smallest length that fails. The
// overlong frame announces 0x4000001 bytes, one more than 64 MiB, and fails on its header, long
// before that many bytes arrive.
INSTANTIATE_TEST_SUITE_P(
    Frames, WsFrameFailure,
    ::testing::Values(
        Broken{"masked", std::string("\x82\x81\x01\x02\x03\x04x", 7), "Received a masked frame from the server"},
        Broken{"reserved bit", server_frame(0xc2, "x"), "Reserved bits are non-zero"},
        Broken{"data opcode 3", server_frame(0x83, "x"), "Unknown data frame type 3"},
        Broken{"control opcode 11", server_frame(0x8b, "x"), "Unknown control frame type 11"},
        Broken{"fragmented ping", server_frame(0x09, "x"), "Fragmented control frame"},
        Broken{"long ping", server_frame(0x89, std::string(126, 'x')), "Control frame too big"},
        Broken{"stray continuation", server_frame(0x80, "x"), "Continuation frame without a message"},
        Broken{"new message inside a fragmented one", server_frame(0x02, "a") + server_frame(0x82, "b"),
               "Expected a continuation frame"},
        Broken{"invalid UTF-8 text", server_frame(0x81, "\xff"), "Invalid UTF-8 in a text message"},
        Broken{"one-byte close", server_frame(0x88, "\x03"), "Invalid close frame"},
        Broken{"overlong frame", std::string("\x82\x7f\x00\x00\x00\x00\x04\x00\x00\x01", 10), "Message too long"}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names and needs them
        // distinct: "invalid UTF-8 text" becomes invalid_UTF_8_text. The cast keeps bytes above 7f
        // from reaching isalnum as negative values.
        std::string name = info.param.why;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// A header announcing a large frame must not make the buffer reserve it all before bytes arrive.
TEST(WsFrame, ALargeAnnouncedFrameReservesAtMost64KiBAhead) {
    WsReader reader = fixed_mask_reader();
    std::vector<ByteBuffer> replies;
    // The header announces 0x3c00000 bytes, 60 MiB, and 10 of them follow. The 20 bytes present
    // plus 64 KiB bound the capacity.
    ByteBuffer input(std::string("\x82\x7f\x00\x00\x00\x00\x03\xc0\x00\x00", 10) + "0123456789");
    EXPECT_FALSE(reader.decode(input, replies));
    EXPECT_LE(input.capacity(), 20u + (64u << 10));
}

}  // namespace
