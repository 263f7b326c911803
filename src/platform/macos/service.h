#pragma once

#include "libs/vorn_common/src/result.h"
#include "src/ipc/service_hooks.h"

namespace quillmar::platform::macos {

// Logs the user name and runs the IPC server with the postfix "_service" on this thread. Returns
// only when the server stops, with its error, after logging "Failed to start ipc_service: " and it.
vorn_common::Error start_os_service(ipc::ServiceHooks& hooks);

}  // namespace quillmar::platform::macos
