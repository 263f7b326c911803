#pragma once

#include <cstdint>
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
    std::optional<uint64_t> pending_length_;
    uint64_t length_limit_;
    Mode mode_;
};

}  // namespace vorn_common::bytes_codec
