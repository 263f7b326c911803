/*
 * Opens sessions to peers and answers the calls that other windows make to the main window. A
 * request enters through connect(), which cleans the ID and asks the core about a relay. In the
 * main window it goes straight to connectMainDesktop(); in another window it travels as the
 * "connect" window method, and handleMainWindowMethod() brings it to that same function. The
 * multi-window manager then opens the session. installMainWindowHandler() has to run in the main
 * window before the others can reach it this way.
 */
#include "ui/common/connect.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/active_windows.h"
#include "ui/common/formatter/id_formatter.h"
#include "ui/common/main_window_arguments.h"
#include "ui/common/shell_window.h"
#include "ui/common/uni_links.h"
#include "ui/common/widgets/id_text_field.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_helpers.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::connect";

// Writes a missing value as an explicit JSON null, so the key is present in the request either
// way.
template <class T>
QJsonValue orNull(const std::optional<T>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Text for the debug log: objects and arrays become compact JSON, strings stay unquoted, and a
// missing argument reads "null" like a real null.
QString argumentText(const QJsonValue& argument) {
    if (argument.isObject()) {
        return QString::fromUtf8(QJsonDocument(argument.toObject()).toJson(QJsonDocument::Compact));
    }
    if (argument.isArray()) {
        return QString::fromUtf8(QJsonDocument(argument.toArray()).toJson(QJsonDocument::Compact));
    }
    if (argument.isString()) {
        return argument.toString();
    }
    return argument.isNull() || argument.isUndefined() ? QStringLiteral("null") : argument.toVariant().toString();
}

// Completes once the tab has its window (created or reused, and registered as shown).
QCoro::Task<> moveTab(utils::QuillmarMultiWindowManager& manager, QString argument) {
    const MoveTabArgument read = readMoveTabArgument(argument);
    // Problems are only logged; whether the tab moves depends on the window ID and the type having
    // been read.
    for (const QString& problem : read.problems) {
        VORN_DEBUG(kLogTarget, "{}", problem.toStdString());
    }
    if (read.windowId && read.type) {
        co_await manager.moveTabToNewWindow(*read.windowId, read.peerId, read.sessionId, *read.type);
    }
}

// The screen that holds the main window: the one with the centre of its frame.
std::optional<host_api::ScreenInfo> mainWindowScreen(host_api::WindowService& windows) {
    // Window 0 is the main window.
    const std::optional<QRectF> frame = windows.frame(0);
    if (!frame) {
        return std::nullopt;
    }
    for (const host_api::ScreenInfo& screen : windows.screens()) {
        // The centre decides for a window that spans two screens: a frame from x 1500 to 2300 has
        // its centre at 1900 and so belongs to a left screen 1920 wide. On a shared edge the first
        // screen in the list wins.
        if (screen.frame.contains(frame->center())) {
            return screen;
        }
    }
    return std::nullopt;
}

// The method and its arguments are taken by value, so the coroutine owns them across its
// suspensions; the instance is only referenced and must outlive the call. Branches without a
// co_return of their own fall through to the null answer at the end.
QCoro::Task<QJsonValue> handleMainWindowMethod(UiInstance& instance, host_api::WindowId from, QString method,
                                               QJsonValue arguments) {
    // The argument can carry a password or a connection token, so it passes through redact_text
    // before it reaches the log.
    VORN_DEBUG(kLogTarget, "[Main] call {} with args {} from window {}", method.toStdString(),
               redact::redact_text(argumentText(arguments).toStdString()), from);
    ShellWindow& shell = ShellWindow::of(instance);
    utils::QuillmarMultiWindowManager& manager = shell.windowManager();
    host_api::WindowService& windows = instance.host().windows();
    if (method == QLatin1String("main_window_on_top")) {
        // Spawned rather than awaited, so the caller gets its answer without waiting for the
        // window to come up.
        utils::spawn(windowOnTop(instance, std::nullopt), "main_window_on_top");
    } else if (method == QLatin1String("get_window_info")) {
        const std::optional<host_api::ScreenInfo> screen = mainWindowScreen(windows);
        co_return screen ? QString::fromStdString(screenMapText(*screen)) : QString();
    } else if (method == QLatin1String("get_screen_list")) {
        co_return QString::fromStdString(screenListText(windows.screens()));
    } else if (method == QLatin1String("connect")) {
        // Named values: GCC 12 mishandles temporaries inside a co_await expression.
        const ConnectArgument request = readConnectArgument(arguments);
        co_await connectMainDesktop(instance, request.id, request.forceRelay.value_or(false), request.isFileTransfer,
                                    request.isRDP, request.isTcpTunneling, request.isViewCamera, request.password,
                                    request.isSharedPassword, request.connToken);
    } else if (method == QLatin1String("show")) {
        co_await manager.registerActiveWindow(readWindowIdArgument(method, arguments));
    } else if (method == QLatin1String("hide")) {
        co_await manager.unregisterActiveWindow(readWindowIdArgument(method, arguments));
    } else if (method == QLatin1String("move_tab_to_new_window")) {
        const QString argument = arguments.toString();
        co_await moveTab(manager, argument);
    } else if (method == QLatin1String("open_monitor_session")) {
        const MonitorArgument request = readMonitorArgument(arguments);
        co_await manager.openMonitorSession(request.windowId, request.peerId, request.display, request.displayCount,
                                            request.screenRect, request.windowType);
    } else if (method == QLatin1String("remote_window_coords")) {
        const std::optional<int> windowId = readWindowCoordsArgument(arguments);
        if (!windowId) {
            co_return QJsonValue();
        }
        const QStringList coords = co_await manager.getOtherRemoteWindowCoords(*windowId);
        // The answer is a string that holds JSON, not a JSON array, so the asking window has to
        // parse it.
        co_return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(coords)).toJson(QJsonDocument::Compact));
    } else if (method == QLatin1String("rebuild")) {
        reloadCurrentWindow(instance);
    }
    co_return QJsonValue();
}

}  // namespace

QCoro::Task<> connect(UiInstance& instance, QString id, ConnectOptions options, QWidget* focusContext) {
    if (id.isEmpty()) {
        co_return;
    }
    ShellWindow& shell = ShellWindow::of(instance);
    if (shell.isMainWindow() && shell.idField) {
        shell.idField->setText(id_formatter::formatID(id));
    }
    // Removed before the core is asked, because the answer is compared with this same text: "123
    // 456 789" goes out as "123456789", and leftover blanks could make an unchanged ID look like a
    // relay request.
    id.remove(u' ');
    const QString answer = co_await shell.core().mainHandleRelayId(id);
    // Has to be worked out before the next line overwrites the ID with the answer.
    const bool forceRelay = answer != id;
    id = answer;
    if (shell.isMainWindow()) {
        co_await connectMainDesktop(instance, id, forceRelay, options.isFileTransfer, false, options.isTcpTunneling,
                                    options.isViewCamera, options.password, options.isSharedPassword,
                                    options.connToken);
    } else {
        // The keys must match what readConnectArgument reads in the main window. forceRelay is
        // already settled here, so the receiving side does not ask the core again.
        const QJsonObject request{{QStringLiteral("id"), id},
                                  {QStringLiteral("isFileTransfer"), options.isFileTransfer},
                                  {QStringLiteral("isViewCamera"), options.isViewCamera},
                                  {QStringLiteral("isTcpTunneling"), options.isTcpTunneling},
                                  {QStringLiteral("isRDP"), false},
                                  {QStringLiteral("password"), orNull(options.password)},
                                  {QStringLiteral("isSharedPassword"), orNull(options.isSharedPassword)},
                                  {QStringLiteral("forceRelay"), forceRelay},
                                  {QStringLiteral("connToken"), orNull(options.connToken)}};
        const QString method = QStringLiteral("connect");
        const QJsonValue argument = request;
        co_await shell.windowManager().call(utils::WindowType::Main, method, argument);
    }
    // Read after the awaits, so this is the widget focused now, not the one focused when the call
    // began. The caller has to keep focusContext alive until then, as it is a plain pointer.
    QWidget* focus = QApplication::focusWidget();
    if (focusContext != nullptr && focus != nullptr && focus != focusContext && focusContext->isAncestorOf(focus)) {
        focus->clearFocus();
    }
}

QCoro::Task<> connectMainDesktop(UiInstance& instance, QString id, bool forceRelay, bool isFileTransfer, bool isRDP,
                                 bool isTcpTunneling, bool isViewCamera, std::optional<QString> password,
                                 std::optional<bool> isSharedPassword, std::optional<QString> connToken) {
    utils::QuillmarMultiWindowManager& manager = ShellWindow::of(instance).windowManager();
    // The order matters when several flags are set: file transfer with tunnelling opens a file
    // transfer only. RDP shares the port forward branch and is told apart by the isRDP argument.
    if (isFileTransfer) {
        co_await manager.newFileTransfer(id, forceRelay, password, isSharedPassword, connToken);
    } else if (isViewCamera) {
        co_await manager.newViewCamera(id, forceRelay, password, isSharedPassword, connToken);
    } else if (isTcpTunneling || isRDP) {
        co_await manager.newPortForward(id, isRDP, forceRelay, password, isSharedPassword, connToken);
    } else {
        co_await manager.newRemoteDesktop(id, forceRelay, password, isSharedPassword);
    }
}

void installMainWindowHandler(UiInstance& instance) {
    instance.host().windows().setMethodHandler(0, mainWindowMethodHandler(instance));
    UiInstance* target = &instance;
    ShellWindow& shell = ShellWindow::of(instance);
    shell.windowManager().registerActiveWindowListener([target] { return onActiveWindowChanged(*target); });
    // Stored in the shell window, which ties the subscription to the window's life.
    shell.linkSubscription = listenUniLinks(instance);
}

host_api::MethodHandler mainWindowMethodHandler(UiInstance& instance) {
    UiInstance* target = &instance;
    // Not a coroutine itself: it hands on the task of handleMainWindowMethod, so nothing reads the
    // lambda's capture after a suspension.
    return [target](host_api::WindowId from, QString method, QJsonValue arguments) -> QCoro::Task<QJsonValue> {
        return handleMainWindowMethod(*target, from, std::move(method), std::move(arguments));
    };
}

}  // namespace quillmar::common
