/*
 * Carries codec frames over a byte stream by joining a StreamPump, which moves the bytes, to a
 * CodecSource, which cuts them into frames. Sending seals the frame, puts a length header before
 * it and waits for the pump to write both. Receiving takes the next item from the pump and opens
 * it in the caller's task, not in the reader. A frame that is already queued when a cipher is
 * installed is therefore opened with that cipher.
 */
#include "libs/vorn_common/src/tcp/framed_stream.h"

#include <algorithm>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/protos/rendezvous_codec.h"

namespace vorn_common::tcp {
namespace {

using bytes_codec::BytesCodec;

class CodecSource final : public FrameSource {
  public:
    // The second parameter, for replies to the peer, is unused because this framing never answers
    // by itself.
    std::optional<Incoming> decode(ByteBuffer& input, std::vector<ByteBuffer>&) override {
        auto frame = codec_.decode_frame(input);
        if (!frame) {
            return Incoming::failure(frame.error());
        }
        // No complete frame yet; the pump reads more and asks again.
        if (!*frame) {
            return std::nullopt;
        }
        return Incoming::binary(std::move(**frame));
    }

    // Leftover bytes belong to a frame that never completed, so the end is clean only when none
    // remain.
    Incoming at_end(const ByteBuffer& input) override {
        if (input.empty()) {
            return Incoming::end();
        }
        return Incoming::failure(make_error(ErrorKind::Other, "bytes remaining on stream"));
    }

    // With S for kStreamBufferSize, a frame of 10 S asks for S when S is held, 4 S when 4 S is
    // held, and the missing 2 S when 8 S is held. A length announced by the peer thus cannot claim
    // its full memory up front.
    size_t read_hint(const ByteBuffer& input) const override {
        constexpr size_t kMinimumRoom = kStreamBufferSize / 2;
        const auto pending = codec_.pending_length();
        if (!pending || *pending <= input.size()) {
            return kMinimumRoom;
        }
        // A large frame grows the buffer as its bytes arrive, at most doubling what is held.
        const uint64_t missing = *pending - input.size();
        return static_cast<size_t>(
            std::clamp<uint64_t>(missing, kMinimumRoom, std::max(kStreamBufferSize, input.size())));
    }

  private:
    BytesCodec codec_{bytes_codec::kNetworkFrameLimit};
};

// Counted from the moment of the call, so the limit also covers the wait for older data in the
// pump.
Deadline send_deadline(const FramedStream& stream) {
    if (stream.send_timeout_ms == 0) {
        return std::nullopt;
    }
    return after_ms(stream.send_timeout_ms);
}

Received open(FramedStream& stream, std::optional<Incoming> item) {
    // A timeout and the end of the stream look the same to the caller from here on.
    if (!item || item->kind == Incoming::Kind::End) {
        return std::monostate();
    }
    if (item->kind == Incoming::Kind::Error) {
        return item->error;
    }
    if (stream.cipher) {
        if (Status opened = stream.cipher->decrypt_frame(item->bytes); !opened) {
            return opened.error();
        }
    }
    return std::move(item->bytes);
}

}  // namespace

FramedStream make_framed_stream(std::unique_ptr<ByteStream> stream, asio::ip::tcp::endpoint local_addr,
                                ByteBuffer already_read) {
    FramedStream framed;
    framed.pump =
        PumpHandle(StreamPump::start(std::move(stream), std::make_unique<CodecSource>(), std::move(already_read)));
    framed.local_addr = local_addr;
    return framed;
}

asio::awaitable<Status> tcp_send(FramedStream& stream, ByteBuffer frame) {
    if (stream.cipher) {
        frame = stream.cipher->encrypt_frame(frame.span());
    }
    // Built after sealing because it must announce the sealed length: with a cipher, 100 bytes are
    // announced as 116.
    auto header = bytes_codec::frame_header(frame.size());
    if (!header) {
        co_return header.error();
    }
    // Header and body stay separate chunks, which the pump can gather into one write without
    // copying the body.
    std::vector<ByteBuffer> chunks;
    chunks.emplace_back(std::span<const uint8_t>(header->bytes, header->size));
    chunks.push_back(std::move(frame));
    co_return co_await stream.pump->send(std::move(chunks), send_deadline(stream));
}

asio::awaitable<Status> tcp_send_message(FramedStream& stream, protos::RendezvousMessage message) {
    auto bytes = protos::write_rendezvous_message(message);
    if (!bytes) {
        co_return bytes.error();
    }
    co_return co_await tcp_send(stream, ByteBuffer(std::string_view(*bytes)));
}

asio::awaitable<Received> tcp_next(FramedStream& stream) {
    co_return open(stream, co_await stream.pump->next(std::nullopt));
}

asio::awaitable<Received> tcp_next_timeout(FramedStream& stream, uint64_t ms) {
    co_return open(stream, co_await stream.pump->next(after_ms(ms)));
}

}  // namespace vorn_common::tcp
