#pragma once

#include <QSizeF>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quillmar {
class UiInstance;
}

// The options a window of a run starts with, applied once it is ready to show.
namespace quillmar::main {

// Every window starts with its title bar hidden (the tab bar is the title bar) and shown in the
// task bar.
struct WindowOptions {
    std::optional<QSizeF> size = std::nullopt;
    bool center = false;
    std::optional<bool> alwaysOnTop = std::nullopt;  // left as it is when absent
    bool transparentBackground = true;
};

struct HiddenTitleBarOptions {
    std::optional<QSizeF> size = std::nullopt;
    bool center = false;
    std::optional<bool> alwaysOnTop = std::nullopt;
    bool isMainWindow = false;
};

// The options of a window without a title bar: its background is transparent unless it is the
// main window's.
WindowOptions getHiddenTitleBarWindowOptions(const HiddenTitleBarOptions& options);

// Applies `options` to this run's window and, on a later turn, runs `ready` (not awaited; its
// failure is logged).
void waitUntilReadyToShow(UiInstance& instance, const WindowOptions& options, std::function<QCoro::Task<>()> ready);

}  // namespace quillmar::main
