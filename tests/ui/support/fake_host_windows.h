/*
 * Replaces the host's window service with records in memory, so that a view's window handling can
 * be tested without real windows. Overridden setters and queries meet in one map from ID to
 * Window: the queries read it through get(), which leaves the map unchanged, and the setters index
 * it directly. A test sets the scene through window(), lets the view act, and then checks the
 * stored state or the order of entries in `calls`.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/api/host_services.h"

namespace quillmar::testing {

// An in-memory multi-window service for views that drive their window: each window keeps its
// states and flags, the test raises window events, and every change and window-to-window call
// is recorded in order ("maximize(1)", "call 1->0 hide {"id":1}"). Calls to a window with a
// method handler are answered by it; other calls answer null.
class FakeHostWindows : public host_api::WindowService {
  public:
    // The defaults are the state of a window fresh from createWindow(): it is visible without a
    // show() and its title bar is hidden. Queries about an unknown ID answer with them too.
    struct Window {
        bool visible = true;
        bool focused = false;
        bool minimized = false;
        bool maximized = false;
        bool fullScreen = false;
        bool resizable = true;
        bool movable = true;
        bool onTop = false;
        bool titleBarHidden = true;
        bool preventClose = false;
        double opacity = 1.0;
        QRectF frame{100, 100, 800, 600};
        QString title;
        // Weak, so that dropping a subscription is all it takes to unsubscribe; expired entries
        // stay in the list and raise() passes over them.
        std::vector<std::weak_ptr<std::function<void(host_api::WindowEvent)>>> listeners;
        // Empty until setMethodHandler(); calls to the window are then answered without an error.
        host_api::MethodHandler handler;
    };

    FakeHostWindows();

    // Raises a window event as the window system would.
    void raise(host_api::WindowId id, host_api::WindowEvent event);
    // For a test to read or set state directly: a write here is not recorded and raises no event.
    // An unknown ID creates the window, and the reference holds until that window is closed.
    Window& window(host_api::WindowId id) { return m_windows[id]; }
    // While set, asking the window to leave full screen changes nothing (a window manager that
    // never reports it).
    bool keepFullScreen = false;
    // Nothing in this class clears the list, so a test interested only in later calls empties it
    // first.
    QStringList calls;

    // The argument text is neither kept nor recorded; only "create(1)" and the like shows in
    // `calls`.
    host_api::WindowId createWindow(const QString& argumentText) override;
    QList<host_api::WindowId> subWindowIds() const override;
    bool exists(host_api::WindowId id) const override { return m_windows.count(id) != 0; }
    // No widget stands behind these windows, so a view under test has to cope with null.
    QWidget* windowWidget(host_api::WindowId) const override { return nullptr; }

    // Empty for a hidden window as well as for a missing one.
    std::optional<QRectF> frame(host_api::WindowId id) const override;
    void setFrame(host_api::WindowId id, const QRectF& frame) override;
    void center(host_api::WindowId id) override;
    // Stored without an entry in `calls`, as are opacity, resizability, always-on-top, the title
    // bar and close prevention; a test checks those through their queries.
    void setTitle(host_api::WindowId id, const QString& title) override;
    QString title(host_api::WindowId id) const override;

    void show(host_api::WindowId id) override;
    void hide(host_api::WindowId id) override;
    bool isVisible(host_api::WindowId id) const override { return get(id).visible; }
    void focus(host_api::WindowId id) override;
    bool isFocused(host_api::WindowId id) const override { return get(id).focused; }
    // Like restore(), maximize() and unmaximize(), this sets the flag and records the call but
    // raises no event; a test whose view reacts to the event calls raise() itself.
    void minimize(host_api::WindowId id) override;
    bool isMinimized(host_api::WindowId id) const override { return get(id).minimized; }
    void restore(host_api::WindowId id) override;
    void maximize(host_api::WindowId id) override;
    void unmaximize(host_api::WindowId id) override;
    bool isMaximized(host_api::WindowId id) const override { return get(id).maximized; }
    void setFullScreen(host_api::WindowId id, bool fullScreen) override;
    bool isFullScreen(host_api::WindowId id) const override { return get(id).fullScreen; }

    void setOpacity(host_api::WindowId id, double opacity) override;
    double opacity(host_api::WindowId id) const override { return get(id).opacity; }
    void setResizable(host_api::WindowId id, bool resizable) override;
    bool isResizable(host_api::WindowId id) const override { return get(id).resizable; }
    // Recorded as "setMovable" or "setNotMovable", so the value can be read from the entry's name.
    void setMovable(host_api::WindowId id, bool movable) override;
    bool isMovable(host_api::WindowId id) const override { return get(id).movable; }
    void startDragging(host_api::WindowId id) override;
    void setAlwaysOnTop(host_api::WindowId id, bool onTop) override;
    bool isAlwaysOnTop(host_api::WindowId id) const override { return get(id).onTop; }
    void setTitleBarHidden(host_api::WindowId id, bool hidden) override;
    bool isTitleBarHidden(host_api::WindowId id) const override { return get(id).titleBarHidden; }
    // Only a stored flag: close() removes the window whatever its value.
    void setPreventClose(host_api::WindowId id, bool prevent) override;
    bool isPreventClose(host_api::WindowId id) const override { return get(id).preventClose; }
    void close(host_api::WindowId id) override;

    host_api::Subscription addEventListener(host_api::WindowId id,
                                            std::function<void(host_api::WindowEvent)> listener) override;
    // Replaces the window's earlier handler; calls already under way finish on the old one.
    void setMethodHandler(host_api::WindowId id, host_api::MethodHandler handler) override;
    async::Future<host_api::CallResult> invokeMethod(host_api::WindowId from, host_api::WindowId target,
                                                     const QString& method, const QJsonValue& arguments) override;
    QList<host_api::ScreenInfo> screens() const override;

  private:
    // Answers a shared default Window for an unknown ID, so a query never creates one.
    const Window& get(host_api::WindowId id) const;
    void record(const QString& what, host_api::WindowId id);

    // A std::map keeps references to its windows valid while others are added or closed, which
    // window() relies on, and gives subWindowIds() its order.
    std::map<host_api::WindowId, Window> m_windows;
    // Starts at 1 because the constructor makes window 0.
    host_api::WindowId m_nextId = 1;
};

}  // namespace quillmar::testing
