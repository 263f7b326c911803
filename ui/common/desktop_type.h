#pragma once

namespace quillmar::common {

// The kind of a running user interface.
enum class DesktopType { main, cm, remote, fileTransfer, viewCamera, portForward };

}  // namespace quillmar::common
