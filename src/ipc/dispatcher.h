#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "src/ipc/connection.h"
#include "src/ipc/data.h"
#include "src/ipc/service_hooks.h"

// The dispatcher: every IPC message gets its action and, for the variants that ask a question,
// exactly one reply on the connection it came from. It runs on the IPC runtime's thread and
// suspends only while a reply is written and during the pauses of `Close`.
namespace quillmar::ipc {

// Handles one message. Never fails: a reply that cannot be written is logged at debug level and
// the connection's next read decides whether it goes on. `Close` ends the process in the call.
asio::awaitable<void> ipc_handle(Data message, IpcConnection& connection, ServiceHooks& hooks);

// The value a `Config` read of `name` answers with; none for a name that is not read.
std::optional<std::string> config_value(std::string_view name, ServiceHooks& hooks);
// Applies a `Config` set of `name`; false (and no log line) for a name that is not set.
bool config_set(std::string_view name, const std::string& value, ServiceHooks& hooks);

// A random version-4 UUID from the system's cryptographic source, and its 36-character text.
Uuid new_uuid_v4();
std::string uuid_text(const Uuid& uuid);

}  // namespace quillmar::ipc
