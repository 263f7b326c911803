#pragma once

// The "Control Actions" submenu of the remote toolbar and its mobile-actions button.

#include <memory>

class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::remote_toolbar {

// The submenu button; its entries are the session's control records at each opening.
QWidget* makeControlMenu(const std::shared_ptr<model::FFI>& ffi);
// The button that shows and hides an Android peer's mobile-actions bar, in the active colours while
// the bar is shown.
QWidget* makeMobileActionMenu(const std::shared_ptr<model::FFI>& ffi);

}  // namespace quillmar::remote_toolbar
