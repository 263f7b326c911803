#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "ui/common/generated/shell_core.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {

// The main window's software-update check: a second after start-up the core is asked for the
// update address, which it answers with the global event "check_software_update_finish"; its
// "url" becomes the window's update URL. A customised client checks nothing. Registering twice
// keeps one handler.
void checkUpdate(UiInstance& instance);

// The same on its parts: `setUpdateUrl` receives the address; nothing is asked once `alive`
// expired.
void checkUpdate(native_model::PlatformFFI& platformFfi, ShellCore& core,
                 std::function<void(const QString&)> setUpdateUrl, utils::Timers& timers,
                 std::weak_ptr<const int> alive);

}  // namespace quillmar::common
