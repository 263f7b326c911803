#pragma once

#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "libs/async/future.h"

class QWidget;

// What the host program offers every UI instance of its process: the multi-window service with
// the control of each window, the host method channel and the link listener. Implemented by the
// host (host/window_service, host/host_channel, host/link_listener); the App reaches it through
// UiInstance::host(). Everything here runs on the GUI thread.
namespace quillmar::host_api {

// Window IDs: the main window (and the only window of a connection-manager or install
// process) is 0; the service numbers further windows 1, 2, 3 ... and never reuses an ID.
using WindowId = int64_t;

// One screen. Frames, visible frames and window frames are in the same unit: logical
// (device-independent) pixels of the desktop; scaleFactor is the screen's device pixel ratio.
struct ScreenInfo {
    QRectF frame;
    QRectF visibleFrame;
    double scaleFactor = 1.0;
};

// EnterFullScreen and LeaveFullScreen follow the window's state, whoever changed it.
enum class WindowEvent {
    Close,
    Move,
    Resize,
    Maximize,
    Unmaximize,
    Minimize,
    Focus,
    Blur,
    EnterFullScreen,
    LeaveFullScreen
};

// Ends a subscription when reset or destroyed.
using Subscription = std::shared_ptr<void>;

// The outcome of a window-to-window call: the handler's reply, or the reason there is none
// (no such window, no handler, the handler failed, a window closed).
struct CallResult {
    QJsonValue reply;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Answers one window-to-window call made to its window: the sender's window ID, the method
// and its argument. The reply is deep-copied to the caller; a thrown exception becomes the
// call's error.
using MethodHandler =
    std::function<QCoro::Task<QJsonValue>(WindowId fromWindowId, QString method, QJsonValue arguments)>;

class WindowService {
  public:
    virtual ~WindowService() = default;

    // Creates a window whose UI instance is started with ["multi_window", its ID, argumentText]
    // on a later turn of the event loop; answers the ID at once. Frame, title and show are
    // accepted for the new ID before its instance runs.
    virtual WindowId createWindow(const QString& argumentText) = 0;
    // The IDs of the windows other than 0 that are open (shown or hidden), in creation order.
    virtual QList<WindowId> subWindowIds() const = 0;
    virtual bool exists(WindowId id) const = 0;
    // The top-level widget that holds the window's views; null for an unknown window.
    virtual QWidget* windowWidget(WindowId id) const = 0;

    // Frame in logical pixels (see ScreenInfo); none for an unknown or hidden window.
    virtual std::optional<QRectF> frame(WindowId id) const = 0;
    virtual void setFrame(WindowId id, const QRectF& frame) = 0;
    virtual void center(WindowId id) = 0;
    virtual void setTitle(WindowId id, const QString& title) = 0;
    virtual QString title(WindowId id) const = 0;

    virtual void show(WindowId id) = 0;
    virtual void hide(WindowId id) = 0;
    virtual bool isVisible(WindowId id) const = 0;
    virtual void focus(WindowId id) = 0;
    virtual bool isFocused(WindowId id) const = 0;
    virtual void minimize(WindowId id) = 0;
    virtual bool isMinimized(WindowId id) const = 0;
    // Restores a minimised window to its normal or maximised state.
    virtual void restore(WindowId id) = 0;
    virtual void maximize(WindowId id) = 0;
    virtual void unmaximize(WindowId id) = 0;
    virtual bool isMaximized(WindowId id) const = 0;
    virtual void setFullScreen(WindowId id, bool fullScreen) = 0;
    virtual bool isFullScreen(WindowId id) const = 0;

    virtual void setOpacity(WindowId id, double opacity) = 0;
    virtual double opacity(WindowId id) const = 0;
    virtual void setResizable(WindowId id, bool resizable) = 0;
    virtual bool isResizable(WindowId id) const = 0;
    // A window that is not movable is not dragged by its background; startDragging still hands
    // a drag over.
    virtual void setMovable(WindowId id, bool movable) = 0;
    virtual bool isMovable(WindowId id) const = 0;
    // Hands a drag of the window, started by a press on the App's title area, to the system.
    virtual void startDragging(WindowId id) = 0;
    virtual void setAlwaysOnTop(WindowId id, bool onTop) = 0;
    virtual bool isAlwaysOnTop(WindowId id) const = 0;
    virtual void setTitleBarHidden(WindowId id, bool hidden) = 0;
    virtual bool isTitleBarHidden(WindowId id) const = 0;
    // While prevent-close is on, a close request of the user only raises WindowEvent::Close.
    virtual void setPreventClose(WindowId id, bool prevent) = 0;
    virtual bool isPreventClose(WindowId id) const = 0;
    // Closes the window: its ports are closed and its bridge released before its UI instance is
    // destroyed; pending calls from and to it fail. Hiding keeps all of it.
    virtual void close(WindowId id) = 0;

    virtual Subscription addEventListener(WindowId id, std::function<void(WindowEvent)> listener) = 0;

    // The handler of calls made to window `id` (replacing an earlier one).
    virtual void setMethodHandler(WindowId id, MethodHandler handler) = 0;
    // Calls `method` on window `target` from window `from`. The argument and the reply are
    // deep-copied; the handler runs on a later turn, never inside this call.
    virtual async::Future<CallResult> invokeMethod(WindowId from, WindowId target, const QString& method,
                                                   const QJsonValue& arguments) = 0;

    virtual QList<ScreenInfo> screens() const = 0;
};

// The host application's method channel: "setWindowTheme" with {"themeName": "light"|"dark"}
// applies that title-bar theme to every window; "terminate" ends the application. Answers
// false for an unknown method.
class HostChannel {
  public:
    virtual ~HostChannel() = default;
    virtual bool invokeMethod(const QString& method, const QVariantMap& arguments) = 0;
};

// The link the application was opened with, and the links that reach it while it runs.
class LinkListener {
  public:
    virtual ~LinkListener() = default;
    virtual QString initialLink() const = 0;
    virtual Subscription listen(std::function<void(const QString& link)> onLink) = 0;
};

class HostServices {
  public:
    virtual ~HostServices() = default;
    virtual WindowService& windows() = 0;
    virtual HostChannel& channel() = 0;
    virtual LinkListener& links() = 0;
    // Expires when the services end: work that outlives every window (the repeated "terminate")
    // checks it before it reaches the services.
    virtual std::weak_ptr<void> lifetime() const = 0;
};

}  // namespace quillmar::host_api
