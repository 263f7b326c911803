#pragma once

#include <string_view>

#include "libs/vorn_common/src/result.h"

namespace quillmar::platform::macos {

// Stand-in for relaunching the application bundle ("open -n /Applications/<app>.app"): this
// platform has no bundle to open, so it only logs what it would open. It never runs a command.
void relaunch_application(std::string_view app_name);

// Stand-in for the termination request to the system's shared application object, which this
// platform does not have: logs the request and answers an error saying so. The caller ends the
// process right afterwards in any case.
vorn_common::Status terminate_application();

}  // namespace quillmar::platform::macos
