#pragma once

// The "Display Settings" submenu of the remote toolbar: how the session's picture is produced and
// shown. Its entries come from the toolbar's display records; the sections that ask the core
// first appear when the core answers, also while the menu is open.

#include <functional>
#include <memory>

class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::remote_toolbar {

QWidget* makeDisplayMenu(const std::shared_ptr<model::FFI>& ffi, std::function<void(bool)> setFullscreen);

}  // namespace quillmar::remote_toolbar
