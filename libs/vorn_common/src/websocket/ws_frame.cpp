/*
 * Turns payloads into masked client frames and cuts the server's byte stream back into messages.
 * The reader keeps a parsed header until its whole payload has arrived, then hands the frame on,
 * which may answer it, store it as a fragment or finish a message. Control frames may come between
 * fragments, so they leave the message being collected untouched. The close reply, our own close
 * frame and failures share three flags, so that at most one close frame is ever produced and
 * decoding stops after a close or a failure.
 */
#include "libs/vorn_common/src/websocket/ws_frame.h"

#include <algorithm>
#include <cstring>

#include <sodium.h>

#include "libs/vorn_common/src/crypto/sodium.h"

#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::websocket {
namespace {

constexpr size_t kMaxUpfrontReservation = size_t{64} << 10;
constexpr size_t kMinimumRoom = 4096;

void apply_mask(uint8_t* data, size_t size, const MaskKey& mask) {
    uint64_t wide = 0;
    // Repeats the four mask bytes twice, with mask[0] lowest, so that eight payload bytes are
    // masked per step. This matches the order in memory on little-endian machines.
    for (size_t i = 0; i < 8; ++i) wide |= uint64_t{mask[i % 4]} << (8 * i);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, data + i, 8);
        chunk ^= wide;
        std::memcpy(data + i, &chunk, 8);
    }
    // The wide loop stops at a multiple of 8, so i % 4 carries on the mask in the right phase for
    // the last 0 to 7 bytes.
    for (; i < size; ++i) data[i] ^= mask[i % 4];
}

bool is_control(Opcode opcode) { return static_cast<uint8_t>(opcode) >= 8; }

}  // namespace

MaskKey random_mask() {
    crypto::ensure_sodium();
    MaskKey mask;
    randombytes_buf(mask.data(), mask.size());
    return mask;
}

// The largest header is 2 + 8 + 4 = 14 bytes. The length takes its shortest form: 125 fits the
// second byte, while 300 is written as the marker 126 followed by 01 2C. Afterwards `payload`
// holds masked bytes, so it must be sent with this header and not masked again.
ByteBuffer client_frame_header(Opcode opcode, ByteBuffer& payload, const MaskKey& mask) {
    ByteBuffer header = ByteBuffer::with_capacity(14);
    header.push_back(static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode)));
    const uint64_t length = payload.size();
    if (length < 126) {
        header.push_back(static_cast<uint8_t>(0x80 | length));
    } else if (length <= 0xffff) {
        header.push_back(0x80 | 126);
        header.push_back(static_cast<uint8_t>(length >> 8));
        header.push_back(static_cast<uint8_t>(length));
    } else {
        header.push_back(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(length >> shift));
    }
    header.append(std::span<const uint8_t>(mask.data(), mask.size()));
    apply_mask(payload.data(), payload.size(), mask);
    return header;
}

ByteBuffer client_frame(Opcode opcode, ByteBuffer payload, const MaskKey& mask) {
    ByteBuffer frame = client_frame_header(opcode, payload, mask);
    frame.append(payload.span());
    return frame;
}

// Setting finished_ makes every later decode return nothing; failed_ selects status 1002 in
// closing_frame.
std::optional<WsEvent> WsReader::fail(std::string text) {
    finished_ = true;
    failed_ = true;
    return WsEvent{WsEvent::Kind::Failure, {}, std::move(text)};
}

std::optional<ByteBuffer> WsReader::closing_frame() {
    if (close_sent_) return std::nullopt;
    close_sent_ = true;
    const uint16_t status = failed_ ? 1002 : 1000;
    const uint8_t code[2] = {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)};
    return client_frame(Opcode::Close, ByteBuffer(std::span<const uint8_t>(code)), masks_());
}

size_t WsReader::read_hint(const ByteBuffer& input) const {
    // With 10,000 bytes of a 1,000,000-byte frame present, 990,000 are missing but the hint is
    // 10,000, so the offer at most doubles what has already come. The upper bound of at least 8192
    // also keeps the clamp's limits in order.
    if (!header_ || header_->length <= input.size()) return kMinimumRoom;
    const uint64_t missing = header_->length - input.size();
    return static_cast<size_t>(std::clamp<uint64_t>(missing, kMinimumRoom, std::max<size_t>(8192, input.size())));
}

std::optional<WsEvent> WsReader::decode(ByteBuffer& input, std::vector<ByteBuffer>& replies) {
    while (!finished_) {
        if (!header_) {
            if (input.size() < 2) return std::nullopt;
            const uint8_t* bytes = input.data();
            const size_t extended = (bytes[1] & 0x7f) == 126 ? 2 : (bytes[1] & 0x7f) == 127 ? 8 : 0;
            const bool masked = bytes[1] & 0x80;
            const size_t header_size = 2 + extended + (masked ? 4 : 0);
            // Nothing is consumed before the header is complete, so a later call can parse it
            // again from its first byte.
            if (input.size() < header_size) return std::nullopt;
            if (bytes[0] & 0x70) return fail("Reserved bits are non-zero");
            if (masked) return fail("Received a masked frame from the server");
            const uint8_t code = bytes[0] & 0x0f;
            // Refusing 3 to 7 here and 11 to 15 below leaves only named opcodes for the cast and
            // for the switch in on_frame.
            if (code > 2 && code < 8) return fail("Unknown data frame type " + std::to_string(code));
            if (code > 10) return fail("Unknown control frame type " + std::to_string(code));
            Header header{(bytes[0] & 0x80) != 0, static_cast<Opcode>(code), bytes[1] & 0x7fu};
            if (extended > 0) {
                header.length = 0;
                for (size_t i = 0; i < extended; ++i) header.length = (header.length << 8) | bytes[2 + i];
            }
            if (is_control(header.opcode) && (!header.fin || header.length > 125)) {
                return fail(header.fin ? "Control frame too big" : "Fragmented control frame");
            }
            // Checked before any room is reserved and before the length is narrowed to size_t.
            if (header.length > kMaxMessageSize) return fail("Message too long");
            input.consume(header_size);
            // A header alone reserves at most 64 KiB, even when it announces 1 MiB; the rest is
            // left to read_hint as the data comes in.
            const uint64_t missing = header.length > input.size() ? header.length - input.size() : 0;
            input.reserve(static_cast<size_t>(std::min<uint64_t>(missing, kMaxUpfrontReservation)));
            header_ = header;
        }
        if (input.size() < header_->length) return std::nullopt;
        const Header header = *header_;
        // Cleared before the frame is handled, so that the next round or call starts at a new
        // header.
        header_.reset();
        if (auto event = on_frame(header, input.split_front(static_cast<size_t>(header.length)), replies)) {
            return event;
        }
    }
    return std::nullopt;
}

std::optional<WsEvent> WsReader::on_frame(const Header& header, ByteBuffer payload, std::vector<ByteBuffer>& replies) {
    switch (header.opcode) {
        case Opcode::Ping:
            // Nothing follows our close frame.
            if (!close_sent_) replies.push_back(client_frame(Opcode::Pong, std::move(payload), masks_()));
            return std::nullopt;
        case Opcode::Pong:
            return std::nullopt;
        case Opcode::Close: {
            // A close body is either empty or starts with a two-byte status, so a single byte
            // cannot be valid.
            if (payload.size() == 1) return fail("Invalid close frame");
            if (payload.size() > 2 && !json_text::is_valid_utf8(payload.view().substr(2)))
                return fail("Invalid close frame");
            if (!close_sent_) {
                // Only the status is echoed, without the reason text; an empty close gets an empty
                // answer.
                ByteBuffer code(payload.span().first(std::min<size_t>(payload.size(), 2)));
                replies.push_back(client_frame(Opcode::Close, std::move(code), masks_()));
                close_sent_ = true;
            }
            finished_ = true;
            return WsEvent{WsEvent::Kind::Close, {}, {}};
        }
        case Opcode::Text:
        case Opcode::Binary:
            // message_opcode_ is set exactly while a fragmented message is open, and a new data
            // frame may not start inside it.
            if (message_opcode_) return fail("Expected a continuation frame");
            if (!header.fin) {
                message_opcode_ = header.opcode;
                message_ = std::move(payload);
                return std::nullopt;
            }
            break;
        case Opcode::Continuation:
            if (!message_opcode_) return fail("Continuation frame without a message");
            // The limit per frame does not bound the sum of the fragments. Both terms are at most
            // 64 MiB, so the addition cannot overflow.
            if (message_.size() + payload.size() > kMaxMessageSize) return fail("Message too long");
            message_.append(payload.span());
            if (!header.fin) return std::nullopt;
            payload = std::move(message_);
            message_ = ByteBuffer();
            break;
    }
    // Continuation frames carry no type of their own; the first fragment's opcode decides. UTF-8
    // is checked only on the joined text, because a character may be split across fragments.
    const Opcode opcode = header.opcode == Opcode::Continuation ? *message_opcode_ : header.opcode;
    message_opcode_.reset();
    if (opcode == Opcode::Text) {
        if (!json_text::is_valid_utf8(payload.view())) return fail("Invalid UTF-8 in a text message");
        return WsEvent{WsEvent::Kind::Text, std::move(payload), {}};
    }
    return WsEvent{WsEvent::Kind::Binary, std::move(payload), {}};
}

}  // namespace vorn_common::websocket
