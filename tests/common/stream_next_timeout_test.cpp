/*
 * Exercises stream_next_timeout over real loopback connections, asking which message a call
 * returns and how many frames it takes off the stream. The parameterized suite sends one request
 * to a scripted fake server and checks the answer. The frame suite writes raw bytes from a
 * hand-held peer and calls again to see what the first call left unread. The last test repeats the
 * payload_25 case over a WebSocket, where messages carry no length header of their own. Each
 * coroutine runs on the test's own io_context through run_async.
 */
#include "src/common/stream_next_timeout.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/tcp/tcp_connect.h"
#include "tests/support/net/beast_ws_server.h"
#include "tests/support/net/fake_rendezvous_server.h"
#include "tests/support/net/loopback.h"
#include "tests/support/net/run_async.h"

namespace {

using asio::awaitable;
using quillmar::common::stream_next_timeout;
using quillmar::testing::FakeRendezvousServer;
using quillmar::testing::run_async;
using vorn_common::protos::RendezvousMessage;
using vorn_common::stream::TransportStream;
using Script = FakeRendezvousServer::Script;

RendezvousMessage nat_request(int32_t serial) {
    RendezvousMessage message;
    message.mutable_nat_test_request()->set_serial(serial);
    return message;
}

// Builds the wire form by hand: one header byte, then the payload. The length sits in the upper
// six bits and the two low bits stay zero, which marks a one-byte header. A five-byte payload gets
// 5 << 2 = 0x14.
std::string framed(const RendezvousMessage& message) {
    const std::string payload = message.SerializeAsString();
    // 63 << 2 is 252 and still fits the byte; 64 << 2 is 256 and would lose the length.
    EXPECT_LT(payload.size(), 64u);
    return static_cast<char>(payload.size() << 2) + payload;
}

RendezvousMessage payload_25() {
    RendezvousMessage message;
    message.mutable_payload_25()->add_bytes_list_1("x");
    return message;
}

RendezvousMessage nat_response(int32_t port) {
    RendezvousMessage message;
    message.mutable_nat_test_response()->set_port(port);
    return message;
}

awaitable<TransportStream> connect_tcp_stream(std::string target) {
    auto stream = co_await vorn_common::tcp::tcp_connect(std::move(target), std::nullopt, 3000);
    EXPECT_TRUE(stream.ok());
    co_return TransportStream(std::move(*stream));
}

struct Exchange {
    const char* name;
    Script script;
    // The port the answer must carry: 0 for the client's own source port, -1 for no answer.
    int32_t expected_port;
};

class StreamNextTimeoutWithServer : public ::testing::TestWithParam<Exchange> {};

TEST_P(StreamNextTimeoutWithServer, AnswersTheRequest) {
    FakeRendezvousServer server;
    server.set_script(GetParam().script);
    asio::io_context io;
    // The coroutine reaches the locals through the temporary lambda's captures, and that lambda
    // lives only to the end of this statement, so the coroutine has to finish inside run_async.
    run_async(io, [&]() -> awaitable<void> {
        TransportStream stream = co_await connect_tcp_stream(server.address());
        // The server reports the source port it sees, so the client's own port is noted here as
        // the expected value for rows with 0.
        const uint16_t own_port = std::get<vorn_common::tcp::FramedStream>(stream).local_addr.port();
        EXPECT_TRUE((co_await vorn_common::stream::stream_send(stream, nat_request(5))).ok());
        auto answer = co_await stream_next_timeout(stream, 2000);
        if (GetParam().expected_port < 0) {
            EXPECT_FALSE(answer.has_value());
            co_return;
        }
        // A plain gtest ASSERT returns with "return", which a coroutine may not contain.
        CO_ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->payload_case(), RendezvousMessage::kNatTestResponse);
        EXPECT_EQ(answer->nat_test_response().port(),
                  GetParam().expected_port == 0 ? own_port : GetParam().expected_port);
    }());
    // Holds for the rows without an answer too: the request arrived once and was not sent again
    // while waiting.
    EXPECT_EQ(server.serials(), std::vector<int32_t>{5});
}

// One payload_25 ahead of the answer is passed over, while two use up the call and give no answer.
// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, StreamNextTimeoutWithServer,
                         ::testing::Values(Exchange{"answer", Script{}, 0},
                                           Exchange{"scripted_port", Script{.port = 4242}, 4242},
                                           Exchange{"one_payload_25_first", Script{.payload_25_first = 1}, 0},
                                           Exchange{"two_payload_25_first", Script{.payload_25_first = 2}, -1},
                                           Exchange{"garbage", Script{.reply = Script::Reply::Garbage}, -1},
                                           Exchange{"close", Script{.reply = Script::Reply::Close}, -1},
                                           Exchange{"half_frame", Script{.reply = Script::Reply::HalfFrame}, -1},
                                           Exchange{"silent", Script{.reply = Script::Reply::Silent}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a peer played by hand: exactly how many frames a call consumes.
class StreamNextTimeoutFrames : public ::testing::Test {
  protected:
    // Declared before the listener, which is built on it and must be destroyed first.
    asio::io_context io;
    quillmar::testing::LoopbackListener listener{io};

    // Writes `wire`, calls stream_next_timeout once, and then reads what the next frame is.
    void check(std::string wire, std::optional<int32_t> first_port, std::optional<int32_t> next_port) {
        run_async(io, [&]() -> awaitable<void> {
            TransportStream stream = co_await connect_tcp_stream(listener.target());
            auto peer = co_await listener.accept();
            // All frames are written before the first read, so an empty result comes from the
            // frames themselves and not from a late peer.
            co_await quillmar::testing::write_all(peer, wire);
            auto first = co_await stream_next_timeout(stream, 1000);
            EXPECT_EQ(first.has_value(), first_port.has_value());
            if (first && first_port) {
                EXPECT_EQ(first->nat_test_response().port(), *first_port);
            }
            // Reads on the same stream, so its port shows where the first call stopped.
            auto next = co_await stream_next_timeout(stream, 200);
            EXPECT_EQ(next.has_value(), next_port.has_value());
            if (next && next_port) {
                EXPECT_EQ(next->nat_test_response().port(), *next_port);
            }
        }());
    }
};

TEST_F(StreamNextTimeoutFrames, PassesOverOnePayload25) {
    check(framed(payload_25()) + framed(nat_response(7)) + framed(nat_response(8)), 7, 8);
}

TEST_F(StreamNextTimeoutFrames, ReadsAtMostTwoFrames) {
    // The first call uses up both payload_25 frames and returns nothing; 9 is left for the second
    // call.
    check(framed(payload_25()) + framed(payload_25()) + framed(nat_response(9)), std::nullopt, 9);
}

TEST_F(StreamNextTimeoutFrames, AnUndecodableFrameEndsTheCallWithoutReadingAnother) {
    // 0x04 is the header for one byte, and that byte, 0x00, is no valid protobuf tag. The explicit
    // length 2 keeps the zero byte, which would otherwise end the literal.
    check(std::string("\x04\x00", 2) + framed(nat_response(3)), std::nullopt, 3);
}

TEST_F(StreamNextTimeoutFrames, OtherCasesAreReturnedAsTheyAre) {
    run_async(io, [&]() -> awaitable<void> {
        TransportStream stream = co_await connect_tcp_stream(listener.target());
        auto peer = co_await listener.accept();
        // The single zero byte is a header for a frame of length 0. Empty bytes parse as a message
        // with no case set, so the second call returns a value, not nullopt.
        co_await quillmar::testing::write_all(peer, framed(nat_request(4)) + std::string(1, '\0'));
        auto request = co_await stream_next_timeout(stream, 1000);
        CO_ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->nat_test_request().serial(), 4);
        auto empty = co_await stream_next_timeout(stream, 1000);
        CO_ASSERT_TRUE(empty.has_value());
        EXPECT_EQ(empty->payload_case(), RendezvousMessage::PAYLOAD_NOT_SET);
    }());
}

TEST_F(StreamNextTimeoutFrames, WithoutATimeOutAFrameMayTakeLongerThanAShortWait) {
    run_async(io, [&]() -> awaitable<void> {
        TransportStream stream = co_await connect_tcp_stream(listener.target());
        auto peer = co_await listener.accept();
        asio::steady_timer later(io, std::chrono::milliseconds(300));
        // Fires while the coroutine is suspended in the read below, so peer and the timer are
        // still alive in its frame. The write is synchronous, so the temporary buffer lasts long
        // enough.
        later.async_wait([&](auto) { asio::write(peer, asio::buffer(framed(nat_response(11)))); });
        auto answer = co_await stream_next_timeout(stream, std::nullopt);
        CO_ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->nat_test_response().port(), 11);
    }());
}

TEST(StreamNextTimeoutWebSocket, PassesOverOnePayload25OnAWebSocketToo) {
    using Kind = quillmar::testing::BeastWsServer::Action::Kind;
    // The server sends nothing until it has read a message, so the request must go out before the
    // wait.
    quillmar::testing::BeastWsServer server({quillmar::testing::BeastWsServer::Handshake::Accept,
                                             {{Kind::ReadMessage},
                                              {Kind::SendBinary, payload_25().SerializeAsString()},
                                              {Kind::SendBinary, nat_response(21119).SerializeAsString()}}});
    asio::io_context io;
    run_async(io, [&]() -> awaitable<void> {
        auto ws = co_await vorn_common::websocket::ws_connect(server.url(), 3000);
        CO_ASSERT_TRUE(ws.ok());
        TransportStream stream(std::move(*ws));
        EXPECT_TRUE((co_await vorn_common::stream::stream_send(stream, nat_request(3))).ok());
        auto answer = co_await stream_next_timeout(stream, 3000);
        CO_ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->nat_test_response().port(), 21119);
    }());
    ASSERT_EQ(server.messages().size(), 1u);
    // The bare protobuf bytes: a2 01 is the tag of field 20 (length-delimited), 02 its length, and
    // 08 03 the serial 3 in field 1.
    EXPECT_EQ(server.messages()[0], std::string("\xa2\x01\x02\x08\x03", 5));
}

}  // namespace
