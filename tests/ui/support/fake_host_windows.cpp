/*
 * Keeps windows as plain records in a map and plays the window system for them. A setter stores
 * the new state, and many also add an entry to `calls`; only a change of full screen raises an
 * event by itself, and other events come from the test through raise(). Calls between windows go
 * through invokeMethod() to the target's handler, whose reply or error text settles the returned
 * future. Queries about an ID without a window read a default one, while setters create the window
 * they name.
 */
#include "tests/ui/support/fake_host_windows.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace quillmar::testing {

namespace {

QString jsonText(const QJsonValue& value) {
    // QJsonDocument takes only an array or an object at its top, so the value is wrapped in an
    // array and the two brackets are cut off again: "[5]" becomes "5".
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Everything is taken by value because the coroutine may outlast its caller: a handler that is
// replaced, or whose window closes, while its call is suspended still runs to its end on this
// copy.
QCoro::Task<> answer(host_api::MethodHandler handler, host_api::WindowId from, QString method, QJsonValue arguments,
                     async::Promise<host_api::CallResult> promise) {
    try {
        QJsonValue reply = co_await handler(from, method, arguments);
        promise.resolve(host_api::CallResult{reply, {}});
    } catch (const std::exception& error) {
        // An exception of the handler reaches the calling window as the error text of the result,
        // not as a throw.
        promise.resolve(host_api::CallResult{{}, QString::fromUtf8(error.what())});
    }
}

}  // namespace

// Window 0 exists from the start, and subWindowIds() leaves it out.
FakeHostWindows::FakeHostWindows() { m_windows[0]; }

const FakeHostWindows::Window& FakeHostWindows::get(host_api::WindowId id) const {
    // Stands in for any unknown ID, so isVisible() and isResizable() answer true there, as for a
    // fresh window; exists() tells the two apart.
    static const Window absent;
    auto it = m_windows.find(id);
    return it == m_windows.end() ? absent : it->second;
}

void FakeHostWindows::record(const QString& what, host_api::WindowId id) {
    calls << QStringLiteral("%1(%2)").arg(what).arg(id);
}

void FakeHostWindows::raise(host_api::WindowId id, host_api::WindowEvent event) {
    // Copies: a listener may subscribe or unsubscribe.
    const auto listeners = m_windows[id].listeners;
    for (const auto& weak : listeners) {
        // An expired entry belongs to a dropped subscription and is skipped, even if an earlier
        // listener dropped it during this same event. The lock keeps a listener alive while it
        // runs, should it end its own subscription. One added meanwhile first hears the next
        // event.
        if (auto listener = weak.lock()) {
            (*listener)(event);
        }
    }
}

host_api::WindowId FakeHostWindows::createWindow(const QString&) {
    // IDs count up from 1 and aren't given out again after close().
    const host_api::WindowId id = m_nextId++;
    m_windows[id];
    record(QStringLiteral("create"), id);
    return id;
}

QList<host_api::WindowId> FakeHostWindows::subWindowIds() const {
    QList<host_api::WindowId> ids;
    // The map is ordered, so the IDs come out ascending.
    for (const auto& [id, window] : m_windows) {
        if (id != 0) {
            ids << id;
        }
    }
    return ids;
}

std::optional<QRectF> FakeHostWindows::frame(host_api::WindowId id) const {
    // A hidden window has no frame to report, though the stored one is kept and is answered again
    // after show().
    if (!exists(id) || !get(id).visible) {
        return std::nullopt;
    }
    return get(id).frame;
}

void FakeHostWindows::setFrame(host_api::WindowId id, const QRectF& frame) {
    m_windows[id].frame = frame;
    record(QStringLiteral("setFrame"), id);
}

// Only the request is recorded; the frame stays as it was.
void FakeHostWindows::center(host_api::WindowId id) { record(QStringLiteral("center"), id); }

void FakeHostWindows::setTitle(host_api::WindowId id, const QString& title) { m_windows[id].title = title; }

QString FakeHostWindows::title(host_api::WindowId id) const { return get(id).title; }

void FakeHostWindows::show(host_api::WindowId id) {
    m_windows[id].visible = true;
    record(QStringLiteral("show"), id);
}

void FakeHostWindows::hide(host_api::WindowId id) {
    m_windows[id].visible = false;
    record(QStringLiteral("hide"), id);
}

void FakeHostWindows::focus(host_api::WindowId id) {
    // Other windows keep their focused flag, so a test that moves the focus clears the old one
    // through window().
    m_windows[id].focused = true;
    record(QStringLiteral("focus"), id);
}

void FakeHostWindows::minimize(host_api::WindowId id) {
    m_windows[id].minimized = true;
    record(QStringLiteral("minimize"), id);
}

void FakeHostWindows::restore(host_api::WindowId id) {
    m_windows[id].minimized = false;
    record(QStringLiteral("restore"), id);
}

void FakeHostWindows::maximize(host_api::WindowId id) {
    m_windows[id].maximized = true;
    record(QStringLiteral("maximize"), id);
}

void FakeHostWindows::unmaximize(host_api::WindowId id) {
    m_windows[id].maximized = false;
    record(QStringLiteral("unmaximize"), id);
}

void FakeHostWindows::setFullScreen(host_api::WindowId id, bool fullScreen) {
    // Recorded before the early return, so a request that changes nothing still shows in `calls`:
    // leaving full screen twice gives two entries but at most one event.
    record(fullScreen ? QStringLiteral("enterFullScreen") : QStringLiteral("leaveFullScreen"), id);
    Window& window = m_windows[id];
    if ((!fullScreen && keepFullScreen) || window.fullScreen == fullScreen) return;
    // Set before the event is raised, so a listener that asks isFullScreen() sees the new state.
    window.fullScreen = fullScreen;
    raise(id, fullScreen ? host_api::WindowEvent::EnterFullScreen : host_api::WindowEvent::LeaveFullScreen);
}

void FakeHostWindows::setOpacity(host_api::WindowId id, double opacity) { m_windows[id].opacity = opacity; }

void FakeHostWindows::setResizable(host_api::WindowId id, bool resizable) { m_windows[id].resizable = resizable; }

void FakeHostWindows::setMovable(host_api::WindowId id, bool movable) {
    m_windows[id].movable = movable;
    record(movable ? QStringLiteral("setMovable") : QStringLiteral("setNotMovable"), id);
}

void FakeHostWindows::startDragging(host_api::WindowId id) { record(QStringLiteral("startDragging"), id); }

void FakeHostWindows::setAlwaysOnTop(host_api::WindowId id, bool onTop) { m_windows[id].onTop = onTop; }

void FakeHostWindows::setTitleBarHidden(host_api::WindowId id, bool hidden) { m_windows[id].titleBarHidden = hidden; }

void FakeHostWindows::setPreventClose(host_api::WindowId id, bool prevent) { m_windows[id].preventClose = prevent; }

void FakeHostWindows::close(host_api::WindowId id) {
    // The listeners and the handler go with the window. No event is raised and preventClose isn't
    // consulted; a later invokeMethod() to this ID answers "not found".
    m_windows.erase(id);
    record(QStringLiteral("close"), id);
}

host_api::Subscription FakeHostWindows::addEventListener(host_api::WindowId id,
                                                         std::function<void(host_api::WindowEvent)> listener) {
    auto entry = std::make_shared<std::function<void(host_api::WindowEvent)>>(std::move(listener));
    // The window keeps only a weak reference, so the caller must hold the returned subscription
    // for as long as it wants events.
    m_windows[id].listeners.push_back(entry);
    return entry;
}

void FakeHostWindows::setMethodHandler(host_api::WindowId id, host_api::MethodHandler handler) {
    m_windows[id].handler = std::move(handler);
}

async::Future<host_api::CallResult> FakeHostWindows::invokeMethod(host_api::WindowId from, host_api::WindowId target,
                                                                  const QString& method, const QJsonValue& arguments) {
    // Written before the target is looked up, so failed calls are listed too. Method and arguments
    // are filled in by one arg() call, so a "%4" inside the method's name is not taken for a
    // placeholder.
    calls << QStringLiteral("call %1->%2 %3 %4").arg(from).arg(target).arg(method, jsonText(arguments));
    async::Promise<host_api::CallResult> promise;
    auto future = promise.future();
    auto it = m_windows.find(target);
    if (it == m_windows.end()) {
        promise.resolve(host_api::CallResult{{}, QStringLiteral("window %1 not found").arg(target)});
    } else if (!it->second.handler) {
        // A window without a handler gives an empty reply and no error, unlike a missing window.
        // With a handler, answer() goes on by itself with a copy of the promise and settles the
        // future when the handler is done.
        promise.resolve(host_api::CallResult{{}, {}});
    } else {
        (void)answer(it->second.handler, from, method, arguments, promise);
    }
    return future;
}

QList<host_api::ScreenInfo> FakeHostWindows::screens() const {
    // One screen at scale 1; the second rectangle ends 40 px above the bottom of the first.
    return {host_api::ScreenInfo{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040), 1.0}};
}

}  // namespace quillmar::testing
