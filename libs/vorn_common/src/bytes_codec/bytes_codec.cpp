#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"

#include <algorithm>

namespace vorn_common::bytes_codec {

Result<FrameHeader> frame_header(uint64_t length) {
    if (length > kMaxFramePayload) {
        return make_error(ErrorKind::InvalidInput, "Overflow");
    }
    uint8_t size = 4;
    if (length < (uint64_t{1} << 6)) {
        size = 1;
    } else if (length < (uint64_t{1} << 14)) {
        size = 2;
    } else if (length < (uint64_t{1} << 22)) {
        size = 3;
    }
    const uint64_t value = (length << 2) | (size - 1);
    FrameHeader header{{}, size};
    for (uint8_t i = 0; i < size; ++i) {
        header.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return header;
}

Result<std::optional<ByteBuffer>> BytesCodec::decode_frame(ByteBuffer& input) {
    if (mode_ == Mode::Unframed) {
        if (input.empty()) {
            return std::optional<ByteBuffer>();
        }
        return std::optional<ByteBuffer>(input.split_front(input.size()));
    }
    if (!pending_length_) {
        if (input.empty()) {
            return std::optional<ByteBuffer>();
        }
        const size_t header_size = (input.data()[0] & 3u) + 1;
        if (input.size() < header_size) {
            return std::optional<ByteBuffer>();
        }
        uint64_t value = 0;
        for (size_t i = 0; i < header_size; ++i) {
            value |= uint64_t{input.data()[i]} << (8 * i);
        }
        const uint64_t length = value >> 2;
        if (length > length_limit_) {
            return make_error(ErrorKind::InvalidData, "Too big packet");
        }
        input.consume(header_size);
        const uint64_t missing = length > input.size() ? length - input.size() : 0;
        input.reserve(static_cast<size_t>(std::min<uint64_t>(missing, kMaxUpfrontReservation)));
        pending_length_ = length;
    }
    const uint64_t length = *pending_length_;
    if (input.size() < length) {
        return std::optional<ByteBuffer>();
    }
    pending_length_.reset();
    return std::optional<ByteBuffer>(input.split_front(static_cast<size_t>(length)));
}

Status BytesCodec::encode_frame(std::span<const uint8_t> payload, ByteBuffer& output) const {
    if (mode_ == Mode::Unframed) {
        output.append(payload);
        return {};
    }
    auto header = frame_header(payload.size());
    if (!header) {
        return header.error();
    }
    output.reserve(header->size + payload.size());
    output.append(std::span<const uint8_t>(header->bytes, header->size));
    output.append(payload);
    return {};
}

}  // namespace vorn_common::bytes_codec
