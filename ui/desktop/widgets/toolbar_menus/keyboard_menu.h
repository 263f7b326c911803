#pragma once

// The "Keyboard Settings" submenu of a remote-desktop toolbar: how keys reach the peer (keyboard
// mode, input source), view-only, the keyboard toggles, the trackpad speed and an Android peer's
// system buttons. The button is hidden while the peer withholds the keyboard.

#include <memory>

class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::remote_toolbar {

QWidget* makeKeyboardMenu(const std::shared_ptr<model::FFI>& ffi);

}  // namespace quillmar::remote_toolbar
