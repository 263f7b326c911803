/*
 * Handles what decode_frame does not finish inline: once a frame's header is consumed, its length
 * waits in pending_length_ across calls until the payload has arrived.
 */
#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"

namespace vorn_common::bytes_codec {

namespace detail {

Error overflow_error() { return make_error(ErrorKind::InvalidInput, "Overflow"); }
Error too_big_error() { return make_error(ErrorKind::InvalidData, "Too big packet"); }

}  // namespace detail

Result<FrameHeader> frame_header(uint64_t length) {
    // header_for does not check its range: 2^30 - 1 shifted left by two still fits 32 bits, 2^30
    // would not.
    if (length > kMaxFramePayload) {
        return detail::overflow_error();
    }
    return detail::header_for(length);
}

Result<std::optional<ByteBuffer>> BytesCodec::decode_other(ByteBuffer& input) {
    if (mode_ == Mode::Unframed) {
        if (input.empty()) {
            return std::optional<ByteBuffer>();
        }
        return std::optional<ByteBuffer>(input.split_front(input.size()));
    }
    if (!pending_length_) {
        const auto header = read_header(input);
        if (!header) {
            return std::optional<ByteBuffer>();
        }
        // Refused before the header is consumed, so a repeated call on the same buffer fails
        // again.
        if (header->length > length_limit_) {
            return detail::too_big_error();
        }
        // A complete frame was split off by decode_frame: this one is still arriving.
        input.consume(header->size);
        // decode_frame found the payload incomplete, so this cannot wrap: length 100 with 30 bytes
        // left after the header gives 70.
        input.reserve(static_cast<size_t>(std::min<uint64_t>(header->length - input.size(), kMaxUpfrontReservation)));
        pending_length_ = header->length;
        return std::optional<ByteBuffer>();
    }
    const uint64_t length = *pending_length_;
    if (input.size() < length) {
        return std::optional<ByteBuffer>();
    }
    pending_length_.reset();
    return std::optional<ByteBuffer>(input.split_front(static_cast<size_t>(length)));
}

}  // namespace vorn_common::bytes_codec
