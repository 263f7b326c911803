#pragma once

#include <cstdint>
#include <variant>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/protos/rendezvous.pb.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/framed_stream.h"
#include "libs/vorn_common/src/websocket/ws_framed_stream.h"

namespace vorn_common::stream {

// A connected stream to a server: a WebSocket stream (one frame per binary message) or a TCP
// framed stream (frames of the frame codec). Releasing it closes its socket.
using TransportStream = std::variant<websocket::WsFramedStream, tcp::FramedStream>;

// Encodes `message` and sends it as one frame; an encoding failure sends nothing.
asio::awaitable<Status> stream_send(TransportStream& stream, protos::RendezvousMessage message);
// The next frame within `ms` milliseconds: a frame, an error, or nothing (end of stream, or time
// out, which leaves the stream open).
asio::awaitable<tcp::Received> stream_next_frame(TransportStream& stream, uint64_t ms);

}  // namespace vorn_common::stream
