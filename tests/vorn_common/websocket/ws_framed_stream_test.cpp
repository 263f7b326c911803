/*
 * Drives the WebSocket client stream against a Beast server on the loopback interface: handshake,
 * framing, encryption, timeouts, closing and TLS. A test scripts the server, connects on the
 * fixture's io_context inside run_async, and exchanges frames with ws_send and ws_next. A receive
 * gives a frame, an Error, or std::monostate, which stands for both a timeout and the end of the
 * stream. What the server recorded is checked once the coroutine has ended. Inside coroutines
 * CO_ASSERT_TRUE takes the place of ASSERT_TRUE, whose plain return a coroutine does not allow.
 */
#include "libs/vorn_common/src/websocket/ws_framed_stream.h"

#include <functional>
#include <optional>
#include <regex>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/net/beast_ws_server.h"
#include "tests/support/net/loopback.h"
#include "tests/support/net/run_async.h"
#include "tests/support/net/test_ca.h"

namespace {

using asio::awaitable;
using quillmar::testing::BeastWsServer;
using quillmar::testing::LogCapture;
using quillmar::testing::run_async;
using quillmar::testing::TestCa;
using vorn_common::Error;
using vorn_common::ErrorKind;
using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::tcp::Received;
using vorn_common::tcp::TlsTrust;
using vorn_common::websocket::ws_connect;
using vorn_common::websocket::ws_next;
using vorn_common::websocket::ws_next_timeout;
using vorn_common::websocket::ws_send;
using vorn_common::websocket::WsFramedStream;
using Action = BeastWsServer::Action;
using Kind = BeastWsServer::Action::Kind;

bool is_nothing(const Received& r) { return std::holds_alternative<std::monostate>(r); }
// Reports a missing frame but does not stop the test: the caller gets "", and its own comparison
// then fails too unless it expects an empty frame.
std::string frame_text(const Received& r) {
    EXPECT_TRUE(std::holds_alternative<ByteBuffer>(r))
        << (std::holds_alternative<Error>(r) ? std::get<Error>(r).text : "nothing");
    return std::holds_alternative<ByteBuffer>(r) ? std::get<ByteBuffer>(r).to_string() : "";
}
template <class T>
std::string error_of(const vorn_common::Result<T>& result) {
    return result.ok() ? "<ok>" : result.error().text;
}

BeastWsServer::Script script(std::vector<Action> actions) {
    return {BeastWsServer::Handshake::Accept, std::move(actions)};
}

class WsStreamTest : public ::testing::Test {
  protected:
    asio::io_context io;

    // url and trust are taken by value so that the coroutine's frame owns them across suspensions.
    // A failed connect is recorded and gives a default-constructed stream, since the coroutine
    // must still return one.
    awaitable<WsFramedStream> connect(std::string url, uint64_t ms, TlsTrust trust) {
        auto stream = co_await ws_connect(std::move(url), ms, std::move(trust));
        EXPECT_EQ(error_of(stream), "<ok>");
        co_return stream.ok() ? std::move(*stream) : WsFramedStream();
    }
};

TEST_F(WsStreamTest, TheOpeningRequestIsExactlyFiveHeadersWithoutUserInformation) {
    BeastWsServer server;
    run_async(io, [&]() -> awaitable<void> {
        auto url = "ws://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/ws/id?k=v";
        WsFramedStream stream = co_await connect(url, 3000, TlsTrust());
        // The connect timeout also becomes the stream's send timeout; tests that need a shorter
        // one overwrite it after connecting.
        EXPECT_EQ(stream.send_timeout_ms, 3000u);
        EXPECT_EQ(stream.peer_addr.port(), server.port());
        EXPECT_FALSE(stream.cipher);
    }());
    ASSERT_EQ(server.requests().size(), 1u);
    // regex_match has to cover the whole request, so an additional header or a trace of
    // user:secret fails. The key is 16 bytes in Base64: 128 bits fill 22 characters, followed by
    // two = signs.
    const std::regex expected("GET /ws/id\\?k=v HTTP/1\\.1\r\nHost: 127\\.0\\.0\\.1:" + std::to_string(server.port()) +
                              "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: [A-Za-z0-9+/]{22}==\r\n\r\n");
    EXPECT_TRUE(std::regex_match(server.requests()[0], expected)) << server.requests()[0];
}

TEST_F(WsStreamTest, FramesOfEverySizeRoundTripAsOneBinaryMessageEach) {
    BeastWsServer server;
    // The sizes lie on both sides of the two points where the length field grows, 125 to 126 and
    // 65535 to 65536.
    const std::vector<size_t> sizes = {0, 1, 125, 126, 65535, 65536, 1 << 20};
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        for (size_t size : sizes) {
            const std::string payload(size, static_cast<char>('a' + size % 26));
            EXPECT_TRUE((co_await ws_send(stream, ByteBuffer(payload))).ok());
            EXPECT_EQ(frame_text(co_await ws_next_timeout(stream, 10000)), payload) << size;
        }
    }());
    ASSERT_EQ(server.messages().size(), sizes.size());
    EXPECT_EQ(server.messages()[0], "");
}

// Kept as peers expect it: text messages pass a cipher unchanged.
TEST_F(WsStreamTest, TextIsReturnedAsItCameWhileBinaryIsOpened) {
    std::array<uint8_t, 32> key{};
    key.fill(7);
    vorn_common::tcp::FrameCipher peer(key);
    const ByteBuffer sealed = peer.encrypt_frame(ByteBuffer("secret").span());
    BeastWsServer server(script({{Kind::SendText, "plain"}, {Kind::SendBinary, sealed.to_string()}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        stream.cipher.emplace(key);
        EXPECT_EQ(frame_text(co_await ws_next(stream)), "plain");
        EXPECT_EQ(frame_text(co_await ws_next(stream)), "secret");
        // Two messages arrived but one was opened, so the text did not advance the counter that
        // has to keep step with the peer's.
        EXPECT_EQ(stream.cipher->receive_counter(), 1u);
    }());
}

TEST_F(WsStreamTest, PingsAreAnsweredAndNeverSurface) {
    BeastWsServer server(script({{Kind::Ping, "p1"}, {Kind::Ping, ""}, {Kind::SendBinary, "after"}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        EXPECT_EQ(frame_text(co_await ws_next(stream)), "after");
    }());
    EXPECT_TRUE(server.wait_for_pongs(2));
}

TEST_F(WsStreamTest, AFragmentedMessageIsOneFrame) {
    const std::string payload(3000, 'f');
    BeastWsServer server(script({{Kind::SendFragmented, payload}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        EXPECT_EQ(frame_text(co_await ws_next(stream)), payload);
    }());
}

TEST_F(WsStreamTest, TheServersCloseIsNothingForEveryLaterReceive) {
    BeastWsServer server(script({{Kind::SendBinary, "last"}, {Kind::Close}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        EXPECT_EQ(frame_text(co_await ws_next(stream)), "last");
        // The end of the stream is a lasting state: a repeated receive gives nothing again, and a
        // send fails.
        EXPECT_TRUE(is_nothing(co_await ws_next(stream)));
        EXPECT_TRUE(is_nothing(co_await ws_next(stream)));
        auto send = co_await ws_send(stream, ByteBuffer("x"));
        EXPECT_FALSE(send.ok());
    }());
}

TEST_F(WsStreamTest, AProtocolErrorIsLoggedOnceAndThenNothing) {
    BeastWsServer server(script({{Kind::Raw, std::string("\x82\x81\x01\x02\x03\x04x", 7)}}));
    LogCapture capture;
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        auto failed = co_await ws_next(stream);
        CO_ASSERT_TRUE(std::holds_alternative<Error>(failed));
        EXPECT_EQ(std::get<Error>(failed).text, "WebSocket protocol error: Received a masked frame from the server");
        EXPECT_EQ(std::get<Error>(failed).kind, ErrorKind::Other);
        // The time limit shows that the second receive returns at once from the remembered failure
        // and does not wait for the server.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(is_nothing(co_await ws_next(stream)));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }());
    // The log line has the bare reason, without the prefix that the Error's text carries, and the
    // second receive adds no line.
    EXPECT_EQ(capture.lines("vorn_common::websocket", vorn_common::log::Level::Error),
              std::vector<std::string>{"Received a masked frame from the server"});
}

// The rows of the failure table not covered above: the connection ended without a close frame,
// a send failure after it, a frame that does not open, and a send that runs out of time.
TEST_F(WsStreamTest, AConnectionEndedWithoutACloseFrameIsTheEndOfTheStreamWithoutALogLine) {
    // Nothing more, or the first bytes of a frame of five.
    for (const std::string& before_end : {std::string(), std::string("\x82\x05", 2) + "ab"}) {
        BeastWsServer server(script({{Kind::SendBinary, "last"}, {Kind::Raw, before_end}, {Kind::Drop}}));
        LogCapture capture;
        run_async(io, [&]() -> awaitable<void> {
            WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
            EXPECT_EQ(frame_text(co_await ws_next(stream)), "last");
            EXPECT_TRUE(is_nothing(co_await ws_next(stream)));
            EXPECT_TRUE(is_nothing(co_await ws_next_timeout(stream, 10000)));
            auto sent = co_await ws_send(stream, ByteBuffer("x"));
            CO_ASSERT_TRUE(!sent.ok());
            EXPECT_EQ(sent.error().text, "Trying to work with closed connection");
        }());
        EXPECT_TRUE(capture.lines("vorn_common::websocket", vorn_common::log::Level::Error).empty())
            << before_end.size() << " bytes of a frame before the end";
    }
}

TEST_F(WsStreamTest, AFrameThatDoesNotOpenIsAnErrorAndTheStreamStaysOpen) {
    std::array<uint8_t, 32> key{};
    key.fill(9);
    vorn_common::tcp::FrameCipher peer(key);
    (void)peer.encrypt_frame(ByteBuffer("lost").span());  // the frame that arrives broken
    // This is the peer's second encryption. It opens only if the stream also counted the broken
    // frame, so a failed decryption must still advance the receive counter.
    const ByteBuffer sealed = peer.encrypt_frame(ByteBuffer("second").span());
    BeastWsServer server(script({{Kind::SendBinary, std::string(40, 'x')}, {Kind::SendBinary, sealed.to_string()}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        stream.cipher.emplace(key);
        auto broken = co_await ws_next(stream);
        CO_ASSERT_TRUE(std::holds_alternative<Error>(broken));
        EXPECT_EQ(std::get<Error>(broken).text, "decryption error");
        EXPECT_EQ(frame_text(co_await ws_next(stream)), "second");
    }());
}

TEST_F(WsStreamTest, ASendToAPeerThatReadsNothingRunsOutOfTime) {
    BeastWsServer server(script({{Kind::Stall, "1500"}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        stream.send_timeout_ms = 100;
        vorn_common::Status sent;
        // The first sends may succeed because the system's socket buffers take the bytes. The loop
        // stops at the first failure and gives up after 256 MiB, so it ends even if no send times
        // out.
        for (int i = 0; i < 256 && sent.ok(); ++i)
            sent = co_await ws_send(stream, ByteBuffer(std::string(1 << 20, 's')));
        CO_ASSERT_TRUE(!sent.ok());
        EXPECT_EQ(sent.error().kind, ErrorKind::TimedOut);
        EXPECT_EQ(sent.error().text, "deadline has elapsed");
    }());
}

// Dropping a stream: our close frame, then the end of the connection.
std::string unmasked_close(std::string_view frame) {
    EXPECT_EQ(frame.size(), 8u);
    if (frame.size() != 8) return "";
    EXPECT_EQ(frame.substr(0, 2), std::string_view("\x88\x82", 2));
    std::string code(frame.substr(6, 2));
    for (size_t i = 0; i < 2; ++i) code[i] = static_cast<char>(code[i] ^ frame[2 + i]);
    return code;
}

// Keeps the io_context running so that work left behind by a dropped stream, such as writing its
// close frame, can finish. It gives up silently after 1000 waits of 10 ms, about 10 seconds, so
// the caller has to check the condition afterwards. `done` may be a temporary, as long as the call
// is awaited in the same expression.
awaitable<void> keep_running_until(const std::function<bool()>& done) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (int i = 0; i < 1000 && !done(); ++i) {
        timer.expires_after(std::chrono::milliseconds(10));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

TEST_F(WsStreamTest, ADroppedStreamSendsACloseFrameAndEndsTheConnection) {
    struct Case {
        const char* name;
        std::string server_sends;  // before it records what the client sends
        std::string code;          // of the one close frame that the client sends
    };
    // The codes are 1000 for a normal close, 1001 echoed from the server's close, and 1002 after
    // the masked frame.
    for (const Case& c :
         {Case{"open", "", "\x03\xe8"},
          Case{"after the server's close, only its answer", std::string("\x88\x02\x03\xe9", 4), "\x03\xe9"},
          Case{"after a protocol error", std::string("\x82\x81\x01\x02\x03\x04x", 7), "\x03\xea"}}) {
        BeastWsServer server(script({{Kind::Raw, c.server_sends}, {Kind::ReadRaw}}));
        run_async(io, [&]() -> awaitable<void> {
            {
                WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
                // The client has to read the server's bytes before the scope ends and drops the
                // stream; otherwise it would not know of the close or the failure and would send
                // 1000.
                if (!c.server_sends.empty()) (void)co_await ws_next(stream);
            }
            co_await keep_running_until([&] { return server.raw().has_value(); });
        }());
        ASSERT_TRUE(server.raw()) << c.name;
        EXPECT_EQ(unmasked_close(*server.raw()), c.code) << c.name;
    }
}

TEST_F(WsStreamTest, ADropNeverWaitsAndAPeerThatReadsNothingLosesTheCloseFrameAfterTheSendTimeout) {
    BeastWsServer server(script({{Kind::Stall, "1500"}, {Kind::ReadRaw}}));
    run_async(io, [&]() -> awaitable<void> {
        std::optional<WsFramedStream> stream(co_await connect(server.url(), 5000, TlsTrust()));
        stream->send_timeout_ms = 200;
        vorn_common::Status sent;
        // Fills the connection until a send times out, which leaves unsent bytes ahead of the
        // close frame.
        for (int i = 0; i < 256 && sent.ok(); ++i)
            sent = co_await ws_send(*stream, ByteBuffer(std::string(1 << 20, 's')));
        EXPECT_FALSE(sent.ok());
        const auto dropped = std::chrono::steady_clock::now();
        stream.reset();
        // The drop has to take less than the send timeout, which shows that it leaves the close
        // frame to the io_context and does not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::milliseconds(200));
        co_await keep_running_until([&] { return server.raw().has_value(); });
    }());
    // The socket was closed while the peer read nothing: what it reads afterwards ends in the
    // middle of a data frame, without the close frame that was still waiting to be written.
    ASSERT_TRUE(server.raw());
    const std::string raw = server.raw().value_or("");
    ASSERT_GE(raw.size(), 8u);
    // A close frame of 8 bytes would be the last thing sent, so its header would stand 8 bytes
    // before the end. The size check above keeps the subtraction from wrapping.
    EXPECT_NE(raw.substr(raw.size() - 8, 2), std::string("\x88\x82", 2));
}

TEST_F(WsStreamTest, ATimedOutReceiveKeepsTheStreamUsable) {
    // The server sends "late" after it has read a message, so the first receive is bound to run
    // out of time. Giving up that wait must leave the connection intact, or the send and the
    // second receive would fail.
    BeastWsServer server(script({{Kind::ReadMessage}, {Kind::SendBinary, "late"}}));
    run_async(io, [&]() -> awaitable<void> {
        WsFramedStream stream = co_await connect(server.url(), 5000, TlsTrust());
        EXPECT_TRUE(is_nothing(co_await ws_next_timeout(stream, 100)));
        EXPECT_TRUE((co_await ws_send(stream, ByteBuffer("go"))).ok());
        EXPECT_EQ(frame_text(co_await ws_next_timeout(stream, 5000)), "late");
    }());
}

TEST_F(WsStreamTest, AConnectTimeoutOfZeroLeavesNoTime) {
    BeastWsServer server;
    run_async(io, [&]() -> awaitable<void> {
        // Zero is a deadline that has already passed, not a wait without limit. ws_connect is
        // called directly because the fixture's connect() expects success.
        auto stream = co_await ws_connect(server.url(), 0);
        CO_ASSERT_TRUE(!stream.ok());
        EXPECT_EQ(stream.error().text, "deadline has elapsed");
        EXPECT_EQ(stream.error().kind, ErrorKind::TimedOut);
    }());
}

TEST_F(WsStreamTest, ASilentServerRunsTheConnectOutOfTime) {
    // The server does not answer the handshake, so the time limit must cover the handshake and not
    // just the TCP connect.
    BeastWsServer server({BeastWsServer::Handshake::Silent, {}});
    run_async(io, [&]() -> awaitable<void> {
        auto stream = co_await ws_connect(server.url(), 200);
        EXPECT_EQ(error_of(stream), "deadline has elapsed");
    }());
}

TEST_F(WsStreamTest, RefusedAndMalformedAnswersFailTheConnect) {
    struct Case {
        BeastWsServer::Handshake handshake;
        std::string failure;
    };
    for (const Case& c : {Case{BeastWsServer::Handshake::WrongAcceptKey,
                               "WebSocket handshake failed: Sec-WebSocket-Accept does not match the key"},
                          Case{BeastWsServer::Handshake::Status200, "WebSocket handshake failed: HTTP status 200"},
                          Case{BeastWsServer::Handshake::MissingUpgrade,
                               "WebSocket handshake failed: missing \"Upgrade: websocket\""},
                          Case{BeastWsServer::Handshake::Garbage, "WebSocket handshake failed: malformed status line"},
                          Case{BeastWsServer::Handshake::CloseMidAnswer,
                               "WebSocket handshake failed: the server closed the connection"}}) {
        BeastWsServer server({c.handshake, {}});
        run_async(io, [&]() -> awaitable<void> {
            auto stream = co_await ws_connect(server.url(), 5000);
            EXPECT_EQ(error_of(stream), c.failure);
        }());
    }
}

TEST_F(WsStreamTest, UnusableTargetsFail) {
    const uint16_t closed = quillmar::testing::closed_loopback_port();
    run_async(io, [&]() -> awaitable<void> {
        EXPECT_EQ(error_of(co_await ws_connect("not a url", 1000)), "URL error: relative URL without a base");
        // This URL parses and is rejected for its scheme, while the text before it already fails
        // in the parser. The third target is valid and fails at the TCP connect, with an error
        // that has no "URL error" prefix.
        EXPECT_EQ(error_of(co_await ws_connect("http://127.0.0.1:1/", 1000)), "URL error: unsupported URL scheme");
        auto refused = co_await ws_connect("ws://127.0.0.1:" + std::to_string(closed), 1000);
        EXPECT_EQ(error_of(refused), "Connection refused");
    }());
}

// The clients are given ca as their authority, so a certificate from stranger can have the right
// names and still lack an issuer they know.
class WssTest : public WsStreamTest {
  protected:
    TestCa ca;
    TestCa stranger{"Another CA"};
};

TEST_F(WssTest, ATrustedCertificateForTheHostConnects) {
    // The certificate names both the address and the host name, because the client checks it
    // against whichever one the URL uses.
    const TestCa::Leaf leaf = ca.issue({"localhost"}, {"127.0.0.1"});
    const BeastWsServer::Tls tls{leaf.cert_pem, leaf.key_pem};
    BeastWsServer server(BeastWsServer::Script{}, &tls);
    for (std::string_view host : {"127.0.0.1", "localhost"}) {
        run_async(io, [&]() -> awaitable<void> {
            WsFramedStream stream = co_await connect(server.url("/ws/relay", host), 5000, TlsTrust(ca.cert_pem()));
            EXPECT_TRUE((co_await ws_send(stream, ByteBuffer("over tls"))).ok());
            EXPECT_EQ(frame_text(co_await ws_next_timeout(stream, 5000)), "over tls");
        }());
    }
}

TEST_F(WssTest, AnUntrustedAuthorityOrAnotherHostNameFails) {
    struct Case {
        TestCa::Leaf leaf;
        std::string failure;          // reached as 127.0.0.1
        std::string by_name_failure;  // reached as localhost
    };
    // Each row breaks one thing. The first certificate has the right names but an unknown issuer,
    // so both URLs fail alike; the second has the trusted issuer but other names, so the error
    // depends on whether the URL has an address or a host name.
    for (const Case& c :
         {Case{stranger.issue({"localhost"}, {"127.0.0.1"}),
               "certificate verify failed: unable to get local issuer certificate",
               "certificate verify failed: unable to get local issuer certificate"},
          Case{ca.issue({"other.example"}, {"127.0.0.2"}), "certificate verify failed: IP address mismatch",
               "certificate verify failed: hostname mismatch"}}) {
        const BeastWsServer::Tls tls{c.leaf.cert_pem, c.leaf.key_pem};
        BeastWsServer server(BeastWsServer::Script{}, &tls);
        run_async(io, [&]() -> awaitable<void> {
            auto stream = co_await ws_connect(server.url(), 5000, TlsTrust(ca.cert_pem()));
            EXPECT_EQ(error_of(stream), c.failure);
            auto by_name = co_await ws_connect(server.url("/", "localhost"), 5000, TlsTrust(ca.cert_pem()));
            EXPECT_EQ(error_of(by_name), c.by_name_failure);
        }());
    }
}

}  // namespace
