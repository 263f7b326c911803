#pragma once

#include <string_view>

namespace quillmar::ipc {

// The log target of the IPC server, its connections and the dispatcher.
inline constexpr std::string_view kLogTarget = "libquillmar::ipc";

}  // namespace quillmar::ipc
