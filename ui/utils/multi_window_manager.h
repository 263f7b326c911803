#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"
#include "ui/utils/timer.h"
#include "ui/utils/window_type.h"

namespace quillmar::utils {

// The multi-window service of the host as the manager uses it.
class WindowService {
  public:
    virtual ~WindowService() = default;
    // Creates a window whose App entry receives "multi_window", its id and `argument`; the id is
    // known at once and the window accepts frame, title and show before it runs.
    virtual int createWindow(const QString& argument) = 0;
    virtual void setFrame(int windowId, const QRectF& frame) = 0;
    virtual void center(int windowId) = 0;
    virtual void setTitle(int windowId, const QString& title) = 0;
    virtual void show(int windowId) = 0;
    // Lets the window be closed (prevent-close off), and closes it; both fail for a window that
    // does not exist.
    virtual void setPreventClose(int windowId, bool prevent) = 0;
    virtual void close(int windowId) = 0;
    // A window-to-window call from this window; the reply is null when the handler returns
    // nothing. Fails for a missing window or handler. The method and argument are taken by value:
    // the call outlives the caller's full expression when it is not awaited at once.
    virtual QCoro::Task<QJsonValue> invokeMethod(int windowId, QString method, QJsonValue argument) = 0;
};

// The reply of a window-to-window call; absent when no window was called.
struct MultiWindowCallResult {
    std::optional<QJsonValue> reply;
};

struct SessionRequest {
    QString id;
    std::optional<bool> forceRelay;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<QString> switchUuid;  // remote desktop only
    std::optional<bool> isRDP;          // port forward only
    std::optional<QString> connToken;
};

// The session JSON text: "type", "id", "password", "forceRelay" always (null when absent), then
// "switch_uuid", "isRDP", "isSharedPassword" and "connToken" when given, in this order.
QString sessionJson(WindowType type, const SessionRequest& request);

// Each window's registry of session windows and the sender of its window-to-window calls. Every
// window has one; only the main window's records session windows.
class QuillmarMultiWindowManager {
  public:
    using Listener = std::function<QCoro::Task<>()>;
    // Restores a reused window's saved frame (kind, window id, peer id).
    using RestoreFrame = std::function<void(WindowType, int windowId, const QString& peerId)>;
    // Saves a session window's frame before it is closed.
    using SaveFrame = std::function<QCoro::Task<>(WindowType, int windowId)>;

    QuillmarMultiWindowManager(common::ShellCore& core, WindowService& windows, RestoreFrame restoreFrame,
                               SaveFrame saveFrame, Timers& timers = Timers::process());

    QCoro::Task<MultiWindowCallResult> newRemoteDesktop(QString id, std::optional<bool> forceRelay,
                                                        std::optional<QString> password,
                                                        std::optional<bool> isSharedPassword = std::nullopt,
                                                        std::optional<QString> switchUuid = std::nullopt);
    QCoro::Task<MultiWindowCallResult> newFileTransfer(QString id, std::optional<bool> forceRelay,
                                                       std::optional<QString> password,
                                                       std::optional<bool> isSharedPassword = std::nullopt,
                                                       std::optional<QString> connToken = std::nullopt);
    QCoro::Task<MultiWindowCallResult> newViewCamera(QString id, std::optional<bool> forceRelay,
                                                     std::optional<QString> password,
                                                     std::optional<bool> isSharedPassword = std::nullopt,
                                                     std::optional<QString> connToken = std::nullopt);
    QCoro::Task<MultiWindowCallResult> newPortForward(QString id, std::optional<bool> isRDP,
                                                      std::optional<bool> forceRelay, std::optional<QString> password,
                                                      std::optional<bool> isSharedPassword = std::nullopt,
                                                      std::optional<QString> connToken = std::nullopt);

    // Places a session: an existing tab of the peer is brought forward, or the session goes into a
    // tab of an existing window, a reused hidden window or a new window.
    QCoro::Task<MultiWindowCallResult> newSession(WindowType type, QString methodName, SessionRequest request);

    // Window-to-window call to one window of a kind: the first active one, else the first.
    QCoro::Task<MultiWindowCallResult> call(WindowType type, QString methodName, QJsonValue argument);

    std::vector<int> findWindowsByType(WindowType type) const;

    QCoro::Task<> registerActiveWindow(int windowId);
    // The window is hidden: it leaves the active set and, unless it is window 0, can be reused.
    QCoro::Task<> unregisterActiveWindow(int windowId);
    // Run in order, each awaited, after every change of the active set.
    void registerActiveWindowListener(Listener listener);

    // Closes every session window, all kinds side by side; each window's frame is saved just
    // before it closes. A frame that cannot be saved is logged and its window still closes; a
    // window that cannot be closed stops the closing of its kind only (logged).
    QCoro::Task<> closeAllSubWindows();
    // The windows of one kind in list order; the list is emptied once all of them closed.
    QCoro::Task<> closeWindows(WindowType type);
    void clearWindowType(WindowType type);
    // Opens a tab moved out of window `windowId` in a window of its own (remote desktop and
    // camera tabs; other kinds do nothing).
    QCoro::Task<> moveTabToNewWindow(int windowId, QString peerId, QString sessionId, WindowType type);
    // Opens one display of a peer (all of them for -1) in another window of the kind
    // (`windowType` 3 is a camera, anything else a remote desktop), unless a window of the kind
    // shows that display already and comes to the front.
    QCoro::Task<> openMonitorSession(int windowId, QString peerId, int display, int displayCount,
                                     std::optional<QRectF> screenRect, int windowType);

    // In the main window: the "remote_window_coords" answers of the other shown remote windows.
    QCoro::Task<QStringList> getOtherRemoteWindowCoords(int windowId);
    // In a remote window: the coordinates of the other remote windows, asked of the main window,
    // as the JSON object texts they were sent as. Fails when the reply is not a JSON list of JSON
    // object texts.
    QCoro::Task<QStringList> getOtherRemoteWindowCoordsFromMain(int ownWindowId);

    const std::set<int>& activeWindows() const { return m_activeWindows; }
    const std::set<int>& inactiveWindows() const { return m_inactiveWindows; }

    // Places an encoded session: in tabs mode into the kind's window (or a new one); in window
    // mode into the first hidden window of the kind, whose frame is restored unless a screen
    // rectangle is given, or else a new window. The tab moves and monitor sessions use it directly.
    QCoro::Task<MultiWindowCallResult> placeSession(bool openInTabs, WindowType type, QString methodName,
                                                    QString peerId, QString json,
                                                    std::optional<QRectF> screenRect = std::nullopt);

  private:
    std::vector<int>& windowList(WindowType type);
    QCoro::Task<int> newSessionWindow(WindowType type, QString peerId, QString json, bool hasScreenRect);
    QCoro::Task<> notifyActiveWindow();

    common::ShellCore& m_core;
    WindowService& m_windows;
    RestoreFrame m_restoreFrame;
    SaveFrame m_saveFrame;
    Timers& m_timers;

    std::set<int> m_inactiveWindows;
    std::set<int> m_activeWindows;
    std::vector<Listener> m_activeWindowListeners;
    std::vector<int> m_remoteDesktopWindows;
    std::vector<int> m_fileTransferWindows;
    std::vector<int> m_viewCameraWindows;
    std::vector<int> m_portForwardWindows;
};

}  // namespace quillmar::utils
