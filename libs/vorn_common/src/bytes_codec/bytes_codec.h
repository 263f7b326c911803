#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/result.h"

namespace vorn_common::bytes_codec {

// The largest payload a header can announce: 2^30 - 1 bytes.
inline constexpr uint64_t kMaxFramePayload = (uint64_t{1} << 30) - 1;
// A codec with this limit refuses no header.
inline constexpr uint64_t kNoLengthLimit = UINT64_MAX;
// Network streams refuse frames announced longer than this, so a peer cannot make us hold more.
inline constexpr uint64_t kNetworkFrameLimit = uint64_t{64} << 20;
// After a header, at most this much room is reserved up front; the rest grows as bytes arrive.
inline constexpr size_t kMaxUpfrontReservation = size_t{64} << 10;

// The header of one frame: an unsigned little-endian integer H of 1 to 4 bytes whose low two bits
// are the header size minus 1 and whose other bits are the payload length.
struct FrameHeader {
    uint8_t bytes[4];
    uint8_t size;
};

// The shortest header for a payload of `length` bytes; "Overflow" (invalid input) past 2^30 - 1.
Result<FrameHeader> frame_header(uint64_t length);

namespace detail {

// The shortest header for `length` (at most kMaxFramePayload).
inline FrameHeader header_for(uint64_t length) {
    const uint8_t size = length < (uint64_t{1} << 6)    ? 1
                         : length < (uint64_t{1} << 14) ? 2
                         : length < (uint64_t{1} << 22) ? 3
                                                        : 4;
    const auto value = static_cast<uint32_t>((length << 2) | (size - 1u));
    return FrameHeader{{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)},
                       size};
}

// The errors, built out of line so that the paths that succeed stay small.
Error overflow_error();
Error too_big_error();

}  // namespace detail

// Cuts a byte stream into length-prefixed frames and writes frames onto one. It does no I/O: the
// owner reads into the input buffer and calls `decode_frame` until it yields nothing, and writes
// the output buffer after `encode_frame`. One codec belongs to one stream.
class BytesCodec {
  public:
    enum class Mode { Framed, Unframed };

    explicit BytesCodec(uint64_t length_limit = kNoLengthLimit, Mode mode = Mode::Framed)
        : length_limit_(length_limit), mode_(mode) {}

    // One complete frame split off the front of `input`, or nothing yet. A header announcing more
    // than the length limit gives "Too big packet" (invalid data) and stays in the buffer.
    // Unframed: everything buffered is one frame.
    Result<std::optional<ByteBuffer>> decode_frame(ByteBuffer& input);
    // Appends the header and the payload to `output`; "Overflow" (invalid input) leaves it as it was.
    // Unframed: appends the payload alone.
    Status encode_frame(std::span<const uint8_t> payload, ByteBuffer& output) const;

    // The length of the frame whose header was consumed and whose payload is still incomplete.
    std::optional<uint64_t> pending_length() const { return pending_length_; }
    uint64_t length_limit() const { return length_limit_; }

  private:
    struct Header {
        size_t size;
        uint64_t length;  // of the payload
    };
    // The header at the front of `input`, once all its bytes are there.
    static std::optional<Header> read_header(const ByteBuffer& input);
    // Every case but a complete frame in framed mode with no header pending.
    Result<std::optional<ByteBuffer>> decode_other(ByteBuffer& input);

    std::optional<uint64_t> pending_length_;
    uint64_t length_limit_;
    Mode mode_;
};

// Both run once per frame, so they are defined here, where callers can inline them. The encoder is
// always inlined: as a call of its own it saved and restored six registers around a few stores.

inline std::optional<BytesCodec::Header> BytesCodec::read_header(const ByteBuffer& input) {
    if (input.empty()) {
        return std::nullopt;
    }
    const size_t size = (input.data()[0] & 3u) + 1;
    if (input.size() < size) {
        return std::nullopt;
    }
    // Byte by byte, reading nothing past the header: a wider load over bytes that were just
    // written by separate stores (header, then payload) would wait for them to reach memory.
    const uint8_t* at = input.data();
    uint64_t value = at[0];
    if (size > 1) value |= uint64_t{at[1]} << 8;
    if (size > 2) value |= uint64_t{at[2]} << 16;
    if (size > 3) value |= uint64_t{at[3]} << 24;
    return Header{size, value >> 2};
}

inline Result<std::optional<ByteBuffer>> BytesCodec::decode_frame(ByteBuffer& input) {
    if (mode_ == Mode::Framed && !pending_length_) {
        const auto header = read_header(input);
        if (header && header->length <= length_limit_ && input.size() - header->size >= header->length) {
            // The whole frame is here: it leaves with its header in one step.
            return std::optional<ByteBuffer>(input.split_front(static_cast<size_t>(header->length), header->size));
        }
    }
    return decode_other(input);
}

[[gnu::always_inline]] inline Status BytesCodec::encode_frame(std::span<const uint8_t> payload,
                                                              ByteBuffer& output) const {
    if (mode_ == Mode::Unframed) {
        output.append(payload);
        return {};
    }
    const size_t n = payload.size();
    if (n > kMaxFramePayload) {
        return detail::overflow_error();
    }
    const FrameHeader header = detail::header_for(n);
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
