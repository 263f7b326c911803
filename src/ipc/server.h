#pragma once

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include "libs/vorn_common/src/result.h"
#include "src/ipc/connection.h"
#include "src/ipc/service_hooks.h"

// The IPC server: the service's only door. It listens on "/tmp/" + app + "/ipc" + postfix, keeps a
// pid file beside the socket so a second copy can tell whether the socket is still served, admits
// only clients that pass the peer check, and gives each its own task on one single-threaded
// runtime. Messages of one connection are handled one at a time, in order; connections
// interleave at their waits. Nothing removes the socket or the pid file when the server stops.
namespace quillmar::ipc {

using Listener = asio::local::stream_protocol::acceptor;

// Builds the runtime on the calling thread and serves until the server fails to start; returns
// that error (there is no other return). A runtime that cannot be built ends the process with
// "Failed building the Runtime".
vorn_common::Error ipc_start(std::string_view postfix, ServiceHooks& hooks);

// The body of ipc_start: completes only with the error of ipc_new_listener. After EMFILE, ENFILE,
// ENOBUFS or ENOMEM the accept loop pauses 100 ms instead of spinning.
asio::awaitable<vorn_common::Error> ipc_server_loop(std::string postfix, ServiceHooks& hooks);

// Refuses a socket directory that did not pass its safety check, checks the pid file, binds and
// listens (backlog 1024), logs "Started ipc<postfix> server at path: <path>", sets the socket's
// permissions and writes the pid file. A failure logs "Failed to start ipc<postfix> server at path
// <path>: <error>"; only a failure to set the permissions lets the start go on, after an ERROR
// line naming the path and the system error.
asio::awaitable<vorn_common::Result<Listener>> ipc_new_listener(std::string_view postfix);

// Removes the socket file unless the pid file names a live process of the same name whose server
// answers a probe connection within 1000 ms.
asio::awaitable<void> ipc_check_pid_file(std::string_view postfix);

// Writes this process's ID into the pid file with the permissions 0777; failures are ignored.
void ipc_write_pid_file(std::string_view postfix);

// Reads and handles the messages of one client until its stream ends or fails.
asio::awaitable<void> ipc_connection_task(IpcConnection connection, std::string postfix, ServiceHooks& hooks);

}  // namespace quillmar::ipc
