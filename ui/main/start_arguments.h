#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "ui/common/shell_context.h"
#include "ui/utils/window_type.h"

// What one run of the user interface is, read from its start arguments.
namespace quillmar::main {

enum class WindowKind { mainWindow, sessionWindow, connectionManager, installPage };

struct StartArguments {
    WindowKind kind = WindowKind::mainWindow;
    // A session window: its ID, its start object with "windowId" added, and its kind from the
    // object's "type" (Unknown when absent). A malformed list says why in `problem` and runs no
    // view.
    int windowId = -1;
    QJsonObject startObject = {};
    utils::WindowType windowType = utils::WindowType::Unknown;
    QString problem = {};
};

// ["multi_window", window ID (decimal), JSON object text (may be empty)] is a session window,
// "--cm" first the connection manager, "--install" anywhere after those the install page, and
// anything else (no arguments too) the main window.
StartArguments readStartArguments(const QStringList& arguments);

// The app type the bridge is started with: "main" (main window and install page), "cm",
// "remote", "file transfer", "view camera", "port forward"; none for a session window that runs
// no view (a Main or Unknown type, or a malformed list).
std::optional<QString> appTypeOf(const StartArguments& start);

// The run's desktop type; none for the install page and for a session window without a view.
std::optional<common::DesktopType> desktopTypeOf(const StartArguments& start);

}  // namespace quillmar::main
