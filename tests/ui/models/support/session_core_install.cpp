// The recording core's install rows.

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

void SessionCore::installInstallMe(core::Reply<void> reply, std::string options, std::string path) {
    record("install_install_me", {options, path});
    // Holding is checked before the error, so a held call gets no answer here even when
    // installMeError is set. The reply has been moved away by then, so this branch must return
    // without touching it.
    if (s.holdInstall) {
        s.heldInstall.emplace(std::move(reply));
        return;
    }
    if (s.installMeError) {
        reply.error("not supported", *s.installMeError);
        return;
    }
    reply.ok();
}

void SessionCore::installRunWithoutInstall(core::Reply<void> reply) {
    record("install_run_without_install", {});
    reply.ok();
}

void SessionCore::mainGetAppName(core::Reply<std::string> reply) {
    record("main_get_app_name", {});
    reply.ok(s.appName);
}

}  // namespace quillmar::testing
