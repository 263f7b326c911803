#pragma once

namespace quillmar::common {

// The kind of a running user interface. `install` is the install page: its start leaves the
// desktop kind unset, and it is not the main window (it stores no theme and speaks for no other
// window).
enum class DesktopType { main, cm, remote, fileTransfer, viewCamera, portForward, install };

}  // namespace quillmar::common
