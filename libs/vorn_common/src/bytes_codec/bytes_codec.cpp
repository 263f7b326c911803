#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorn_common::bytes_codec {

namespace {

Error overflow() { return make_error(ErrorKind::InvalidInput, "Overflow"); }

// The shortest header for `length` (at most kMaxFramePayload).
FrameHeader header_for(uint64_t length) {
    const uint8_t size = length < (uint64_t{1} << 6)    ? 1
                         : length < (uint64_t{1} << 14) ? 2
                         : length < (uint64_t{1} << 22) ? 3
                                                        : 4;
    const auto value = static_cast<uint32_t>((length << 2) | (size - 1u));
    return FrameHeader{{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)},
                       size};
}

}  // namespace

Result<FrameHeader> frame_header(uint64_t length) {
    if (length > kMaxFramePayload) {
        return overflow();
    }
    return header_for(length);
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
        if (std::endian::native == std::endian::little && input.size() >= 4) {
            // One load for every header size; the bytes past the header are masked off.
            uint32_t word;
            std::memcpy(&word, input.data(), sizeof word);
            value = word & (0xffffffffu >> (8 * (4 - header_size)));
        } else {
            for (size_t i = 0; i < header_size; ++i) {
                value |= uint64_t{input.data()[i]} << (8 * i);
            }
        }
        const uint64_t length = value >> 2;
        if (length > length_limit_) {
            return make_error(ErrorKind::InvalidData, "Too big packet");
        }
        if (input.size() - header_size >= length) {
            // The whole frame is here: it leaves with its header in one step.
            return std::optional<ByteBuffer>(input.split_front(static_cast<size_t>(length), header_size));
        }
        input.consume(header_size);
        input.reserve(static_cast<size_t>(std::min<uint64_t>(length - input.size(), kMaxUpfrontReservation)));
        pending_length_ = length;
        return std::optional<ByteBuffer>();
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
    const size_t n = payload.size();
    if (n > kMaxFramePayload) {
        return overflow();
    }
    const FrameHeader header = header_for(n);
    // One reservation for header and payload, then both written in place. The header goes out
    // as one 4-byte store; the payload then overwrites what is not the header's.
    uint8_t* at = output.prepare(std::max<size_t>(sizeof header.bytes, header.size + n)).data();
    std::memcpy(at, header.bytes, sizeof header.bytes);
    if (n > 0) {
        std::memcpy(at + header.size, payload.data(), n);
    }
    output.commit(header.size + n);
    return {};
}

}  // namespace vorn_common::bytes_codec
