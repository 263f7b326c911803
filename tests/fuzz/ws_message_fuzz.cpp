// The WebSocket message path: server frames read into messages, fed in chunks chosen by the input.
// A message never exceeds the limit, text is valid UTF-8, and nothing comes after the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/websocket/ws_frame.h"

using vorn_common::websocket::WsEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 128;
    vorn_common::websocket::WsReader reader([] { return vorn_common::websocket::MaskKey{1, 2, 3, 4}; });
    vorn_common::bytes_codec::ByteBuffer input;
    std::vector<vorn_common::bytes_codec::ByteBuffer> replies;
    bool ended = false;
    for (size_t at = 1; at < size; at += chunk) {
        input.append(std::span<const uint8_t>(data + at, std::min(chunk, size - at)));
        while (auto event = reader.decode(input, replies)) {
            if (ended) std::abort();
            if (event->payload.size() > vorn_common::websocket::kMaxMessageSize) std::abort();
            if (event->kind == WsEvent::Kind::Text && !vorn_common::json_text::is_valid_utf8(event->payload.view())) {
                std::abort();
            }
            ended = event->kind == WsEvent::Kind::Close || event->kind == WsEvent::Kind::Failure;
        }
    }
    return 0;
}
