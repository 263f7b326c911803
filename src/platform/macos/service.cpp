#include "src/platform/macos/service.h"

#include "libs/vorn_common/src/log/log.h"
#include "src/ipc/server.h"
#include "src/platform/macos/user.h"

namespace quillmar::platform::macos {

vorn_common::Error start_os_service(ipc::ServiceHooks& hooks) {
    constexpr const char* kTarget = "libquillmar::platform::macos";
    // The user database is consulted only when the line can be written.
    VORN_INFO(kTarget, "Username: {}", get_active_username());
    auto error = ipc::ipc_start("_service", hooks);
    VORN_ERROR(kTarget, "Failed to start ipc_service: {}", error.text);
    return error;
}

}  // namespace quillmar::platform::macos
