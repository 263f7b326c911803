#pragma once

#include <QJsonObject>
#include <QWidget>

#include <functional>

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::desktop {
class SettingsContext;
}

namespace quillmar::desktop::settings {

// Registers the handler of the window's global event "install-printer-res", replacing the one
// registered before. The handler stays registered after the tab is gone.
using InstallPrinterResultHandlers = std::function<void(std::function<void(const QJsonObject& event)> handler)>;

// The Printer tab: how outgoing print jobs reach this machine's virtual printer (and its
// installation) and what becomes of print jobs that arrive from a peer. Built, but never listed
// on this platform.
QWidget* makePrinterTab(SettingsContext& context);

// The same tab over a window's shell, registering its installation result handler with
// `handlers`. The handler holds its install block weakly: a result that arrives after the
// block went does nothing.
QWidget* printerTab(common::ShellContext& shell, InstallPrinterResultHandlers handlers);

}  // namespace quillmar::desktop::settings
