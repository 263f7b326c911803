/*
 * Checks framed TCP streams over loopback sockets: how they connect, how frames are cut from the
 * byte stream, and how ciphers, timeouts and closes behave. Most tests connect a FramedStream to a
 * raw peer socket, which writes exact wire bytes or stays silent. Each frame starts with a
 * little-endian header whose low two bits give the header's length less one and whose other bits
 * give the payload length. A receive yields a frame, an error or nothing, and nothing stands for
 * both a closed stream and a time that ran out.
 */
#include "libs/vorn_common/src/tcp/framed_stream.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/tcp/tcp_connect.h"
#include "tests/support/net/loopback.h"
#include "tests/support/net/run_async.h"

namespace {

using asio::awaitable;
using asio::ip::tcp;
using quillmar::testing::LoopbackListener;
using quillmar::testing::read_exactly;
using quillmar::testing::run_async;
using quillmar::testing::write_all;
using vorn_common::Error;
using vorn_common::ErrorKind;
using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::tcp::FrameCipher;
using vorn_common::tcp::FramedStream;
using vorn_common::tcp::Received;

bool is_nothing(const Received& r) { return std::holds_alternative<std::monostate>(r); }
// Returns "" when there is no frame, after failing the test with the error's text. That failure is
// what tells a missing frame from an empty one.
std::string frame_text(const Received& r) {
    EXPECT_TRUE(std::holds_alternative<ByteBuffer>(r))
        << (std::holds_alternative<Error>(r) ? std::get<Error>(r).text : "nothing");
    return std::holds_alternative<ByteBuffer>(r) ? std::get<ByteBuffer>(r).to_string() : "";
}
std::string error_text(const Received& r) {
    EXPECT_TRUE(std::holds_alternative<Error>(r));
    return std::holds_alternative<Error>(r) ? std::get<Error>(r).text : "";
}

// Lets a test compare success and failure in one string check, so a mismatch prints the actual
// error.
template <class T>
std::string error_of(const vorn_common::Result<T>& result) {
    return result.ok() ? "<ok>" : result.error().text;
}

int int_option(int fd, int level, int name) {
    // If getsockopt fails, the value stays -1 and the comparison with 1 fails.
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, level, name, &value, &size);
    return value;
}

// A connected framed stream and the raw socket of its peer.
struct Pair {
    FramedStream stream;
    tcp::socket peer;
};

// Connecting and accepting can run one after the other in a single coroutine, because the kernel
// completes the handshake for a listening socket before accept is called.
awaitable<Pair> connect_pair(LoopbackListener& listener) {
    auto stream = co_await vorn_common::tcp::tcp_connect(listener.target(), std::nullopt, 2000);
    EXPECT_TRUE(stream.ok()) << (stream.ok() ? "" : stream.error().text);
    tcp::socket peer = co_await listener.accept();
    co_return Pair{std::move(*stream), std::move(peer)};
}

class FramedStreamTest : public ::testing::Test {
  protected:
    // Must come before the listener, which is built from it and has to be destroyed first.
    asio::io_context io;
    LoopbackListener listener{io};
};

TEST_F(FramedStreamTest, ConnectsFromAnUnspecifiedAddressWithReuseAndNoDelay) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        EXPECT_NE(stream.local_addr.port(), 0);
        // The socket is bound to an unspecified address, yet local_addr must hold the real one the
        // peer sees, so it has to be read after the connect.
        EXPECT_EQ(stream.local_addr, peer.remote_endpoint());
        EXPECT_EQ(stream.send_timeout_ms, 0u);
        EXPECT_FALSE(stream.cipher);
        const int fd = stream.pump->stream().socket().native_handle();
        EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_REUSEADDR), 1);
        EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_REUSEPORT), 1);
        EXPECT_EQ(int_option(fd, IPPROTO_TCP, TCP_NODELAY), 1);
    }());
}

TEST_F(FramedStreamTest, WithoutALocalAddressSocketsAreBoundToTheUnspecifiedAddressOfTheTargetsFamily) {
    for (const char* target : {"127.0.0.1", "::1"}) {
        // Nothing connects to this endpoint; only its address family matters here.
        const tcp::endpoint remote(asio::ip::make_address(target), 21116);
        auto socket = vorn_common::tcp::new_socket(io.get_executor(), vorn_common::tcp::unspecified_like(remote));
        ASSERT_TRUE(socket.ok()) << target << ": " << socket.error().text;
        const tcp::endpoint bound = socket->local_endpoint();
        EXPECT_TRUE(bound.address().is_unspecified()) << target;
        EXPECT_EQ(bound.address().is_v6(), remote.address().is_v6()) << target;
        // A port is already assigned although nothing has connected, which shows that new_socket
        // binds the socket itself.
        EXPECT_NE(bound.port(), 0) << target;
        const int fd = socket->native_handle();
        EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_REUSEADDR), 1) << target;
        EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_REUSEPORT), 1) << target;
        // O_NONBLOCK is a file status flag and FD_CLOEXEC a descriptor flag, so they are read with
        // different fcntl commands.
        EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK) << target;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
    }
}

TEST_F(FramedStreamTest, ABindFailureIsTheSystemsError) {
    LoopbackListener taken(io);
    // The listener holds its port without SO_REUSEPORT, so binding another socket to it fails.
    auto socket = vorn_common::tcp::new_socket(io.get_executor(),
                                               tcp::endpoint(asio::ip::address_v4::loopback(), taken.port()));
    ASSERT_FALSE(socket.ok());
    EXPECT_EQ(socket.error().kind, ErrorKind::AddrInUse);
}

TEST_F(FramedStreamTest, ARefusedConnectReportsTheTargetNotTheRefusal) {
    const uint16_t port = quillmar::testing::closed_loopback_port();
    run_async(io, [&]() -> awaitable<void> {
        const std::string target = "127.0.0.1:" + std::to_string(port);
        auto stream = co_await vorn_common::tcp::tcp_connect(target, std::nullopt, 2000);
        EXPECT_EQ(error_of(stream), "Failed to connect to " + target);
        // The endpoint overload builds the target text itself and must put an IPv6 address in
        // brackets, or its port could not be told apart.
        auto by_address = co_await vorn_common::tcp::tcp_connect(tcp::endpoint(asio::ip::make_address("::1"), port),
                                                                 std::nullopt, 2000);
        EXPECT_EQ(error_of(by_address), "Failed to connect to [::1]:" + std::to_string(port));
    }());
}

TEST_F(FramedStreamTest, TheNextCandidateIsTriedWhenOneRefuses) {
    const uint16_t refused = quillmar::testing::closed_loopback_port();
    run_async(io, [&]() -> awaitable<void> {
        // The order matters: the refusing port comes first, so success shows that the search went
        // on after a failure.
        std::vector<tcp::endpoint> candidates = {tcp::endpoint(asio::ip::address_v4::loopback(), refused),
                                                 tcp::endpoint(asio::ip::address_v4::loopback(), listener.port())};
        auto socket = co_await vorn_common::tcp::connect_first(candidates, std::nullopt, 2000, "two");
        // The plain ASSERT macros leave through a return statement, which a coroutine does not
        // allow, so coroutine bodies use this form.
        CO_ASSERT_TRUE(socket.ok());
        EXPECT_EQ(socket->remote_endpoint().port(), listener.port());
    }());
}

TEST_F(FramedStreamTest, ASecondConnectionCanStartFromTheLocalAddressOfTheFirst) {
    // A second listener is needed because TCP tells connections apart by both endpoints: the same
    // local address with the same target would be the first connection again.
    LoopbackListener second(io);
    run_async(io, [&]() -> awaitable<void> {
        auto [first, peer] = co_await connect_pair(listener);
        auto again = co_await vorn_common::tcp::tcp_connect(second.target(), first.local_addr, 2000);
        EXPECT_EQ(error_of(again), "<ok>");
        CO_ASSERT_TRUE(again.ok());
        EXPECT_EQ(again->local_addr, first.local_addr);
    }());
}

TEST_F(FramedStreamTest, AnEmptyFrameIsTheSingleHeaderByteBothWays) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        auto sent = co_await vorn_common::tcp::tcp_send(stream, ByteBuffer());
        EXPECT_TRUE(sent.ok());
        // A length of 0 with a one-byte header encodes as 0x00.
        EXPECT_EQ(co_await read_exactly(peer, 1), std::string(1, '\0'));
        co_await write_all(peer, std::string(1, '\0'));
        auto got = co_await vorn_common::tcp::tcp_next(stream);
        EXPECT_EQ(frame_text(got), "");
    }());
}

TEST_F(FramedStreamTest, FramesWrittenOneByteAtATimeArriveWhole) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        // Turns off Nagle's algorithm so that the single bytes are not held back and merged before
        // sending.
        peer.set_option(tcp::no_delay(true));
        // 0x0c is 3 << 2, a one-byte header for "abc". The bytes 01 01 read as 257: the low bits 1
        // mean two header bytes, and 257 >> 2 = 64, the first length that no longer fits in one
        // byte. The literal is split because a hex escape would otherwise take in "abc" as more
        // digits.
        const std::string wire = std::string(
                                     "\x0c"
                                     "abc",
                                     4) +
                                 std::string("\x01\x01", 2) + std::string(64, 'z');
        for (char c : wire) co_await write_all(peer, std::string(1, c));
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next(stream)), "abc");
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next(stream)), std::string(64, 'z'));
    }());
}

TEST_F(FramedStreamTest, HalfAFrameThenCloseIsAnErrorAndThenNothing) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        // 0x08 announces 2 bytes, but only one follows before the close.
        co_await write_all(peer, std::string("\x08"
                                             "a",
                                             2));
        peer.close();
        auto first = co_await vorn_common::tcp::tcp_next(stream);
        EXPECT_EQ(error_text(first), "bytes remaining on stream");
        EXPECT_EQ(std::get<Error>(first).kind, ErrorKind::Other);
        // The error is reported once; asking again is allowed and keeps giving nothing.
        EXPECT_TRUE(is_nothing(co_await vorn_common::tcp::tcp_next(stream)));
        EXPECT_TRUE(is_nothing(co_await vorn_common::tcp::tcp_next(stream)));
    }());
}

TEST_F(FramedStreamTest, ACleanCloseBetweenFramesIsNothing) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        // 0x04 announces 1 byte, so the close falls exactly on a frame boundary. The frame must
        // still be delivered before the end shows.
        co_await write_all(peer, std::string("\x04"
                                             "x",
                                             2));
        peer.close();
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next(stream)), "x");
        EXPECT_TRUE(is_nothing(co_await vorn_common::tcp::tcp_next(stream)));
    }());
}

// Unbounded frame length: a peer cannot announce more than 64 MiB.
TEST_F(FramedStreamTest, AnOverlongHeaderIsTooBigPacketAndEndsTheStream) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        // The low bits 3 mean a four-byte header, and 0xffffffff >> 2 = 1073741823 is far above 64
        // MiB. No payload follows, so the header alone brings the error.
        co_await write_all(peer, "\xff\xff\xff\xff");
        auto got = co_await vorn_common::tcp::tcp_next(stream);
        EXPECT_EQ(error_text(got), "Too big packet");
        EXPECT_EQ(std::get<Error>(got).kind, ErrorKind::InvalidData);
        // The peer is still open here, so the time limit keeps the test from hanging if the stream
        // were still waiting for data.
        EXPECT_TRUE(is_nothing(co_await vorn_common::tcp::tcp_next_timeout(stream, 50)));
    }());
}

TEST_F(FramedStreamTest, ATimedOutReceiveLosesNothing) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        // Half a frame, then the time runs out, then the rest.
        co_await write_all(peer, std::string("\x14"
                                             "he",
                                             3));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(is_nothing(co_await vorn_common::tcp::tcp_next_timeout(stream, 100)));
        // Shows that the receive waited its full time and did not return early on the partial
        // frame.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
        co_await write_all(peer, "llo");
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next_timeout(stream, 5000)), "hello");
        // A frame that arrives while nobody waits is kept for the next receive.
        co_await write_all(peer, std::string("\x08"
                                             "ok",
                                             3));
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next(stream)), "ok");
    }());
}

TEST_F(FramedStreamTest, SealedFramesRoundTripAndAFailureLeavesTheStreamUsable) {
    std::array<uint8_t, 32> key{};
    key.fill(0x42);
    run_async(io, [&]() -> awaitable<void> {
        auto [client, peer_socket] = co_await connect_pair(listener);
        FramedStream server = vorn_common::tcp::make_framed_stream(
            vorn_common::tcp::plain_byte_stream(std::move(peer_socket)), tcp::endpoint());
        // Both ends get the same key with counters at zero, so they start in step.
        client.cipher.emplace(key);
        server.cipher.emplace(key);
        // The empty text counts as well: it is sealed to 16 bytes, so the three frames use
        // counters 1 to 3 on both sides.
        for (std::string_view text : {"one", "", "three"}) {
            EXPECT_TRUE((co_await vorn_common::tcp::tcp_send(client, ByteBuffer(text))).ok());
            EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next(server)), text);
        }
        // A frame sealed under another key fails to open; the stream goes on.
        FrameCipher stranger(std::array<uint8_t, 32>{});
        ByteBuffer foreign = stranger.encrypt_frame(std::span<const uint8_t>());
        // The foreign frame is sealed already. Without a cipher tcp_send only puts the header in
        // front, where the client's own would seal it a second time.
        client.cipher.reset();
        EXPECT_TRUE((co_await vorn_common::tcp::tcp_send(client, std::move(foreign))).ok());
        EXPECT_EQ(error_text(co_await vorn_common::tcp::tcp_next(server)), "decryption error");
        // The refused frame used receive counter 4, so a sender at counter 4 is back in step.
        client.cipher.emplace(key, 4, 0);
        EXPECT_TRUE((co_await vorn_common::tcp::tcp_send(client, ByteBuffer("again"))).ok());
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next(server)), "again");
    }());
}

TEST_F(FramedStreamTest, ASendThatTimesOutKeepsItsBytesForTheNextSend) {
    run_async(io, [&]() -> awaitable<void> {
        auto [stream, peer] = co_await connect_pair(listener);
        stream.send_timeout_ms = 100;
        // The peer reads nothing, so the socket buffers fill and a send runs out of time.
        const std::string big(1 << 20, 'b');
        int sent = 0;
        Error failure;
        // The limit of 256 frames of 1 MiB ends the loop even if no send ever times out; the check
        // after it then fails.
        for (; sent < 256; ++sent) {
            auto status = co_await vorn_common::tcp::tcp_send(stream, ByteBuffer(big));
            if (!status.ok()) {
                failure = status.error();
                break;
            }
        }
        EXPECT_LT(sent, 256);
        EXPECT_EQ(failure.kind, ErrorKind::TimedOut);
        EXPECT_EQ(failure.text, "deadline has elapsed");
        // The peer now reads everything: each frame, the one that timed out included, is whole.
        stream.send_timeout_ms = 0;
        FramedStream reader =
            vorn_common::tcp::make_framed_stream(vorn_common::tcp::plain_byte_stream(std::move(peer)), tcp::endpoint());
        // sent counts the frames that succeeded and is also the index of the one that timed out,
        // so <= reads that frame too. No other send happens before these reads, so its remaining
        // bytes must go out without one.
        for (int i = 0; i <= sent; ++i) {
            EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next_timeout(reader, 10000)).size(), big.size()) << i;
        }
        // A new frame after the late one shows that the timeout left no gap or stray bytes between
        // frames.
        EXPECT_TRUE((co_await vorn_common::tcp::tcp_send(stream, ByteBuffer("last"))).ok());
        EXPECT_EQ(frame_text(co_await vorn_common::tcp::tcp_next_timeout(reader, 10000)), "last");
    }());
}

}  // namespace
