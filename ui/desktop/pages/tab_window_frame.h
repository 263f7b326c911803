#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "ui/desktop/widgets/tab_strip.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
class ShellWindow;
}

// What every tabbed session window has alike: its frame, how it takes the calls of other windows
// and logs them, and how it goes once it has nothing left to show.
namespace quillmar::desktop {

class DesktopTab;
class DesktopTabController;

struct TabWindowFrameOptions {
    // The label of a tab; none (or a builder that answers null) is the strip's own label.
    TabBuilder tabBuilder = {};
    // Asked before the window closes; false keeps it open.
    std::function<QCoro::Task<std::optional<bool>>()> onWindowCloseButton = {};
};

// Lays the tabbed frame of `controller` into `window`, inside the window's border: the tabs with
// the session windows' labels, and "New Connection" at the strip's end, which brings the main
// window to the front.
DesktopTab* addTabWindowFrame(QWidget& window, common::ShellWindow& shell, DesktopTabController& controller,
                              TabWindowFrameOptions options);

using WindowCallHandler =
    std::function<QCoro::Task<QJsonValue>(host_api::WindowId from, QString method, QJsonValue argument)>;

// Makes `handler` answer the calls other windows make to the window of `instance`, for as long as
// the instance and `owner` are there; a call after that answers null without reaching it.
void setWindowCallHandler(UiInstance& instance, QWidget* owner, WindowCallHandler handler);

// Logs one call as "<prefix> call <method> with args <argument> from window <from>", followed by
// " to <to>" when given, with the argument's secrets masked.
void logWindowCall(const QString& prefix, const QString& method, const QJsonValue& argument, host_api::WindowId from,
                   std::optional<host_api::WindowId> to = std::nullopt);

// The object a call carries: the argument itself, or the object of its JSON text (empty when it
// is neither).
QJsonObject callObject(const QJsonValue& argument);

// Closes a session window the way they close: it is hidden (the main window may give it a later
// session), and the main window hears of it.
void hideSessionWindow(UiInstance& instance);

}  // namespace quillmar::desktop
