/*
 * Checks how IpcConnection cuts a byte stream into messages and how it reports broken input.
 * Reading a frame has three outcomes: a message, an empty optional for a frame that is not one
 * message, after which reading goes on, or an error. The fixture joins two sockets: tests first
 * write raw bytes to peer_, then run a read of connection_ on the io_context, so the order is
 * fixed without a second thread. Tests that send whole large messages make their own pair and run
 * both ends together.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/local/connect_pair.hpp>
#include <gtest/gtest.h>

#include "src/ipc/connection.h"
#include "tests/ipc/ipc_test_support.h"

namespace quillmar::ipc {
namespace {

using testing::frame_bytes;
using testing::run_on;
using testing::write_all;
using vorn_common::ErrorKind;
using vorn_common::Result;
using namespace asio::experimental::awaitable_operators;

// One IpcConnection over one end of a socket pair; the test writes raw bytes to the other end.
class ConnectionOverPair : public ::testing::Test {
  protected:
    ConnectionOverPair() {
        Socket ours(ctx_), theirs(ctx_);
        asio::local::connect_pair(ours, theirs);
        connection_.emplace(std::move(ours));
        peer_.emplace(std::move(theirs));
        // Tests write to the raw descriptor while nobody reads, so with blocking writes the bytes
        // written ahead must fit in the socket buffer.
        peer_->non_blocking(false);
    }

    Result<std::optional<Data>> next() { return run_on(ctx_, ipc_connection_next(*connection_)); }
    Result<std::optional<Data>> next_timeout(uint64_t ms) {
        return run_on(ctx_, ipc_connection_next_timeout(*connection_, ms));
    }
    // A failed ASSERT leaves only this helper; the test itself runs on.
    void peer_writes(std::string_view bytes) { ASSERT_TRUE(write_all(peer_->native_handle(), bytes)); }
    void peer_closes() { peer_->close(); }

    asio::io_context ctx_{1};
    std::optional<IpcConnection> connection_;
    std::optional<Socket> peer_;
};

TEST_F(ConnectionOverPair, FramesThatAreNotOneMessageAreSkipped) {
    // In turn: invalid UTF-8, an object without a tag, text after the message, and an empty
    // payload.
    for (std::string_view bad : {std::string_view("\xff\xfe"), std::string_view("{}"),
                                 std::string_view(R"({"t":"Close"}x)"), std::string_view("")})
        peer_writes(frame_bytes(bad));
    // White space around a message is allowed, unlike the stray x above. This good frame also
    // shows that the four bad ones left the stream in step.
    peer_writes(frame_bytes(" \n{\"t\":\"Theme\",\"c\":\"dark\"}\n "));
    for (int i = 0; i < 4; ++i) {
        auto skipped = next();
        ASSERT_TRUE(skipped.ok()) << skipped.error().text;
        EXPECT_FALSE(skipped->has_value()) << i;
    }
    auto message = next();
    ASSERT_TRUE(message.ok() && message->has_value());
    EXPECT_EQ(**message, Data{data::Theme{"dark"}});
}

TEST_F(ConnectionOverPair, CleanEndAfterAFrameIsResetByThePeer) {
    peer_writes(frame_bytes(R"({"t":"Close"})"));
    peer_closes();
    auto first = next();
    ASSERT_TRUE(first.ok() && first->has_value());
    // Bytes sent before the close are still delivered, so the end of the stream shows up only on
    // this second read, at a frame boundary.
    auto second = next();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text, "reset by the peer");
    EXPECT_EQ(second.error().kind, ErrorKind::ConnectionReset);
}

// Each parameter is the start of a frame with a 100-byte payload. The cut at 10, for instance,
// holds the 2 header bytes and 8 of the 100.
class EndInsideAFrame : public ConnectionOverPair, public ::testing::WithParamInterface<std::string> {};

TEST_P(EndInsideAFrame, IsAReadErrorNotAReset) {
    peer_writes(GetParam());
    peer_closes();
    auto result = next();
    ASSERT_FALSE(result.ok());
    // Ending inside a frame means lost data, so it must stay distinct from the ConnectionReset
    // that a close between frames gives.
    EXPECT_EQ(result.error().kind, ErrorKind::UnexpectedEof);
    EXPECT_NE(result.error().text, "reset by the peer");
}

// Part of a two-byte header; a whole header and part of its payload; a header alone.
INSTANTIATE_TEST_SUITE_P(Cuts, EndInsideAFrame,
                         ::testing::Values(frame_bytes(std::string(100, 'x')).substr(0, 1),
                                           frame_bytes(std::string(100, 'x')).substr(0, 10),
                                           frame_bytes(std::string(100, 'x')).substr(0, 2)));

TEST_F(ConnectionOverPair, ZeroTimeoutStillTakesAFrameThatIsThere) {
    peer_writes(frame_bytes(R"({"t":"Test"})"));
    // Zero means no waiting, not no reading: a frame that has arrived is returned, and the next
    // call, with nothing there, times out at once.
    auto message = next_timeout(0);
    ASSERT_TRUE(message.ok()) << message.error().text;
    EXPECT_EQ(**message, Data{data::Test{}});
    auto nothing = next_timeout(0);
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error().kind, ErrorKind::TimedOut);
}

TEST_F(ConnectionOverPair, TimeoutKeepsTheBytesAlreadyRead) {
    const std::string frame = frame_bytes(R"({"t":"Language","c":"en"})");
    // The payload alone has 25 bytes, so 7 bytes cannot complete the frame. If the timeout dropped
    // them, the next read would take the middle of the JSON for a header.
    peer_writes(frame.substr(0, 7));
    auto timed_out = next_timeout(20);
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error().kind, ErrorKind::TimedOut);
    peer_writes(frame.substr(7));
    auto message = next_timeout(10000);
    ASSERT_TRUE(message.ok()) << message.error().text;
    EXPECT_EQ(**message, Data{data::Language{"en"}});
}

TEST_F(ConnectionOverPair, LargeMessageArrivesAsOneFrame) {
    Socket a(ctx_), b(ctx_);
    asio::local::connect_pair(a, b);
    IpcConnection sender(std::move(a)), receiver(std::move(b));
    const Data big{data::Theme{std::string(300000, 'q')}};
    auto [sent, received] = run_on(ctx_, [&]() -> asio::awaitable<std::pair<bool, std::optional<Data>>> {
        // The two ends must run together: 300000 bytes may not fit in the socket buffer, and then
        // the send finishes only while the receiver reads.
        auto both = co_await (ipc_connection_send(sender, big) && ipc_connection_next(receiver));
        auto& [status, message] = both;
        // A failed read becomes nullopt as well, so the ASSERT on `received` catches both an error
        // and a skipped frame.
        co_return std::pair{status.ok(), message.ok() ? *message : std::nullopt};
    }());
    EXPECT_TRUE(sent);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, big);
}

TEST_F(ConnectionOverPair, HeaderAboveTheFrameLimitEndsTheConnection) {
    // A 4-byte header announcing 2^30 - 1 bytes.
    peer_writes(std::string("\xff\xff\xff\xff", 4));
    // No payload follows, so the error has to come from the header alone; a reader that waited for
    // the announced bytes would hang here.
    auto result = next();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(result.error().text, "Too big packet");
}

TEST_F(ConnectionOverPair, FrameLimitHoldsForBothEnds) {
    // The largest text that may be sent is received; one byte more is refused before anything is written.
    const std::string prefix = R"({"t":"Theme","c":")";
    // The 2 stands for the closing quote and brace: 18 bytes of prefix, kIpcFrameLimit - 20
    // letters and these 2 make exactly the limit.
    const std::string at_limit = prefix + std::string(kIpcFrameLimit - prefix.size() - 2, 'a') + "\"}";
    ASSERT_EQ(at_limit.size(), kIpcFrameLimit);
    Socket a(ctx_), b(ctx_);
    asio::local::connect_pair(a, b);
    IpcConnection sender(std::move(a)), receiver(std::move(b));
    auto [sent, received] = run_on(ctx_, [&]() -> asio::awaitable<std::pair<bool, bool>> {
        auto both = co_await (sender.send_text(at_limit) && ipc_connection_next(receiver));
        auto& [status, message] = both;
        co_return std::pair{status.ok(), message.ok() && message->has_value()};
    }());
    EXPECT_TRUE(sent);
    EXPECT_TRUE(received);

    // A trailing space is harmless to the parser, so only the length can be the reason for this
    // refusal.
    auto refused = run_on(ctx_, sender.send_text(at_limit + " "));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::InvalidInput);
    // The 4 header bytes are enough, as the receiver must refuse on the announced length. They go
    // through the fixture's pair, not the one used above.
    const std::string one_more = frame_bytes(std::string(kIpcFrameLimit + 1, ' ')).substr(0, 4);
    peer_writes(one_more);
    auto too_big = next();
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error().text, "Too big packet");
}

TEST(DecodeFrame, ValidUtf8AndOneMessageOnly) {
    EXPECT_TRUE(decode_frame(R"({"t":"Close"})").has_value());
    // \xC3 opens a two-byte UTF-8 sequence, but a quote follows instead of a continuation byte, so
    // the text is refused although its JSON shape is right.
    EXPECT_FALSE(decode_frame("{\"t\":\"Theme\",\"c\":\"\xC3\"}").has_value());
    EXPECT_FALSE(decode_frame("").has_value());
    EXPECT_FALSE(decode_frame(R"({"t":"Close"} {"t":"Close"})").has_value());
}

}  // namespace
}  // namespace quillmar::ipc
