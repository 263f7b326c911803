#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "host/core/state/service/service_link.h"
#include "src/ipc/connection.h"

namespace quillmar::core::state {

// The way to the running service over its IPC socket ("/tmp/" + application name + "/ipc" +
// postfix), with the IPC client's connection and its check of the server's identity. One
// connection is kept and shared by the core's threads one message at a time, so messages reach
// the service in the order they were sent; a message waits for the one before it no longer than
// its own time-out. After any failure (a time-out included, whose late
// answer must not be taken for the next one's) the connection is dropped and the next message
// connects again.
//
// The core and the service share the user's configuration directory. A new connection first
// asks the service which settings file it serves (SystemInfo); a service of another
// configuration (another HOME, as under a test) is not this core's and is not used.
class IpcServiceLink : public ServiceLink {
  public:
    IpcServiceLink(std::string configPath, std::string postfix = "_service");

    vorn_common::Result<std::optional<ipc::Data>> send(const ipc::Data& message, bool expectReply,
                                                       std::chrono::milliseconds timeout) override;

  private:
    asio::awaitable<vorn_common::Status> connect(std::chrono::milliseconds timeout, ipc::Clock::time_point deadline);

    std::string m_configPath;
    std::string m_postfix;
    std::timed_mutex m_mutex;
    asio::io_context m_context;
    std::optional<ipc::IpcConnection> m_connection;
};

}  // namespace quillmar::core::state
