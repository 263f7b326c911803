/*
 * Runs one message exchange with the service at a time as a blocking call: send() takes the mutex,
 * spawns a coroutine on the link's own io_context and runs that context in the calling thread
 * until the exchange ends. connect() runs inside that coroutine when no connection is kept. One
 * deadline, set on entry to send(), covers the wait for the mutex, the connecting and the wait for
 * the reply.
 */
#include "host/core/state/service/ipc_service_link.h"

#include <asio/co_spawn.hpp>

#include <exception>

namespace quillmar::core::state {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;
using Outcome = vorn_common::Result<std::optional<ipc::Data>>;

// The settings file in the service's SystemInfo text "log_path: ..., config: ..., username: ...".
std::optional<std::string> configOfSystemInfo(std::string_view frame) {
    auto reply = ipc::data_from_json(frame);
    if (!reply) return std::nullopt;
    auto* system = std::get_if<ipc::data::SystemInfo>(&*reply);
    if (!system || !system->value) return std::nullopt;
    const std::string& info = *system->value;
    auto start = info.find(", config: ");
    auto end = info.rfind(", username: ");
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    // In "log_path: /l, config: /c, username: u" the config marker is found at 12, so start moves
    // to 22; end is 24 and the result is "/c".
    start += std::string_view(", config: ").size();
    return info.substr(start, end - start);
}

}  // namespace

IpcServiceLink::IpcServiceLink(std::string configPath, std::string postfix)
    : m_configPath(std::move(configPath)), m_postfix(std::move(postfix)) {}

asio::awaitable<vorn_common::Status> IpcServiceLink::connect(std::chrono::milliseconds timeout,
                                                             ipc::Clock::time_point deadline) {
    // The time left can be negative when the deadline has just passed; it is clamped before the
    // cast to unsigned, where -1 would become a huge time-out.
    auto connected = co_await ipc::ipc_connect(static_cast<uint64_t>(std::max<int64_t>(timeout.count(), 0)), m_postfix);
    if (!connected) co_return connected.error();
    if (auto asked = co_await connected->send_text(ipc::data_to_json(ipc::data::SystemInfo{})); !asked)
        co_return asked.error();
    auto frame = co_await connected->next_frame(deadline);
    if (!frame) co_return frame.error();
    auto served = configOfSystemInfo(frame->view());
    if (!served) co_return Error{ErrorKind::InvalidData, "the service did not say which configuration it serves"};
    if (*served != m_configPath)
        co_return Error{ErrorKind::PermissionDenied, "the service serves another configuration: " + *served};
    // Kept only after the configuration matched; the earlier returns leave m_connection empty, so
    // the next message connects and asks again.
    m_connection.emplace(std::move(connected.value()));
    co_return vorn_common::Status{};
}

Outcome IpcServiceLink::send(const ipc::Data& message, bool expectReply, std::chrono::milliseconds timeout) {
    const std::string text = ipc::data_to_json(message);
    const auto deadline = ipc::Clock::now() + timeout;
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (!lock.try_lock_until(deadline)) return Error{ErrorKind::TimedOut, "the link to the service is busy"};
    // What the wait for the mutex used is taken off: of 1000 ms with 300 ms waited, 700 ms remain
    // for connecting.
    timeout = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ipc::Clock::now());
    auto exchange = [&]() -> asio::awaitable<Outcome> {
        if (!m_connection)
            if (auto connected = co_await connect(timeout, deadline); !connected) co_return connected.error();
        if (auto sent = co_await m_connection->send_text(text); !sent) co_return sent.error();
        if (!expectReply) co_return std::optional<ipc::Data>();
        auto frame = co_await m_connection->next_frame(deadline);
        if (!frame) co_return frame.error();
        auto reply = ipc::data_from_json(frame->view());
        if (!reply)
            co_return Error{ErrorKind::InvalidData, "the service's answer is not a message: " + reply.error().text};
        co_return std::optional<ipc::Data>(std::move(*reply));
    };
    std::optional<Outcome> outcome;
    auto run = [&]() -> asio::awaitable<void> { outcome = co_await exchange(); };
    // A context whose run() has ended stays stopped; without the restart the next run() would
    // return at once and leave outcome empty.
    m_context.restart();
    // An exception that leaves the coroutine arrives here and becomes a failed outcome, so it
    // drops the connection as other failures do.
    asio::co_spawn(m_context, run(), [&](std::exception_ptr error) {
        if (error) outcome = Error{ErrorKind::Other, "the IPC exchange failed"};
    });
    m_context.run();
    if (!outcome || !outcome->ok()) {
        m_connection.reset();
        if (!outcome) return Error{ErrorKind::Other, "the IPC exchange did not finish"};
    }
    return std::move(*outcome);
}

}  // namespace quillmar::core::state
