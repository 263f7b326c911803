#pragma once

#include <cstdint>
#include <optional>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/protos/rendezvous.pb.h"
#include "libs/vorn_common/src/stream/transport_stream.h"

namespace quillmar::common {

// Without a time-out each frame may take this long.
inline constexpr uint64_t kDefaultFrameTimeoutMs = 18000;

// The next rendezvous message, reading at most two frames, each within `timeout_ms` (18000 ms
// when none is given). A `payload_25` message is passed over once; nothing comes back for a time
// out, the end of the stream, a receive error, a frame that does not decode, or a second
// `payload_25`.
asio::awaitable<std::optional<vorn_common::protos::RendezvousMessage>> stream_next_timeout(
    vorn_common::stream::TransportStream& stream, std::optional<uint64_t> timeout_ms);

}  // namespace quillmar::common
