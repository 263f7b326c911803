#pragma once

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {

// Creates the window's global session object (an FFI that starts no session; it carries the
// window's dialog manager and the models of the main window and the connection manager) and
// registers it in the window's instance registry under its type's name for the window's life.
// Its user model becomes the window's account login (ShellContext::user).
void initGlobalFFI(UiInstance& instance);

}  // namespace quillmar::common
