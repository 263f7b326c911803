#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "src/ipc/connection.h"
#include "src/ipc/server.h"
#include "src/ipc/service_hooks.h"

namespace quillmar::ipc::testing {

// Runs one coroutine on `ctx` to its end and gives its result.
template <class T>
T run_on(asio::io_context& ctx, asio::awaitable<T> task) {
    std::optional<T> out;
    std::exception_ptr failure;
    asio::co_spawn(
        ctx, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
        [&](std::exception_ptr e) { failure = e; });
    ctx.restart();
    ctx.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
}

inline void run_on(asio::io_context& ctx, asio::awaitable<void> task) {
    std::exception_ptr failure;
    asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e) { failure = e; });
    ctx.restart();
    ctx.run();
    if (failure) std::rethrow_exception(failure);
}

// The bytes of one frame holding `payload`, header included.
inline std::string frame_bytes(std::string_view payload) {
    vorn_common::bytes_codec::ByteBuffer out;
    auto s = vorn_common::bytes_codec::BytesCodec().encode_frame(
        {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, out);
    return s ? out.to_string() : std::string();
}

// Writes all of `bytes` to a blocking descriptor.
inline bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Polls `done` until it holds or `limit` passes; the answer is its last value.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An IPC server of this process on its own runtime thread, stopped when destroyed.
class ServerThread {
  public:
    ServerThread(std::string postfix, ServiceHooks& hooks) {
        asio::co_spawn(ctx_, ipc_server_loop(std::move(postfix), hooks),
                       [this](std::exception_ptr, vorn_common::Error e) {
                           error_ = std::move(e);
                           finished_ = true;
                       });
        thread_ = std::thread([this] { ctx_.run(); });
    }
    ~ServerThread() {
        ctx_.stop();
        thread_.join();
    }
    // The start-up error once the server loop ended (it ends only when it cannot start).
    bool finished() const { return finished_; }
    const std::optional<vorn_common::Error>& error() const { return error_; }

  private:
    asio::io_context ctx_{1};
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::optional<vorn_common::Error> error_;
};

}  // namespace quillmar::ipc::testing
