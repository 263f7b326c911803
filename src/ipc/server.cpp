/*
 * Runs the IPC service: it claims the socket path, accepts local clients and serves each one in
 * its own coroutine. ipc_start blocks its thread on a private runtime that runs the accept loop.
 * Before accepting, the loop obtains a listener, which means checking the directory, removing a
 * stale socket, binding, setting permissions and recording the pid, in that order. Each accepted
 * descriptor must pass the peer check before a connection task reads frames from it and hands
 * decoded messages to the dispatcher. All tasks share the caller's hooks by reference.
 */
#include "src/ipc/server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/tcp/io_error.h"
#include "src/ipc/dispatcher.h"
#include "src/ipc/log_target.h"
#include "src/ipc/peer_check.h"
#include "src/ipc/pid_file.h"

namespace quillmar::ipc {

using vorn_common::Error;
using vorn_common::ErrorKind;
using vorn_common::make_error;
using vorn_common::Result;

namespace {

// Awaits made with this token return the error code as a value instead of throwing, so a failed
// wait does not leave the accept loop as an exception.
constexpr auto kAwait = asio::experimental::as_tuple(asio::use_awaitable);
constexpr int kBacklog = 1024;
constexpr mode_t kIpcFileMode = 0777;
// Counts the terminating NUL, so the longest accepted path has 103 bytes.
constexpr size_t kMaxSocketPath = 104;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

Error os_error(int err) { return vorn_common::tcp::io_error(asio::error_code(err, asio::system_category())); }

// The debug form of a system error: its text and its number.
std::string os_error_debug_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// Running out of descriptors or memory: the pending client stays queued, so accepting again at
// once would only fail again.
bool is_resource_exhaustion(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

// Returns a listening, non-blocking descriptor that the caller must close or hand over. Bind fails
// when the path already exists, so a stale socket file has to be gone before this is called.
Result<int> bind_and_listen(const std::string& path) {
    if (path.size() >= kMaxSocketPath || path.find('\0') != std::string::npos)
        return make_error(ErrorKind::InvalidInput, "path must be shorter than 104 bytes and hold no NUL byte");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return os_error(errno);
    // Zeroed first, so the path copied below ends in a NUL without one being written.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog) != 0) {
        // Saved before close(), which may overwrite errno.
        const int err = errno;
        ::close(fd);
        return os_error(err);
    }
    return fd;
}

}  // namespace

// Blocks until the accept loop ends and returns the reason. The hooks must stay alive for the
// whole call, since the loop and every connection task refer to them.
Error ipc_start(std::string_view postfix, ServiceHooks& hooks) {
    // Optional so that construction can fail inside the try block while the runtime itself lives
    // on after it.
    std::optional<asio::io_context> runtime;
    try {
        runtime.emplace(1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
        std::abort();
    }
    std::optional<Error> result;
    asio::co_spawn(*runtime, ipc_server_loop(std::string(postfix), hooks),
                   [&](std::exception_ptr failure, Error error) {
                       // An exception that escaped the loop becomes an ordinary error, so the
                       // caller has one kind of result to handle.
                       if (failure) {
                           try {
                               std::rethrow_exception(failure);
                           } catch (const std::exception& e) {
                               error = make_error(ErrorKind::Other, e.what());
                           }
                       }
                       result = std::move(error);
                       // Makes run() return even while connection tasks are still waiting for
                       // their clients.
                       runtime->stop();
                   });
    runtime->run();
    // The fallback covers run() returning without the completion handler having stored a result.
    return result.value_or(make_error(ErrorKind::Other, "the IPC runtime stopped"));
}

// The postfix is a view that is used again after a suspension, so the caller must keep its text
// alive until the await completes; the accept loop does so with its own string.
asio::awaitable<Result<Listener>> ipc_new_listener(std::string_view postfix) {
    const std::string path = vorn_common::config::ipc_path(postfix);
    auto failed = [&](Error error) {
        VORN_ERROR(kLogTarget, "Failed to start ipc{} server at path {}: {}", postfix, path, error.text);
        return error;
    };
    // Nothing is read, removed or created in a directory that another user could have planted.
    if (!vorn_common::config::ipc_dir_trusted(path))
        co_return failed(make_error(ErrorKind::PermissionDenied, "unsafe IPC directory"));
    // Must precede the bind. If another server answers, its socket file stays, the bind below
    // fails on the existing path, and this start reports that error.
    co_await ipc_check_pid_file(postfix);
    auto fd = bind_and_listen(path);
    if (!fd) co_return failed(fd.error());
    Listener listener(co_await asio::this_coro::executor);
    asio::error_code ec;
    // The listener owns the descriptor only once this succeeds; on failure it is still ours to
    // close.
    listener.assign(asio::local::stream_protocol(), *fd, ec);
    if (ec) {
        ::close(*fd);
        co_return failed(vorn_common::tcp::io_error(ec));
    }
    VORN_INFO(kLogTarget, "Started ipc{} server at path: {}", postfix, path);
    // Clients of other users cannot connect without these permissions, but the service still
    // serves its own user and root: the failure is logged and the start goes on.
    if (::fchmodat(AT_FDCWD, path.c_str(), kIpcFileMode, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        VORN_ERROR(kLogTarget, "Couldn't set the permissions of {} to {:o}: {}", path, kIpcFileMode,
                   os_error_debug_text(err));
    }
    // Written after the bind has succeeded, so a start that lost to a running server does not
    // overwrite that server's pid.
    ipc_write_pid_file(postfix);
    co_return std::move(listener);
}

// Removes the socket file unless a running server is found behind it. The pid file alone is not
// proof, so three things must hold: the pid exists, its process has the same name as this one, and
// a connection succeeds.
asio::awaitable<void> ipc_check_pid_file(std::string_view postfix) {
    const std::string path = vorn_common::config::ipc_path(postfix);
    const uint64_t pid = read_pid_file(path + ".pid");
    if (pid > 0) {
        const auto name = process_name(pid);
        const auto own = own_process_name();
        // A pid may have been reused after a crash. If the file says 4321 and that process is now
        // a shell, the names differ and the socket file is removed without a probe.
        if (name && own && *name == *own) {
            auto probe = co_await ipc_connect(1000, postfix);
            if (probe) co_return;  // another server answers: its socket stays
        }
    }
    (void)::unlink(path.c_str());
}

void ipc_write_pid_file(std::string_view postfix) {
    write_pid_file(vorn_common::config::ipc_path(postfix) + ".pid", ::getpid(), kIpcFileMode);
}

// Takes the connection and postfix by value because the coroutine outlives the loop iteration that
// started it; both then live in its frame.
asio::awaitable<void> ipc_connection_task(IpcConnection connection, std::string postfix, ServiceHooks& hooks) {
    try {
        for (;;) {
            // ipc_connection_next, without a coroutine of its own between the frame and the handler.
            auto frame = co_await connection.next_frame(std::nullopt);
            if (!frame) {
                // A malformed frame is reported at error level in addition to the trace line
                // below; other ends of a connection, such as a client leaving, produce just the
                // trace line.
                if (frame.error().kind == ErrorKind::InvalidData)
                    VORN_ERROR(kLogTarget, "ipc '{}' refused a frame: {}", postfix, frame.error().text);
                VORN_TRACE(kLogTarget, "ipc '{}' connection closed: {}", postfix, frame.error().text);
                co_return;
            }
            // A frame that does not decode is skipped and the connection stays open. The handler
            // is awaited before the next frame is read, so messages of one client are handled in
            // the order they arrive.
            if (auto message = decode_frame(frame->view())) co_await ipc_handle(std::move(*message), connection, hooks);
        }
    } catch (const std::exception& e) {
        // One connection's failure (memory, a fault) must not end the service.
        VORN_ERROR(kLogTarget, "ipc '{}' connection failed: {}", postfix, e.what());
    }
}

// Returns only when no listener could be set up; afterwards it loops for the life of the runtime.
// The postfix is held by value so that the views passed on stay valid across suspensions.
asio::awaitable<Error> ipc_server_loop(std::string postfix, ServiceHooks& hooks) {
    auto listener = co_await ipc_new_listener(postfix);
    if (!listener) co_return listener.error();
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
        // Accepts first and waits only when nothing is queued, so a burst of clients is taken
        // without a wait between them. The listener is non-blocking, so an empty queue gives
        // EAGAIN instead of stalling the runtime's thread.
        const int fd = ::accept4(listener->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
                auto [ec] = co_await listener->async_wait(asio::socket_base::wait_read, kAwait);
                if (ec) VORN_ERROR(kLogTarget, "Couldn't get client: {}", ec.message());
                continue;
            }
            VORN_ERROR(kLogTarget, "Couldn't get client: {}", os_error_debug_text(err));
            // Without the pause the loop would spin on the still queued client and keep the
            // connection tasks, which share this thread, from running and releasing descriptors.
            if (is_resource_exhaustion(err)) {
                asio::steady_timer pause(executor, kAcceptPause);
                co_await pause.async_wait(kAwait);
            }
            continue;
        }
        // Done on the raw descriptor, before a connection object or task exists, so a refused
        // client costs just the accept and the close.
        if (!ipc_check_client(fd)) {
            ::close(fd);
            continue;
        }
        Socket socket(executor);
        asio::error_code ec;
        // As with the listener, ownership of fd passes to the socket on success; after a failure
        // it must be closed by hand.
        socket.assign(asio::local::stream_protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            continue;
        }
        // Detached, so the loop goes straight back to accepting and a slow client does not hold up
        // others. The task catches standard exceptions itself, since nobody waits for its result.
        asio::co_spawn(executor, ipc_connection_task(IpcConnection(std::move(socket)), postfix, hooks), asio::detached);
    }
}

}  // namespace quillmar::ipc
