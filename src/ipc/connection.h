#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/result.h"
#include "src/ipc/data.h"

// One end of a local IPC conversation: a connected Unix-domain stream socket carrying frames of
// the length-prefixed codec, each frame the JSON text of one `Data` message. The same type serves
// the server's side (an accepted socket) and a client's (`ipc_connect`). Every operation is a
// coroutine of the runtime that owns the socket; it suspends while it waits and never blocks the
// thread. One operation at a time; destroying the connection closes the socket.
namespace quillmar::ipc {

using Socket = asio::local::stream_protocol::socket;
using Clock = std::chrono::steady_clock;

// Initial room of each buffer, and the fill level at which a send flushes before appending.
inline constexpr size_t kIpcBufferSize = 8192;
// The largest frame either end sends or accepts; a larger header ends the connection.
inline constexpr uint64_t kIpcFrameLimit = uint64_t{16} << 20;
// The text of the error for a stream that ends cleanly between frames.
inline constexpr std::string_view kResetByPeer = "reset by the peer";

class IpcConnection {
  public:
    explicit IpcConnection(Socket socket);
    IpcConnection(IpcConnection&&) noexcept = default;
    IpcConnection& operator=(IpcConnection&&) noexcept = default;

    Socket& socket() { return socket_; }

    // Frames one already serialised JSON text (developer tools send texts as given).
    asio::awaitable<vorn_common::Status> send_text(std::string_view json);
    // The next whole frame, waiting at most until `deadline` when one is given. A timeout keeps
    // every byte already read, so the connection stays usable.
    asio::awaitable<vorn_common::Result<vorn_common::bytes_codec::ByteBuffer>> next_frame(
        std::optional<Clock::time_point> deadline);

  private:
    // Writes until the buffer is empty (true) or the socket takes no more now (false).
    vorn_common::Result<bool> write_available();
    asio::awaitable<vorn_common::Status> flush();
    // Room for the next read: what a frame that is still arriving needs, within limits.
    asio::mutable_buffer read_room();
    // The outcome of a read into read_room(): the number of bytes, 0 when nothing came, or the
    // error of the stream.
    vorn_common::Result<size_t> took(asio::error_code ec, size_t n);
    // Reads what the socket holds now.
    vorn_common::Result<size_t> read_available();
    // Waits for bytes and reads them; 0 when the deadline came first.
    asio::awaitable<vorn_common::Result<size_t>> read_some(std::optional<Clock::time_point> deadline);

    Socket socket_;
    vorn_common::bytes_codec::BytesCodec codec_{kIpcFrameLimit};
    vorn_common::bytes_codec::ByteBuffer read_buf_;
    vorn_common::bytes_codec::ByteBuffer write_buf_;
};

// Connects to "/tmp/" + app + "/ipc" + postfix within `ms_timeout` milliseconds (a timeout of 0
// still makes one attempt) and checks the server's identity. A full backlog counts as still in
// progress: the connect is retried every 10 ms until the deadline.
asio::awaitable<vorn_common::Result<IpcConnection>> ipc_connect(uint64_t ms_timeout, std::string_view postfix);

// Writes one message as one frame; when it completes, the whole frame has been handed to the socket.
asio::awaitable<vorn_common::Status> ipc_connection_send(IpcConnection& connection, const Data& message);

// The next message; none when a frame is not UTF-8 or not exactly one `Data` value (the frame is
// consumed and the connection goes on). A clean end of the stream between frames is the error
// "reset by the peer"; the end inside a frame, a read error or a frame above the limit are errors
// of their own.
asio::awaitable<vorn_common::Result<std::optional<Data>>> ipc_connection_next(IpcConnection& connection);
// As ipc_connection_next, failing with a timeout error when no whole frame arrives in time.
asio::awaitable<vorn_common::Result<std::optional<Data>>> ipc_connection_next_timeout(IpcConnection& connection,
                                                                                      uint64_t ms_timeout);

// Decodes one received frame as ipc_connection_next does.
std::optional<Data> decode_frame(std::string_view frame);

struct SocksAndWebsocket {
    std::optional<vorn_common::config::Socks5Server> socks;
    std::string allow_websocket;
    bool operator==(const SocksAndWebsocket&) const = default;
};

// Asks the main IPC socket (the empty postfix) for its proxy settings and "allow-websocket",
// stores both in this process's store and returns them; on any failure or any other answer, the
// local values, without storing or logging anything.
asio::awaitable<SocksAndWebsocket> get_socks_via_ipc();

}  // namespace quillmar::ipc
