#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/protos/rendezvous.pb.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/frame_cipher.h"
#include "libs/vorn_common/src/tcp/stream_pump.h"
#include "libs/vorn_common/src/tcp/tls_client.h"

namespace vorn_common::websocket {

// A WebSocket connection carrying one frame per binary message, sealed when a cipher is installed.
// Text messages are returned as they came, never opened. Dropping the stream sends a close frame
// behind anything still queued and closes the socket once it is written, or after
// `send_timeout_ms` at the latest (at once when that is 0 and the frame cannot go out at once);
// the drop itself never waits. It wipes its cipher's key. One task uses a stream at a time, on the
// executor of its socket, which must keep running for a close still under way.
struct WsFramedStream {
    WsFramedStream() = default;
    WsFramedStream(WsFramedStream&& other) noexcept;
    // Drops the connection held before, as the destructor does.
    WsFramedStream& operator=(WsFramedStream&& other) noexcept;
    ~WsFramedStream();

    tcp::PumpHandle pump;
    std::optional<tcp::FrameCipher> cipher;
    asio::ip::tcp::endpoint peer_addr;
    // Upper bound of one send in milliseconds; 0 means none. ws_connect sets its own time-out.
    uint64_t send_timeout_ms = 0;
};

// Opens `url` ("ws://" or "wss://"): resolves the host, connects directly (never through a proxy,
// Nagle's algorithm left on), runs TLS for "wss" (chain and host name verified against `trust`)
// and the opening handshake, all within `ms` milliseconds (0 leaves no time at all). A URL that
// does not parse, or has no host, fails before anything is attempted.
// (Coroutines here take no default arguments: GCC 12 copies such arguments into the frame byte by
// byte, so the overload without `trust` is a plain function.)
asio::awaitable<Result<WsFramedStream>> ws_connect(std::string url, uint64_t ms, tcp::TlsTrust trust);
asio::awaitable<Result<WsFramedStream>> ws_connect(std::string url, uint64_t ms);

// Sends one frame as one binary message (sealed first when a cipher is installed).
asio::awaitable<Status> ws_send(WsFramedStream& stream, bytes_codec::ByteBuffer frame);
// Sends the bytes as one binary message as they are, waiting until they are written.
asio::awaitable<Status> ws_send_bytes(WsFramedStream& stream, bytes_codec::ByteBuffer bytes);
// Encodes the message and sends it; an encoding failure sends nothing.
asio::awaitable<Status> ws_send_message(WsFramedStream& stream, protos::RendezvousMessage message);
// The next data message: a frame, an error, or nothing at the end of the stream (the server's
// close, or the connection ended without one). A protocol or connection failure is logged once and
// given as "WebSocket protocol error: ..."; after it, and after the end, every receive gives
// nothing at once.
asio::awaitable<tcp::Received> ws_next(WsFramedStream& stream);
// ws_next bounded by `ms` milliseconds: nothing when the time runs out; the stream stays usable.
asio::awaitable<tcp::Received> ws_next_timeout(WsFramedStream& stream, uint64_t ms);

}  // namespace vorn_common::websocket
