/*
 * Lets an action through at once or only after comparing the moment of the call with the click
 * time the core reports. guarded starts the coroutine and checkClickTime decides. The option is
 * read anew for every action, so a change counts from the next press.
 */
#include "ui/desktop/pages/cm_click_guard.h"

#include <cstdint>
#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/desktop/pages/cm_scope.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"

namespace quillmar::desktop::server_page {

namespace {

constexpr const char* kLogTarget = "ui::cm";

}  // namespace

bool allowRemoteCMModification(common::ShellCore& core) {
    const QString key = QString::fromLatin1(kAllowRemoteCmModificationOption);
    return common::option2bool(key, core.mainGetLocalOption(key));
}

QCoro::Task<> checkClickTime(const CmScope& scope, int connId, std::function<void()> action) {
    if (allowRemoteCMModification(scope.context.core)) {
        action();
        co_return;
    }
    // The scope belongs to views that may go while this waits: keep what is needed.
    const std::weak_ptr<const int> window = scope.context.alive;
    const std::shared_ptr<model::FFI> ffi = scope.ffi;
    utils::Timers& timers = scope.context.timers;
    // Must be read before the first co_await, or the waiting time would be counted into the press.
    const std::int64_t pressedAt = timers.nowMs();
    try {
        co_await ffi->bridge().cmCheckClickTime(connId);
        co_await utils::delay(kClickGuardMs, timers);
        if (window.expired()) {
            co_return;
        }
        const double clickedAt = co_await ffi->bridge().cmGetClickTime();
        if (window.expired()) {
            co_return;
        }
        // With a press at 1000, a click at 850 gives 150 and the action runs; a click at 900 gives
        // 100 and it does not. Exactly 120 is refused too.
        if (static_cast<double>(pressedAt) - clickedAt > kClickGuardMs) {
            action();
        }
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "click check of connection {} failed: {}", connId, e.what());
    }
}

void guarded(const CmScope& scope, int connId, std::function<void()> action) {
    utils::spawn(checkClickTime(scope, connId, std::move(action)), "cm click guard");
}

}  // namespace quillmar::desktop::server_page
