/*
 * Answers the two application-lifecycle requests with log lines alone: a relaunch reports nothing
 * back, while a termination hands back an Unsupported error, so its caller can tell that the
 * request was not carried out.
 */
#include "src/platform/macos/application.h"

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::platform::macos {
namespace {

constexpr const char* kTarget = "libquillmar::platform::macos";

}  // namespace

void relaunch_application(std::string_view app_name) {
    VORN_INFO(kTarget, "Relaunch stand-in: would open -n /Applications/{}.app", app_name);
}

vorn_common::Status terminate_application() {
    VORN_DEBUG(kTarget, "Terminate stand-in: no shared application object to send terminate: to");
    return vorn_common::make_error(vorn_common::ErrorKind::Unsupported,
                                   "no shared application object on this platform");
}

}  // namespace quillmar::platform::macos
