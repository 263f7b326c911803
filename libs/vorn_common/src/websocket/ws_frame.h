#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"

// The frame layer of an RFC 6455 client: writing masked client frames, and reading the server's
// frames into messages, answering pings and the server's close.
namespace vorn_common::websocket {

using bytes_codec::ByteBuffer;

enum class Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// Frames and messages longer than this are refused.
inline constexpr uint64_t kMaxMessageSize = uint64_t{64} << 20;

using MaskKey = std::array<uint8_t, 4>;
// Four bytes from the process's cryptographically secure generator.
MaskKey random_mask();

// The header of one final client frame carrying `payload`, which is masked in place with `mask`.
ByteBuffer client_frame_header(Opcode opcode, ByteBuffer& payload, const MaskKey& mask);
// Header and masked payload of one final client frame, as one buffer.
ByteBuffer client_frame(Opcode opcode, ByteBuffer payload, const MaskKey& mask);

// What the reader gives: a complete data message, the server's close, or a protocol failure
// (after which it gives nothing more).
struct WsEvent {
    enum class Kind { Binary, Text, Close, Failure };
    Kind kind;
    ByteBuffer payload;
    std::string failure;
};

class WsReader {
  public:
    explicit WsReader(std::function<MaskKey()> masks = random_mask) : masks_(std::move(masks)) {}

    // The next event decoded from the front of `input`, or nothing until more bytes arrive. Pongs
    // and the close reply go to `replies`; pongs and pings never surface.
    std::optional<WsEvent> decode(ByteBuffer& input, std::vector<ByteBuffer>& replies);
    // The room to offer the next read: a large frame grows the buffer as its bytes arrive.
    size_t read_hint(const ByteBuffer& input) const;
    // True once the server's close or a failure was read.
    bool finished() const { return finished_; }
    // Our own close frame, to send before the connection is dropped: status 1000, or 1002 (protocol
    // error) after a failure. Given once, and never after the server's close, which was answered
    // already; once it is given, a close from the server is its answer and is not answered again.
    std::optional<ByteBuffer> closing_frame();

  private:
    struct Header {
        bool fin;
        Opcode opcode;
        uint64_t length;
    };
    std::optional<WsEvent> fail(std::string text);
    std::optional<WsEvent> on_frame(const Header& header, ByteBuffer payload, std::vector<ByteBuffer>& replies);

    std::function<MaskKey()> masks_;
    std::optional<Header> header_;
    std::optional<Opcode> message_opcode_;
    ByteBuffer message_;
    bool finished_ = false;
    bool failed_ = false;
    bool close_sent_ = false;  // ours, or our answer to the server's
};

}  // namespace vorn_common::websocket
