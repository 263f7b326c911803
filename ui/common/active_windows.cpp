/*
 * Closes the application's windows and opens a peer's displays from a session window. Both closing
 * coroutines wait for the sub-windows to close, then ask an InstanceGuard whether the instance
 * outlived the wait before they use its host. The openMonitorInNewTabOrWindow forms end in one
 * JSON request to the main window, while openMonitorInTheSameTab works on the session itself,
 * bridge first and model second.
 */
#include "ui/common/active_windows.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <string>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_frame.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/peer_info.h"
#include "ui/utils/platform_channel.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::multi_window";
constexpr int kTerminateIntervalMs = 30;

std::string setText(const std::set<int>& ids) {
    std::string text = "{";
    for (int id : ids) {
        // The size exceeds 1 once an id follows the brace, so the ids 1 and 3 give "{1, 3}" and an
        // empty set gives "{}".
        text += (text.size() > 1 ? ", " : "") + std::to_string(id);
    }
    return text + "}";
}

// The window's own platform channel goes with its instance; the repeated "terminate" outlives
// every window, so it speaks to the host's channel directly, guarded by the host's lifetime.
void terminateHost(UiInstance& instance) {
    host_api::HostChannel* channel = &instance.host().channel();
    utils::QmPlatformChannel platform([channel](const QString& method, const QVariantMap& arguments) {
        return channel->invokeMethod(method, arguments);
    });
    utils::terminateRepeatedly(std::move(platform), instance.host().lifetime(), kTerminateIntervalMs);
}

}  // namespace

QCoro::Task<> onActiveWindowChanged(UiInstance& instance) {
    ShellWindow& shell = ShellWindow::of(instance);
    utils::QuillmarMultiWindowManager& manager = shell.windowManager();
    VORN_DEBUG(kLogTarget, "[MultiWindowHandler] active window changed: {}", setText(manager.activeWindows()));
    if (!manager.activeWindows().empty()) {
        co_return;
    }
    // Made before the wait so that it can be asked afterwards. Once the co_await returns,
    // `instance` and what was reached through it may be gone until the guard says otherwise.
    const InstanceGuard alive(instance);
    try {
        co_await manager.closeAllSubWindows();
    } catch (const std::exception& e) {
        // A failure here is only logged and the shutdown goes on. closeAllWindows has no such
        // catch: there the exception goes to the awaiter and the window stays open.
        VORN_DEBUG(kLogTarget, "Failed to close all sub windows: {}", e.what());
    }
    if (!alive) {
        co_return;
    }
    VORN_DEBUG(kLogTarget, "Start closing Quillmar...");
    host_api::WindowService& windows = instance.host().windows();
    // Prevention is lifted before the close request, so that it does not hold the request back.
    windows.setPreventClose(0, false);
    // The window goes on a later turn; its instance is still there for the timer's set-up.
    windows.close(0);
    terminateHost(instance);
}

QCoro::Task<> closeAllWindows(UiInstance& instance) {
    const InstanceGuard alive(instance);
    co_await ShellWindow::of(instance).windowManager().closeAllSubWindows();
    if (!alive) {
        co_return;
    }
    host_api::WindowService& windows = instance.host().windows();
    windows.setPreventClose(instance.windowId(), false);
    windows.close(instance.windowId());
}

void openMonitorInNewTabOrWindow(UiInstance& instance, int display, const QString& peerId, int displayCount,
                                 std::optional<QRectF> screenRect) {
    ShellWindow& shell = ShellWindow::of(instance);
    // The request always carries a window type, so a window whose context has none counts as a
    // remote desktop window.
    const utils::WindowType type = shell.context().windowType.value_or(utils::WindowType::RemoteDesktop);
    QJsonObject request{{QStringLiteral("window_id"), shell.stateGlobal().windowId},
                        {QStringLiteral("peer_id"), peerId},
                        {QStringLiteral("display"), display},
                        {QStringLiteral("display_count"), displayCount},
                        {QStringLiteral("window_type"), utils::windowTypeIndex(type)}};
    if (screenRect) {
        request.insert(QStringLiteral("screen_rect"), screenRectJson(*screenRect));
    }
    const QString method = QStringLiteral("open_monitor_session");
    // The request travels as compact JSON text inside a string value, not as a JSON object.
    const QJsonValue argument = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // The lambda is a temporary that is gone after this statement, so the coroutine takes what it
    // needs as parameters, not captures. `name` and `value` are copied into its frame; the manager
    // is a reference and must outlive the call.
    utils::spawn(
        [](utils::QuillmarMultiWindowManager& manager, QString name, QJsonValue value) -> QCoro::Task<> {
            co_await manager.call(utils::WindowType::Main, name, value);
        }(shell.windowManager(), method, argument),
        "open_monitor_session");
}

void openMonitorInNewTabOrWindow(UiInstance& instance, int display, const QString& peerId, const model::PeerInfo& pi,
                                 std::optional<QRectF> screenRect) {
    openMonitorInNewTabOrWindow(instance, display, peerId, static_cast<int>(pi.displays.value().size()), screenRect);
}

void openMonitorInTheSameTab(int display, model::FFI& ffi, const model::PeerInfo& pi, bool updateCursorPos) {
    QList<qint32> displays;
    // With three displays, -1 gives the list 0, 1, 2, while display 1 gives a list with only 1.
    if (display == -1) {
        for (int i = 0; i < pi.displays.value().size(); ++i) {
            displays << i;
        }
    } else {
        displays << display;
    }
    if (pi.currentDisplay == -1 && display != -1) {
        ffi.imageModel->disposeImage();
    }
    try {
        ffi.bridge().sessionSwitchDisplay(true, ffi.sessionId, displays);
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "session_switch_display failed: {}", e.what());
    }
    // Runs even when the bridge call above threw, so the view moves to the new display either way.
    ffi.ffiModel->switchToNewDisplay(display, ffi.sessionId, ffi.id, updateCursorPos);
}

}  // namespace quillmar::common
