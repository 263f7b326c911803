#include "ui/common/connect.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/formatter/id_formatter.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/id_text_field.h"
#include "ui/main/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::connect";

template <class T>
QJsonValue orNull(const std::optional<T>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> optionalText(const QJsonValue& value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> optionalFlag(const QJsonValue& value) {
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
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

QCoro::Task<QJsonValue> handleMainWindowMethod(UiInstance& instance, host_api::WindowId from, QString method,
                                               QJsonValue arguments) {
    VORN_DEBUG(kLogTarget, "[Main] call {} with args {} from window {}", method.toStdString(),
               redact::redact_text(argumentText(arguments).toStdString()), from);
    ShellWindow& shell = ShellWindow::of(instance);
    const QJsonObject map = arguments.toObject();
    if (method == QLatin1String("connect")) {
        // Named values: GCC 12 mishandles temporaries inside a co_await expression.
        const QString id = map.value(QStringLiteral("id")).toString();
        const std::optional<QString> password = optionalText(map.value(QStringLiteral("password")));
        const std::optional<bool> isSharedPassword = optionalFlag(map.value(QStringLiteral("isSharedPassword")));
        const std::optional<QString> connToken = optionalText(map.value(QStringLiteral("connToken")));
        co_await connectMainDesktop(
            instance, id, map.value(QStringLiteral("forceRelay")).toBool(),
            map.value(QStringLiteral("isFileTransfer")).toBool(), map.value(QStringLiteral("isRDP")).toBool(),
            map.value(QStringLiteral("isTcpTunneling")).toBool(), map.value(QStringLiteral("isViewCamera")).toBool(),
            password, isSharedPassword, connToken);
    } else if (method == QLatin1String("show")) {
        co_await shell.windowManager().registerActiveWindow(map.value(QStringLiteral("id")).toInt());
    } else if (method == QLatin1String("hide")) {
        co_await shell.windowManager().unregisterActiveWindow(map.value(QStringLiteral("id")).toInt());
    } else if (method == QLatin1String("remote_window_coords")) {
        const QStringList coords =
            co_await shell.windowManager().getOtherRemoteWindowCoords(arguments.toString().toInt());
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

host_api::MethodHandler mainWindowMethodHandler(UiInstance& instance) {
    UiInstance* target = &instance;
    return [target](host_api::WindowId from, QString method, QJsonValue arguments) -> QCoro::Task<QJsonValue> {
        return handleMainWindowMethod(*target, from, std::move(method), std::move(arguments));
    };
}

}  // namespace quillmar::common
