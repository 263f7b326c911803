/*
 * Reads and decodes frames until one holds a message other than kPayload25, giving up after the
 * second frame; the failures it meets come back as the same empty result.
 */
#include "src/common/stream_next_timeout.h"

#include "libs/vorn_common/src/protos/rendezvous_codec.h"

namespace quillmar::common {

using vorn_common::protos::RendezvousMessage;

asio::awaitable<std::optional<RendezvousMessage>> stream_next_timeout(vorn_common::stream::TransportStream& stream,
                                                                      std::optional<uint64_t> timeout_ms) {
    const uint64_t ms = timeout_ms.value_or(kDefaultFrameTimeoutMs);
    for (int frame = 0; frame < 2; ++frame) {
        // The limit starts anew for the second frame, so with 18000 ms a call can take about 36000
        // ms in all.
        auto received = co_await vorn_common::stream::stream_next_frame(stream, ms);
        auto* bytes = std::get_if<vorn_common::bytes_codec::ByteBuffer>(&received);
        if (bytes == nullptr) {
            co_return std::nullopt;
        }
        auto message = vorn_common::protos::parse_rendezvous_message(bytes->span());
        if (!message) {
            co_return std::nullopt;
        }
        if (message->payload_case() != RendezvousMessage::kPayload25) {
            co_return std::move(*message);
        }
    }
    co_return std::nullopt;
}

}  // namespace quillmar::common
