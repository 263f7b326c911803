#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/protos/rendezvous.pb.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/byte_stream.h"
#include "libs/vorn_common/src/tcp/frame_cipher.h"
#include "libs/vorn_common/src/tcp/stream_pump.h"

namespace vorn_common::tcp {

// A connected TCP stream (plain, or TLS to an HTTPS proxy) that carries frames of the frame codec,
// sealed when a cipher is installed. Frames announced longer than 64 MiB are refused with
// "Too big packet". Dropping the stream closes its socket and wipes its cipher's key. One task uses
// a stream at a time, on the executor of its socket.
struct FramedStream {
    PumpHandle pump;
    std::optional<FrameCipher> cipher;
    asio::ip::tcp::endpoint local_addr;
    // Upper bound of one send in milliseconds; 0 means none.
    uint64_t send_timeout_ms = 0;
};

// Wraps a connected byte stream. `already_read` holds bytes that arrived after a proxy's reply
// and belong to the first frames.
FramedStream make_framed_stream(std::unique_ptr<ByteStream> stream, asio::ip::tcp::endpoint local_addr,
                                ByteBuffer already_read = {});

// Sends one frame (sealed first when a cipher is installed).
asio::awaitable<Status> tcp_send(FramedStream& stream, ByteBuffer frame);
// Encodes the message and sends it; an encoding failure sends nothing.
asio::awaitable<Status> tcp_send_message(FramedStream& stream, protos::RendezvousMessage message);
// The next frame (opened when a cipher is installed), an error, or nothing at the end of the stream.
// After an error every later receive gives nothing. A frame that fails to open is an error
// ("decryption error") that leaves the stream usable.
asio::awaitable<Received> tcp_next(FramedStream& stream);
// tcp_next bounded by `ms` milliseconds: nothing when the time runs out, and the stream stays usable
// with nothing lost.
asio::awaitable<Received> tcp_next_timeout(FramedStream& stream, uint64_t ms);

}  // namespace vorn_common::tcp
