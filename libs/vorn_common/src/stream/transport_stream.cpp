/*
 * Sends and receives on either kind of connection by testing for the WebSocket alternative first
 * and otherwise taking the TCP one, so callers need not know which was opened.
 */
#include "libs/vorn_common/src/stream/transport_stream.h"

namespace vorn_common::stream {

asio::awaitable<Status> stream_send(TransportStream& stream, protos::RendezvousMessage message) {
    if (auto* ws = std::get_if<websocket::WsFramedStream>(&stream)) {
        co_return co_await websocket::ws_send_message(*ws, std::move(message));
    }
    co_return co_await tcp::tcp_send_message(std::get<tcp::FramedStream>(stream), std::move(message));
}

asio::awaitable<tcp::Received> stream_next_frame(TransportStream& stream, uint64_t ms) {
    if (auto* ws = std::get_if<websocket::WsFramedStream>(&stream)) {
        co_return co_await websocket::ws_next_timeout(*ws, ms);
    }
    co_return co_await tcp::tcp_next_timeout(std::get<tcp::FramedStream>(stream), ms);
}

}  // namespace vorn_common::stream
