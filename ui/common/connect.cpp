#include "ui/common/connect.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/formatter/id_formatter.h"
#include "ui/common/shell_window.h"
#include "ui/common/active_windows.h"
#include "ui/common/uni_links.h"
#include "ui/common/widgets/id_text_field.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_helpers.h"
#include "ui/main/ui_instance.h"
#include "ui/utils/spawn.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::connect";

template <class T>
QJsonValue orNull(const std::optional<T>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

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

// A malformed argument of a method that must not act on one.
[[noreturn]] void badArgument(const QString& method, const std::string& why) {
    throw std::invalid_argument(method.toStdString() + ": " + why);
}

bool isInteger(const QJsonValue& value) {
    return value.isDouble() && std::trunc(value.toDouble()) == value.toDouble() &&
           std::abs(value.toDouble()) <= 9007199254740992.0;
}

// A decimal integer text ("12", "-3"), or an integer JSON number.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (isInteger(value)) {
        return static_cast<qint64>(value.toDouble());
    }
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,18}$"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toLongLong();
}

int windowIdArgument(const QString& method, const QJsonValue& arguments) {
    const QJsonValue id = arguments.toObject().value(QStringLiteral("id"));
    if (!arguments.isObject() || !isInteger(id)) {
        badArgument(method, "the argument is not {\"id\": window ID}");
    }
    return id.toInt();
}

// Values of a "connect" argument: absent members read as false or none; a member of another
// type is refused.
bool flagMember(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isBool()) {
        badArgument(QStringLiteral("connect"), std::string("\"") + key + "\" is not a boolean");
    }
    return value.toBool();
}

std::optional<bool> optionalFlagMember(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isBool()) {
        badArgument(QStringLiteral("connect"), std::string("\"") + key + "\" is not a boolean");
    }
    return value.toBool();
}

std::optional<QString> optionalTextMember(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        badArgument(QStringLiteral("connect"), std::string("\"") + key + "\" is not a text");
    }
    return value.toString();
}

struct ConnectRequest {
    QString id;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTcpTunneling = false;
    bool isRDP = false;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<QString> connToken;
};

ConnectRequest connectRequest(const QJsonValue& arguments) {
    const QJsonObject map = arguments.toObject();
    if (!arguments.isObject() || !map.value(QStringLiteral("id")).isString()) {
        badArgument(QStringLiteral("connect"), "the argument has no \"id\" text");
    }
    return ConnectRequest{.id = map.value(QStringLiteral("id")).toString(),
                          .isFileTransfer = flagMember(map, "isFileTransfer"),
                          .isViewCamera = flagMember(map, "isViewCamera"),
                          .isTcpTunneling = flagMember(map, "isTcpTunneling"),
                          .isRDP = flagMember(map, "isRDP"),
                          .password = optionalTextMember(map, "password"),
                          .isSharedPassword = optionalFlagMember(map, "isSharedPassword"),
                          .forceRelay = optionalFlagMember(map, "forceRelay"),
                          .connToken = optionalTextMember(map, "connToken")};
}

struct MonitorRequest {
    int windowId = 0;
    QString peerId;
    int display = 0;
    int displayCount = 0;
    int windowType = 0;
    std::optional<QRectF> screenRect;
};

MonitorRequest monitorRequest(const QJsonValue& arguments) {
    const QString method = QStringLiteral("open_monitor_session");
    const QJsonDocument json = QJsonDocument::fromJson(arguments.toString().toUtf8());
    const QJsonObject map = json.object();
    if (!arguments.isString() || !json.isObject()) {
        badArgument(method, "the argument is not the JSON text of an object");
    }
    auto integer = [&](const char* key) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (!isInteger(value)) {
            badArgument(method, std::string("\"") + key + "\" is not an integer");
        }
        return value.toInt();
    };
    if (!map.value(QStringLiteral("peer_id")).isString()) {
        badArgument(method, "\"peer_id\" is not a text");
    }
    try {
        return MonitorRequest{.windowId = integer("window_id"),
                              .peerId = map.value(QStringLiteral("peer_id")).toString(),
                              .display = integer("display"),
                              .displayCount = integer("display_count"),
                              .windowType = integer("window_type"),
                              .screenRect = parseParamScreenRect(map)};
    } catch (const std::invalid_argument& e) {
        badArgument(method, e.what());
    }
}

nlohmann::ordered_json edgesJson(const QRectF& rect) {
    return {{"l", rect.left()}, {"t", rect.top()}, {"r", rect.right()}, {"b", rect.bottom()}};
}

nlohmann::ordered_json screenMap(const host_api::ScreenInfo& screen) {
    return {{"frame", edgesJson(screen.frame)},
            {"visibleFrame", edgesJson(screen.visibleFrame)},
            {"scaleFactor", screen.scaleFactor}};
}

// The screen that holds the main window: the one with the centre of its frame.
std::optional<host_api::ScreenInfo> mainWindowScreen(host_api::WindowService& windows) {
    const std::optional<QRectF> frame = windows.frame(0);
    if (!frame) {
        return std::nullopt;
    }
    for (const host_api::ScreenInfo& screen : windows.screens()) {
        if (screen.frame.contains(frame->center())) {
            return screen;
        }
    }
    return std::nullopt;
}

void moveTab(utils::QuillmarMultiWindowManager& manager, const QString& argument) {
    const QStringList fields = argument.split(u',');
    std::optional<int> windowId;
    bool ok = false;
    const int parsed = fields.value(0).toInt(&ok);
    if (ok) {
        windowId = parsed;
    } else {
        VORN_DEBUG(kLogTarget, "Failed to parse window id '{}': not an integer", argument.toStdString());
    }
    const std::optional<utils::WindowType> type =
        fields.size() >= 4 ? utils::windowTypeFromName(fields[3]) : std::nullopt;
    if (!type) {
        VORN_DEBUG(kLogTarget, "Failed to parse window type '{}': no such window type", argument.toStdString());
    }
    if (windowId && type) {
        utils::spawn(manager.moveTabToNewWindow(*windowId, fields[1], fields[2], *type), "move_tab_to_new_window");
    }
}

QCoro::Task<QJsonValue> handleMainWindowMethod(UiInstance& instance, host_api::WindowId from, QString method,
                                               QJsonValue arguments) {
    VORN_DEBUG(kLogTarget, "[Main] call {} with args {} from window {}", method.toStdString(),
               redact::redact_text(argumentText(arguments).toStdString()), from);
    ShellWindow& shell = ShellWindow::of(instance);
    utils::QuillmarMultiWindowManager& manager = shell.windowManager();
    host_api::WindowService& windows = instance.host().windows();
    if (method == QLatin1String("main_window_on_top")) {
        utils::spawn(windowOnTop(instance, std::nullopt), "main_window_on_top");
    } else if (method == QLatin1String("get_window_info")) {
        const std::optional<host_api::ScreenInfo> screen = mainWindowScreen(windows);
        co_return screen ? QString::fromStdString(screenMap(*screen).dump()) : QString();
    } else if (method == QLatin1String("get_screen_list")) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const host_api::ScreenInfo& screen : windows.screens()) {
            list.push_back(screenMap(screen));
        }
        co_return QString::fromStdString(list.dump());
    } else if (method == QLatin1String("connect")) {
        // Named values: GCC 12 mishandles temporaries inside a co_await expression.
        const ConnectRequest request = connectRequest(arguments);
        co_await connectMainDesktop(instance, request.id, request.forceRelay.value_or(false), request.isFileTransfer,
                                    request.isRDP, request.isTcpTunneling, request.isViewCamera, request.password,
                                    request.isSharedPassword, request.connToken);
    } else if (method == QLatin1String("show")) {
        co_await manager.registerActiveWindow(windowIdArgument(method, arguments));
    } else if (method == QLatin1String("hide")) {
        co_await manager.unregisterActiveWindow(windowIdArgument(method, arguments));
    } else if (method == QLatin1String("move_tab_to_new_window")) {
        moveTab(manager, arguments.toString());
    } else if (method == QLatin1String("open_monitor_session")) {
        const MonitorRequest request = monitorRequest(arguments);
        co_await manager.openMonitorSession(request.windowId, request.peerId, request.display, request.displayCount,
                                            request.screenRect, request.windowType);
    } else if (method == QLatin1String("remote_window_coords")) {
        const std::optional<qint64> windowId = integerOf(arguments);
        if (!windowId) {
            co_return QJsonValue();
        }
        const QStringList coords = co_await manager.getOtherRemoteWindowCoords(static_cast<int>(*windowId));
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
    id.remove(u' ');
    const QString answer = co_await shell.core().mainHandleRelayId(id);
    const bool forceRelay = answer != id;
    id = answer;
    if (shell.isMainWindow()) {
        co_await connectMainDesktop(instance, id, forceRelay, options.isFileTransfer, false, options.isTcpTunneling,
                                    options.isViewCamera, options.password, options.isSharedPassword,
                                    options.connToken);
    } else {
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
    QWidget* focus = QApplication::focusWidget();
    if (focusContext != nullptr && focus != nullptr && focus != focusContext && focusContext->isAncestorOf(focus)) {
        focus->clearFocus();
    }
}

QCoro::Task<> connectMainDesktop(UiInstance& instance, QString id, bool forceRelay, bool isFileTransfer, bool isRDP,
                                 bool isTcpTunneling, bool isViewCamera, std::optional<QString> password,
                                 std::optional<bool> isSharedPassword, std::optional<QString> connToken) {
    utils::QuillmarMultiWindowManager& manager = ShellWindow::of(instance).windowManager();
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
    shell.linkSubscription = listenUniLinks(instance);
}

host_api::MethodHandler mainWindowMethodHandler(UiInstance& instance) {
    UiInstance* target = &instance;
    return [target](host_api::WindowId from, QString method, QJsonValue arguments) -> QCoro::Task<QJsonValue> {
        return handleMainWindowMethod(*target, from, std::move(method), std::move(arguments));
    };
}

}  // namespace quillmar::common
