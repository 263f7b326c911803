/*
 * Opens a WebSocket connection and carries frames over it through a stream pump. Connecting
 * resolves, connects, runs TLS if needed and exchanges the upgrade request and answer, racing all
 * of it against one timer; bytes that follow the answer head go to the pump as its first input.
 * From then on the pump asks a source object to decode input, and receiving turns the decoded
 * items into frames, errors or the end. Sending seals first, masks second and queues last.
 * Dropping a stream detaches its pump, which finishes the close on its own.
 */
#include "libs/vorn_common/src/websocket/ws_framed_stream.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/protos/rendezvous_codec.h"
#include "libs/vorn_common/src/tcp/io_error.h"
#include "libs/vorn_common/src/tcp/tcp_connect.h"
#include "libs/vorn_common/src/websocket/ws_frame.h"
#include "libs/vorn_common/src/websocket/ws_handshake.h"

namespace vorn_common::websocket {
namespace {

using Socket = asio::ip::tcp::socket;
using Resolver = asio::ip::tcp::resolver;
using bytes_codec::ByteBuffer;
using namespace asio::experimental::awaitable_operators;
// Errors come back as values beside the results, so the awaits that use this token do not throw on
// a failed operation.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr const char* kTarget = "vorn_common::websocket";
// The server's answer head may not be longer than this.
constexpr size_t kMaxResponseHead = 16 * 1024;

Error client_error(std::string text) { return make_error(ErrorKind::Other, std::move(text)); }

// Adapts WsReader to the pump. The reader knows about closes and failures it has decoded; ended_
// adds the case where the connection itself ended, which the reader cannot see.
class WsSource final : public tcp::FrameSource {
  public:
    std::optional<tcp::Incoming> decode(ByteBuffer& input, std::vector<ByteBuffer>& replies) override {
        auto event = reader_.decode(input, replies);
        if (!event) {
            return std::nullopt;
        }
        switch (event->kind) {
            case WsEvent::Kind::Binary:
                return tcp::Incoming::binary(std::move(event->payload));
            case WsEvent::Kind::Text:
                return tcp::Incoming::text(std::move(event->payload));
            case WsEvent::Kind::Close:
                return tcp::Incoming::end();
            case WsEvent::Kind::Failure:
                break;
        }
        return tcp::Incoming::failure(client_error(event->failure));
    }

    // The server ended the connection without a close frame, or with half a frame: the end of the
    // stream like a close, not a protocol error.
    tcp::Incoming at_end(const ByteBuffer&) override {
        ended_ = true;
        return tcp::Incoming::end();
    }

    size_t read_hint(const ByteBuffer& input) const override { return reader_.read_hint(input); }

    // True after a close, a failure or a bare end of the connection; ws_send_bytes refuses to send
    // from then on.
    bool closed() const { return ended_ || reader_.finished(); }
    // Our close frame for the drop of the stream; none once the connection has ended.
    std::optional<ByteBuffer> closing_frame() { return ended_ ? std::nullopt : reader_.closing_frame(); }

  private:
    WsReader reader_;
    bool ended_ = false;
};

// The cast is unchecked. It holds because ws_connect starts its pump with a WsSource, and a pump
// with another kind of source must not be put into a WsFramedStream.
WsSource& source_of(tcp::StreamPump& pump) { return static_cast<WsSource&>(pump.source()); }
WsSource& source_of(WsFramedStream& stream) { return source_of(*stream.pump); }

// Sends our close frame (RFC 6455, 5.5.1) and then closes the socket, in the background: the caller
// goes on at once, and the socket is closed no later than `send_timeout_ms` from now, or at once
// when that is 0 and the frame cannot go out immediately.
void drop_connection(tcp::PumpHandle& handle, uint64_t send_timeout_ms) {
    std::shared_ptr<tcp::StreamPump> pump = handle.release();
    // Without a pump there is no connection to close, as for a stream that never connected.
    if (!pump) {
        return;
    }
    std::optional<ByteBuffer> close = source_of(*pump).closing_frame();
    // No frame is due when the server's close was answered, ours was already given or the
    // connection ended, so the pump is shut down directly.
    if (!close) {
        pump->shutdown();
        return;
    }
    std::vector<ByteBuffer> last;
    last.push_back(std::move(*close));
    pump->close_after(std::move(last), send_timeout_ms == 0 ? tcp::Clock::now() : tcp::after_ms(send_timeout_ms));
}

// A connected socket and what the server sent after its answer head.
struct Opened {
    std::unique_ptr<tcp::ByteStream> stream;
    ByteBuffer already_read;
};

// Tries the resolved addresses one after another, each with a fresh socket, and returns the first
// that connects. If all fail, the error of the last attempt is reported.
asio::awaitable<Result<Socket>> connect_direct(const WsTarget& target) {
    auto executor = co_await asio::this_coro::executor;
    Resolver resolver(executor);
    auto [resolve_error, results] = co_await resolver.async_resolve(target.host, std::to_string(target.port), kAsTuple);
    if (resolve_error) {
        co_return client_error(resolve_error.message());
    }
    // Stands as the error if the resolver succeeds with an empty list.
    asio::error_code last = asio::error::host_not_found;
    for (const auto& entry : results) {
        Socket socket(executor);
        auto [ec] = co_await socket.async_connect(entry.endpoint(), kAsTuple);
        if (!ec) {
            co_return std::move(socket);
        }
        last = ec;
    }
    co_return client_error(last.message());
}

// The caller keeps `target` and `trust` alive until this completes.
asio::awaitable<Result<Opened>> open_connection(const WsTarget& target, const tcp::TlsTrust& trust) {
    // An unsupported scheme fails here, before any name is resolved.
    if (Status scheme = check_ws_scheme(target); !scheme) {
        co_return scheme.error();
    }
    auto socket = co_await connect_direct(target);
    if (!socket) {
        co_return socket.error();
    }
    std::unique_ptr<tcp::ByteStream> stream;
    if (target.scheme == "wss") {
        auto context = tcp::tls_client_context(trust);
        if (!context) {
            co_return context.error();
        }
        auto tls = co_await tcp::tls_handshake(std::move(*socket), target.host, *context);
        if (!tls) {
            co_return tls.error();
        }
        stream = tcp::tls_byte_stream(std::move(*tls), std::move(*context));
    } else {
        stream = tcp::plain_byte_stream(std::move(*socket));
    }
    // Kept until the answer arrives, because check_ws_response derives the expected accept value
    // from the same key.
    const std::string key = new_ws_key();
    const std::string request = ws_request(target, key);
    // One write may take only part of the request, so the loop sends the remainder until nothing
    // is left. `piece` must outlive the await, since the span only points at it.
    for (size_t sent = 0; sent < request.size();) {
        const asio::const_buffer piece(request.data() + sent, request.size() - sent);
        auto [ec, n] = co_await stream->write_some(std::span<const asio::const_buffer>(&piece, 1));
        if (ec) {
            co_return client_error(ec.message());
        }
        sent += n;
    }
    ByteBuffer received;
    for (;;) {
        const size_t end = received.view().find("\r\n\r\n");
        if (end != std::string_view::npos) {
            // The head is passed with its closing blank line, hence the 4 extra bytes. The server
            // may send frames right behind it; what is left in `received` is the start of the
            // frame stream and must not be lost.
            if (Status accepted = check_ws_response(received.view().substr(0, end + 4), key); !accepted) {
                co_return accepted.error();
            }
            received.consume(end + 4);
            co_return Opened{std::move(stream), std::move(received)};
        }
        if (received.size() > kMaxResponseHead) {
            co_return client_error("WebSocket handshake failed: the answer head is too long");
        }
        auto room = received.prepare(4096);
        auto [ec, n] = co_await stream->read_some(asio::buffer(room.data(), room.size()));
        received.commit(n);
        // Bytes that arrive together with an error are still searched for the end of the head; the
        // error counts only once a read brings nothing.
        if (ec && n == 0) {
            co_return client_error(
                ec == asio::error::eof ? "WebSocket handshake failed: the server closed the connection" : ec.message());
        }
    }
}

// An expired deadline and the end of the stream both come out as nothing, so a caller of
// ws_next_timeout cannot tell them apart from the result alone.
tcp::Received to_received(WsFramedStream& stream, std::optional<tcp::Incoming> item) {
    if (!item || item->kind == tcp::Incoming::Kind::End) {
        return std::monostate();
    }
    switch (item->kind) {
        case tcp::Incoming::Kind::Error:
            VORN_ERROR(kTarget, "{}", item->error.text);
            return make_error(ErrorKind::Other, "WebSocket protocol error: " + item->error.text);
        case tcp::Incoming::Kind::Binary:
            if (stream.cipher) {
                // Opens the frame in place; a frame that fails to open is returned as an error
                // instead of its bytes.
                if (Status opened = stream.cipher->decrypt_frame(item->bytes); !opened) {
                    return opened.error();
                }
            }
            return std::move(item->bytes);
        default:
            return std::move(item->bytes);
    }
}

}  // namespace

WsFramedStream::WsFramedStream(WsFramedStream&& other) noexcept = default;

WsFramedStream& WsFramedStream::operator=(WsFramedStream&& other) noexcept {
    // Self-assignment would otherwise drop the very connection that is to be kept.
    if (this != &other) {
        // Must run before send_timeout_ms is overwritten: the old connection closes under its own
        // time limit.
        drop_connection(pump, send_timeout_ms);
        pump = std::move(other.pump);
        cipher = std::move(other.cipher);
        peer_addr = other.peer_addr;
        send_timeout_ms = other.send_timeout_ms;
    }
    return *this;
}

WsFramedStream::~WsFramedStream() { drop_connection(pump, send_timeout_ms); }

asio::awaitable<Result<WsFramedStream>> ws_connect(std::string url, uint64_t ms, tcp::TlsTrust trust) {
    auto target = ws_target(url);
    if (!target) {
        co_return target.error();
    }
    // Comes after the parse, so a bad URL is reported as such even with no time allowed.
    if (ms == 0) {
        co_return tcp::timeout_error();
    }
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, tcp::after_ms(ms));
    auto opening = open_connection(*target, trust);
    auto expiry = timer.async_wait(kAsTuple);
    // Whichever finishes first cancels the other. Index 0 means that opening ended in time, with
    // success or an error; otherwise the timer won. `target` and `trust` live in this coroutine's
    // frame, so the references held by open_connection stay valid.
    auto outcome = co_await (std::move(opening) || std::move(expiry));
    if (outcome.index() != 0) {
        co_return tcp::timeout_error();
    }
    auto opened = std::move(std::get<0>(outcome));
    if (!opened) {
        co_return opened.error();
    }
    asio::error_code ec;
    // Asked before the stream moves into the pump. It can fail if the peer has already gone, and
    // then no stream is made.
    const asio::ip::tcp::endpoint peer = opened->stream->socket().remote_endpoint(ec);
    if (ec) {
        co_return tcp::io_error(ec);
    }
    WsFramedStream stream;
    stream.pump = tcp::PumpHandle(tcp::StreamPump::start(std::move(opened->stream), std::make_unique<WsSource>(),
                                                         std::move(opened->already_read)));
    stream.peer_addr = peer;
    stream.send_timeout_ms = ms;
    co_return stream;
}

asio::awaitable<Result<WsFramedStream>> ws_connect(std::string url, uint64_t ms) {
    return ws_connect(std::move(url), ms, tcp::TlsTrust::system());
}

asio::awaitable<Status> ws_send_bytes(WsFramedStream& stream, ByteBuffer bytes) {
    // Needs a stream that holds a pump, such as one from ws_connect, because the pump is
    // dereferenced here.
    if (source_of(stream).closed()) {
        co_return client_error("Trying to work with closed connection");
    }
    // A default deadline sets no limit, whereas one built from 0 ms would expire at once.
    const tcp::Deadline deadline =
        stream.send_timeout_ms == 0 ? tcp::Deadline() : tcp::Deadline(tcp::after_ms(stream.send_timeout_ms));
    std::vector<ByteBuffer> chunks;
    // Building the header masks `bytes` in place, so this must come before they are moved into the
    // second chunk. Two chunks avoid copying the payload behind its header.
    chunks.push_back(client_frame_header(Opcode::Binary, bytes, random_mask()));
    chunks.push_back(std::move(bytes));
    co_return co_await stream.pump->send(std::move(chunks), deadline);
}

asio::awaitable<Status> ws_send(WsFramedStream& stream, ByteBuffer frame) {
    // Sealing comes before masking, so the server unmasks first and then opens the frame.
    if (stream.cipher) {
        frame = stream.cipher->encrypt_frame(frame.span());
    }
    co_return co_await ws_send_bytes(stream, std::move(frame));
}

asio::awaitable<Status> ws_send_message(WsFramedStream& stream, protos::RendezvousMessage message) {
    auto bytes = protos::write_rendezvous_message(message);
    if (!bytes) {
        co_return bytes.error();
    }
    co_return co_await ws_send(stream, ByteBuffer(std::string_view(*bytes)));
}

asio::awaitable<tcp::Received> ws_next(WsFramedStream& stream) {
    co_return to_received(stream, co_await stream.pump->next(std::nullopt));
}

asio::awaitable<tcp::Received> ws_next_timeout(WsFramedStream& stream, uint64_t ms) {
    // The time limit covers only the wait for an item; decryption in to_received happens after it.
    co_return to_received(stream, co_await stream.pump->next(tcp::after_ms(ms)));
}

}  // namespace vorn_common::websocket
