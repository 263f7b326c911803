#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"
#include "ui/utils/timer.h"
#include "ui/utils/window_type.h"

// Window frames remembered across runs: per window kind as local UI options, and for remote
// desktop and camera windows also per peer, under the kind's key.
namespace quillmar::common {

// One saved window frame; every field may be absent.
struct LastWindowPosition {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> offsetWidth;   // left edge
    std::optional<double> offsetHeight;  // top edge
    std::optional<bool> isMaximized;
    std::optional<bool> isFullscreen;

    // The record of a stored text, or absent. The numbers must be floating-point JSON numbers
    // (1280.0, not 1280) or null, the flags booleans or null; anything else rejects the whole
    // text with a debug line. An empty text is absent without a line.
    static std::optional<LastWindowPosition> loadFromString(const QString& text);
    // The text form: the six keys in order, absent values as null, numbers with a fraction.
    QString toJsonText() const;

    bool operator==(const LastWindowPosition&) const = default;
};

// The size restored from a saved one: each side on its own falls back to 1280 × 720 when it is
// absent or outside 1 to 6480.
QSizeF adjustRestoreWindowSize(std::optional<double> width, std::optional<double> height);
// The saved corner when the window stays visible enough on the given screens (their visible
// frames; none reported means 0, 0, 3840, 3840); absent when it should be centred instead.
std::optional<QPointF> adjustRestoreWindowOffset(std::optional<double> left, std::optional<double> top, double width,
                                                 const QList<QRectF>& screenVisibleFrames);

// "wm_", then "incoming_" in an incoming-only build, else "outgoing_" in an outgoing-only build.
QString windowFramePrefix(bool incomingOnly, bool outgoingOnly);
QString windowFrameKey(ShellCore& core, utils::WindowType type);

// Where the frame functions read and change windows: the desktop window manager for the main
// window, the multi-window service for session windows, and this window's own state.
class WindowFrameControl {
  public:
    virtual ~WindowFrameControl() = default;

    virtual QList<QRectF> screenVisibleFrames() = 0;
    // This window's id (absent in the main window) and its fullscreen flag (`StateGlobal`).
    virtual std::optional<int> ownWindowId() = 0;
    virtual bool ownFullscreen() = 0;
    // Switches this window to fullscreen through its `StateGlobal`.
    virtual void setOwnFullscreen() = 0;

    // The main window, in logical pixels.
    virtual void mainCentre() = 0;
    virtual void mainMoveTo(QPointF corner) = 0;
    virtual void mainSetSize(QSizeF size) = 0;
    virtual void mainMaximize() = 0;
    virtual bool mainIsMaximized() = 0;
    virtual QRectF mainBounds() = 0;

    // Session windows by id.
    virtual void windowCentre(int windowId) = 0;
    virtual void windowSetFrame(int windowId, QRectF frame) = 0;
    virtual void windowMaximize(int windowId) = 0;
    // Sends the window method "set_fullscreen" with "true" to another window.
    virtual void sendSetFullscreen(int windowId) = 0;
    virtual QCoro::Task<bool> windowIsMaximized(int windowId) = 0;
    // Absent when the frame cannot be read (the window is hidden or gone).
    virtual QCoro::Task<std::optional<QRectF>> windowFrame(int windowId) = 0;
    // The window method "get_remote_list": the peer ids of its tabs joined by ","; absent without reply.
    virtual QCoro::Task<std::optional<QString>> remoteList(int windowId) = 0;
};

struct RestoreTarget {
    utils::WindowType type = utils::WindowType::Main;
    std::optional<int> windowId;    // session windows
    std::optional<QString> peerId;  // remote desktop and camera windows: the peer whose frame is preferred
    std::optional<int> display;     // the peer's display the window shows; cascades the frame
};

// Restores the saved frame of a window. True only when a saved frame was applied to the main
// window. A session window's fullscreen or maximise follows 300 ms later (dropped when `control`
// is gone by then).
bool restoreWindowPosition(ShellCore& core, const std::shared_ptr<WindowFrameControl>& control,
                           const RestoreTarget& target, utils::Timers& timers = utils::Timers::process());

// Stores the frame of the main window (no id) or of a session window. While the window is
// maximised or fullscreen the size and position stored before are kept with the new flags.
QCoro::Task<> saveWindowPosition(ShellCore& core, std::shared_ptr<WindowFrameControl> control, utils::WindowType type,
                                 std::optional<int> windowId);

// Screen rectangles are QRectFs whose left, top, right and bottom are the screen's edges.

// The screens of the core's display list (items with "x", "y", "w", "h"). A list that does not
// decode is logged ("Failed to parse displays: ") and gives the screens read before the fault.
QList<QRectF> screenRectsFromDisplays(const QString& displaysJson);
// The "frame" of each screen of the main window's "get_screen_list" answer; a fault is logged
// ("Failed to parse screenList: ") the same way.
QList<QRectF> screenRectsFromScreenList(const QString& screenListJson);

// The "screen_rect" {"l", "t", "r", "b"} of a start object or window argument; none without one.
// Throws std::invalid_argument when it is there but not an object of four numbers.
std::optional<QRectF> parseParamScreenRect(const QJsonObject& map);
// The JSON object {"l", "t", "r", "b"} of a screen rectangle.
QJsonObject screenRectJson(const QRectF& rect);

// Where a window that goes fullscreen on `screen` is put first: 30 px in from the screen's
// top-left corner, 600 x 400. None when the window is fullscreen already and its frame lies at
// or before that corner and is at least that big.
std::optional<QRectF> frameBeforeFullscreen(const QRectF& screen, const QRectF& current, bool fullscreen);

}  // namespace quillmar::common
