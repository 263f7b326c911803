/*
 * Turns a run's argument list into a window kind and, from that, the bridge's app type and the
 * desktop type. readStartArguments looks at the first argument and leaves a session window's list
 * to sessionWindow, which fills in the ID, start object and type, or stops at the first bad part
 * and names it in `problem`. appTypeOf and desktopTypeOf work from that result alone. A session
 * window gets a desktop type only if it has an app type, so the two agree on which ones run no
 * view.
 */
#include "ui/main/start_arguments.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace quillmar::main {

namespace {

// Nine digits at most keep a later toInt in range: 999999999 fits an int, while ten digits may
// not. Signs and spaces are refused too.
bool isDecimal(const QString& text) {
    if (text.isEmpty() || text.size() > 9) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

StartArguments sessionWindow(const QStringList& arguments) {
    StartArguments start{.kind = WindowKind::sessionWindow};
    if (arguments.size() < 3) {
        start.problem = QStringLiteral("fewer than three arguments");
        return start;
    }
    if (!isDecimal(arguments[1])) {
        start.problem = QStringLiteral("the window ID is not a decimal number");
        return start;
    }
    start.windowId = arguments[1].toInt();
    if (!arguments[2].isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument json = QJsonDocument::fromJson(arguments[2].toUtf8(), &error);
        // Text that fails to parse gives a null document, so this one test refuses both broken
        // JSON and a valid array such as [1].
        if (!json.isObject()) {
            start.problem = QStringLiteral("the start JSON is not an object");
            return start;
        }
        start.startObject = json.object();
    }
    int type = -1;
    if (start.startObject.contains(QStringLiteral("type"))) {
        const QJsonValue value = start.startObject.value(QStringLiteral("type"));
        const double number = value.toDouble();
        if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 1e9) {
            start.problem = QStringLiteral("\"type\" is not an integer");
            return start;
        }
        type = static_cast<int>(number);
    }
    // Replaces a "windowId" the JSON may carry, so the ID from the argument list wins.
    start.startObject.insert(QStringLiteral("windowId"), start.windowId);
    start.windowType = utils::windowTypeFromIndex(type);
    return start;
}

}  // namespace

StartArguments readStartArguments(const QStringList& arguments) {
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("multi_window")) {
        return sessionWindow(arguments);
    }
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("--cm")) {
        return {.kind = WindowKind::connectionManager};
    }
    // Reached only when the first argument decided nothing: ["--cm", "--install"] is the
    // connection manager, ["x", "--install"] the install page.
    if (arguments.contains(QStringLiteral("--install"))) {
        return {.kind = WindowKind::installPage};
    }
    return {.kind = WindowKind::mainWindow};
}

std::optional<QString> appTypeOf(const StartArguments& start) {
    switch (start.kind) {
        case WindowKind::mainWindow:
        case WindowKind::installPage:
            return QStringLiteral("main");
        case WindowKind::connectionManager:
            return QStringLiteral("cm");
        case WindowKind::sessionWindow:
            break;
    }
    if (!start.problem.isEmpty()) {
        return std::nullopt;
    }
    switch (start.windowType) {
        case utils::WindowType::RemoteDesktop:
            return QStringLiteral("remote");
        case utils::WindowType::FileTransfer:
            return QStringLiteral("file transfer");
        case utils::WindowType::ViewCamera:
            return QStringLiteral("view camera");
        case utils::WindowType::PortForward:
            return QStringLiteral("port forward");
        case utils::WindowType::Main:
        case utils::WindowType::Unknown:
            break;
    }
    return std::nullopt;
}

std::optional<common::DesktopType> desktopTypeOf(const StartArguments& start) {
    switch (start.kind) {
        case WindowKind::mainWindow:
            return common::DesktopType::main;
        case WindowKind::connectionManager:
            return common::DesktopType::cm;
        case WindowKind::installPage:
            return std::nullopt;
        case WindowKind::sessionWindow:
            break;
    }
    if (!appTypeOf(start)) {
        return std::nullopt;
    }
    switch (start.windowType) {
        case utils::WindowType::FileTransfer:
            return common::DesktopType::fileTransfer;
        case utils::WindowType::ViewCamera:
            return common::DesktopType::viewCamera;
        case utils::WindowType::PortForward:
            return common::DesktopType::portForward;
        // Only RemoteDesktop gets here, as appTypeOf gave none for Main and Unknown. A type newly
        // named there needs its own case here, or it becomes remote.
        default:
            return common::DesktopType::remote;
    }
}

}  // namespace quillmar::main
