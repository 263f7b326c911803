/*
 * Asks the core for the address of a software update and passes on what the answering event
 * brings. The handler is registered before the timer that sends the request is started, so an
 * answer finds it in place. The overload for an instance only gathers the window's parts and
 * stores the address in its global state.
 */
#include "ui/common/update_check.h"

#include <QJsonObject>

#include "ui/common/shell_window.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kUpdateEvent = "check_software_update_finish";
constexpr int kCheckDelayMs = 1000;

}  // namespace

void checkUpdate(native_model::PlatformFFI& platformFfi, ShellCore& core,
                 std::function<void(const QString&)> setUpdateUrl, utils::Timers& timers,
                 std::weak_ptr<const int> alive) {
    if (core.isCustomClient()) {
        return;
    }
    const QString event = QString::fromLatin1(kUpdateEvent);
    platformFfi.registerEventHandler(event, event, [setUpdateUrl](const QJsonObject& evt) -> QCoro::Task<> {
        const QJsonValue url = evt.value(QStringLiteral("url"));
        // An event whose "url" is missing or not a string leaves the earlier address as it was.
        if (url.isString()) {
            setUpdateUrl(url.toString());
        }
        co_return;
    });
    ShellCore* c = &core;
    timers.singleShot(kCheckDelayMs, [c, alive] {
        // Tested when the timer fires, not when it is set: the window may close during the 1000
        // ms, and `c` must not be used after that.
        if (!alive.expired()) {
            utils::spawn(c->mainGetSoftwareUpdateUrl(), "main_get_software_update_url");
        }
    });
}

void checkUpdate(UiInstance& instance) {
    ShellWindow& shell = ShellWindow::of(instance);
    UiInstance* owner = &instance;
    checkUpdate(
        native_model::PlatformFFI::of(instance), shell.core(),
        [owner](const QString& url) {
            // Looked up at each event: the window's shell may be gone while its last events arrive.
            if (auto* window = owner->findComponent<ShellWindow>()) {
                window->stateGlobal().updateUrl.set(url);
            }
        },
        shell.context().timers, shell.context().alive);
}

}  // namespace quillmar::common
