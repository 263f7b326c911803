#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/api/app_entry.h"
#include "host/api/host_services.h"
#include "host/window_service/host_window.h"

namespace quillmar::host {

// The multi-window service of the host: it creates windows, each with a UI instance of the App,
// controls them by ID, routes window events and carries window-to-window calls.
//
// Calls are queued both ways and never re-entrant: the handler runs on a later turn of the event
// loop, and the reply settles the caller's future on a later turn again, so a handler that
// calls back into its caller cannot deadlock. Arguments and replies are deep-copied. Closing a
// window fails the calls it made and the calls made to it.
class WindowServiceImpl : public host_api::WindowService {
  public:
    WindowServiceImpl(host_api::AppEntryPoints app, host_api::HostServices& services);
    ~WindowServiceImpl() override;

    // Opens window 0 and runs its instance with the process's arguments at once.
    void openMainWindow(const QStringList& arguments);
    // Called after window 0 was closed (the host then ends).
    void setMainWindowClosedHandler(std::function<void()> handler) { m_mainWindowClosed = std::move(handler); }
    // Applies a title-bar theme to every window, present and future.
    void setTitleBarTheme(const QString& theme);
    QString titleBarTheme(host_api::WindowId id) const;
    // Closes every window, sub-windows first.
    void closeAll();
    // Calls not yet answered (for diagnostics and tests).
    int pendingCallCount() const { return static_cast<int>(m_calls.size()); }

    host_api::WindowId createWindow(const QString& argumentText) override;
    QList<host_api::WindowId> subWindowIds() const override;
    bool exists(host_api::WindowId id) const override;
    QWidget* windowWidget(host_api::WindowId id) const override;

    std::optional<QRectF> frame(host_api::WindowId id) const override;
    void setFrame(host_api::WindowId id, const QRectF& frame) override;
    void center(host_api::WindowId id) override;
    void setTitle(host_api::WindowId id, const QString& title) override;
    QString title(host_api::WindowId id) const override;

    void show(host_api::WindowId id) override;
    void hide(host_api::WindowId id) override;
    bool isVisible(host_api::WindowId id) const override;
    void focus(host_api::WindowId id) override;
    bool isFocused(host_api::WindowId id) const override;
    void minimize(host_api::WindowId id) override;
    bool isMinimized(host_api::WindowId id) const override;
    void restore(host_api::WindowId id) override;
    void maximize(host_api::WindowId id) override;
    void unmaximize(host_api::WindowId id) override;
    bool isMaximized(host_api::WindowId id) const override;
    void setFullScreen(host_api::WindowId id, bool fullScreen) override;
    bool isFullScreen(host_api::WindowId id) const override;

    void setOpacity(host_api::WindowId id, double opacity) override;
    double opacity(host_api::WindowId id) const override;
    void setResizable(host_api::WindowId id, bool resizable) override;
    bool isResizable(host_api::WindowId id) const override;
    void setMovable(host_api::WindowId id, bool movable) override;
    bool isMovable(host_api::WindowId id) const override;
    void startDragging(host_api::WindowId id) override;
    void setAlwaysOnTop(host_api::WindowId id, bool onTop) override;
    bool isAlwaysOnTop(host_api::WindowId id) const override;
    void setTitleBarHidden(host_api::WindowId id, bool hidden) override;
    bool isTitleBarHidden(host_api::WindowId id) const override;
    void setPreventClose(host_api::WindowId id, bool prevent) override;
    bool isPreventClose(host_api::WindowId id) const override;
    void close(host_api::WindowId id) override;

    host_api::Subscription addEventListener(host_api::WindowId id,
                                            std::function<void(host_api::WindowEvent)> listener) override;

    void setMethodHandler(host_api::WindowId id, host_api::MethodHandler handler) override;
    async::Future<host_api::CallResult> invokeMethod(host_api::WindowId from, host_api::WindowId target,
                                                     const QString& method, const QJsonValue& arguments) override;

    QList<host_api::ScreenInfo> screens() const override;

  private:
    struct Listener {
        std::function<void(host_api::WindowEvent)> callback;
    };
    struct Window {
        host_api::WindowId id;
        std::unique_ptr<HostWindow> widget;
        UiInstance* instance = nullptr;
        host_api::MethodHandler handler;
        std::vector<std::weak_ptr<Listener>> listeners;
        bool closing = false;
    };
    struct PendingCall {
        host_api::WindowId from;
        host_api::WindowId target;
        async::Promise<host_api::CallResult> promise;
    };

    Window* find(host_api::WindowId id) const;
    HostWindow* widget(host_api::WindowId id) const;
    // Changes the window's widget; nothing for an unknown window.
    template <class Change>
    void apply(host_api::WindowId id, Change change) {
        if (HostWindow* w = widget(id)) change(*w);
    }
    // What `read` answers of the window's widget; `absent` for an unknown window.
    template <class T, class Read>
    T query(host_api::WindowId id, T absent, Read read) const {
        HostWindow* w = widget(id);
        return w ? read(*w) : absent;
    }
    void setStates(host_api::WindowId id, Qt::WindowStates on, Qt::WindowStates off, bool show);
    bool hasState(host_api::WindowId id, Qt::WindowState state) const;
    Window& addWindow(host_api::WindowId id);
    void startInstance(host_api::WindowId id, const QStringList& arguments);
    void emitEvent(host_api::WindowId id, host_api::WindowEvent event);
    QCoro::Task<void> runCall(uint64_t callId, host_api::MethodHandler handler, host_api::WindowId from, QString method,
                              QJsonValue arguments);
    // Settles a pending call on a later turn; a call already failed by a closing window is ignored.
    void settleLater(uint64_t callId, host_api::CallResult result);
    void failCalls(host_api::WindowId id);
    // By value: callers hand an element of m_retired, which retire erases.
    void retire(std::shared_ptr<Window> record);

    host_api::AppEntryPoints m_app;
    host_api::HostServices& m_services;
    std::map<host_api::WindowId, std::shared_ptr<Window>> m_windows;
    // Closed windows whose instance and widget are destroyed on a later turn.
    std::vector<std::shared_ptr<Window>> m_retired;
    host_api::WindowId m_nextId = 1;
    std::map<uint64_t, PendingCall> m_calls;
    uint64_t m_nextCallId = 1;
    QString m_titleBarTheme;
    std::function<void()> m_mainWindowClosed;
    // Guards queued work against running after the service is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A deep copy of a JSON value (through its compact text), so no data is shared between windows.
QJsonValue deepCopy(const QJsonValue& value);

}  // namespace quillmar::host
