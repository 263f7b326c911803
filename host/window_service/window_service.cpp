/*
 * Keeps one record per window in m_windows, and the calls that control or query a window by ID
 * look it up through find, so an unknown or closing window is left alone and a query gives its
 * fallback. A record comes first and its App instance after it: at once for window 0, on a later
 * turn for the others. Closing runs the other way: the record moves to m_retired, and a later turn
 * destroys the instance, then the widget. Window-to-window calls wait in m_calls under their own
 * number until the first result settles them. Deferred work goes through later, which ties it to
 * m_alive.
 */
#include "host/window_service/window_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QScreen>

#include <exception>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::host {

using host_api::CallResult;
using host_api::WindowEvent;
using host_api::WindowId;

namespace {

constexpr const char* kTarget = "quillmar::host::window_service";

// Runs `work` on a later turn of the GUI thread's event loop, unless `alive` is gone by then.
void later(const std::shared_ptr<bool>& alive, std::function<void()> work) {
    // Only a weak reference travels with the work, so queued work cannot itself keep m_alive in
    // existence and then run on a destroyed service.
    std::weak_ptr<bool> guard = alive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, work = std::move(work)] {
            if (guard.lock()) work();
        },
        Qt::QueuedConnection);
}

// Position and size are rounded separately, so the right edge can differ from the rounded true
// edge: x 10.4 with width 100.4 gives 10 and 100, an edge at 110 although 110.8 would round to
// 111.
QRect toRect(const QRectF& frame) {
    return QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
}

std::string rectText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The session kind a window's argument names ("type"), for the log: the argument itself carries
// secrets and is never written.
std::string kindOf(const QString& argumentText) {
    // Text that is not a JSON object yields an empty object here, so it logs "none" like a missing
    // type. Only a JSON number counts: {"type":1} logs "1", {"type":"1"} logs "none".
    const QJsonValue type = QJsonDocument::fromJson(argumentText.toUtf8()).object().value(QStringLiteral("type"));
    return type.isDouble() ? std::to_string(type.toInt()) : std::string("none");
}

}  // namespace

// The value is wrapped in a one-element array because a JSON document holds only an array or
// object at its top, while a call may carry a bare string or number. An undefined value comes back
// as null.
QJsonValue deepCopy(const QJsonValue& value) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(text).array().at(0);
}

// The services are kept by reference and handed to each instance, so they must outlive this
// object.
WindowServiceImpl::WindowServiceImpl(host_api::AppEntryPoints app, host_api::HostServices& services)
    : m_app(app), m_services(services) {}

// The handler is cleared first so that closing window 0 here does not call back into the host.
// Closed windows are then retired directly, since their queued retirement will not run once
// m_alive is gone; retire removes the front record each time, which ends the loop.
WindowServiceImpl::~WindowServiceImpl() {
    m_mainWindowClosed = nullptr;
    closeAll();
    *m_alive = false;
    while (!m_retired.empty()) retire(m_retired.front());
}

// A window under close is still in the map for a while but already counts as absent, so code that
// runs during the close cannot change it or close it twice.
WindowServiceImpl::Window* WindowServiceImpl::find(WindowId id) const {
    auto it = m_windows.find(id);
    return it == m_windows.end() || it->second->closing ? nullptr : it->second.get();
}

HostWindow* WindowServiceImpl::widget(WindowId id) const {
    Window* window = find(id);
    return window ? window->widget.get() : nullptr;
}

// The caller must pass an ID that is not in use, because the entry in m_windows is overwritten.
// The callbacks hold the ID rather than the record, so an event that arrives before the record is
// stored or after closing began finds nothing and is dropped. The user's close request is deferred
// so that the widget is not torn down inside its own event handling.
WindowServiceImpl::Window& WindowServiceImpl::addWindow(WindowId id) {
    auto window = std::make_unique<Window>();
    window->id = id;
    window->widget = std::make_unique<HostWindow>(
        id, [this, id](WindowEvent event) { emitEvent(id, event); },
        [this, id] { later(m_alive, [this, id] { close(id); }); });
    window->widget->setTitleBarTheme(m_titleBarTheme);
    // The reference is taken before the pointer moves into the map; the record itself stays where
    // it is on the heap.
    Window& ref = *window;
    m_windows[id] = std::move(window);
    return ref;
}

// A window closed before its queued start is skipped, and an instance is not started twice. The
// instance is stored before it runs, so a close made during the run can already shut it down. The
// arguments are passed by address and are only sure to live for the length of that call.
void WindowServiceImpl::startInstance(WindowId id, const QStringList& arguments) {
    Window* window = find(id);
    if (!window || window->instance) return;
    window->instance = m_app.create(&m_services, id, window->widget.get());
    m_app.run(window->instance, &arguments);
}

void WindowServiceImpl::openMainWindow(const QStringList& arguments) {
    if (m_windows.contains(0)) return;
    addWindow(0);
    startInstance(0, arguments);
}

// The ID is usable as soon as this returns, so the creator can set a frame, a listener or a method
// handler before the instance starts. The first window made here gets ID 1 and the arguments
// "multi_window", "1" and the given text.
WindowId WindowServiceImpl::createWindow(const QString& argumentText) {
    WindowId id = m_nextId++;
    VORN_DEBUG(kTarget, "window {} created, type {}", id, kindOf(argumentText));
    addWindow(id);
    QStringList arguments{QStringLiteral("multi_window"), QString::number(id), argumentText};
    later(m_alive, [this, id, arguments] { startInstance(id, arguments); });
    return id;
}

// The list is a copy in ascending ID order, so closeAll can erase windows while it walks through
// it.
QList<WindowId> WindowServiceImpl::subWindowIds() const {
    QList<WindowId> ids;
    for (const auto& [id, window] : m_windows)
        if (id != 0 && !window->closing) ids << id;
    return ids;
}

bool WindowServiceImpl::exists(WindowId id) const { return find(id) != nullptr; }

QWidget* WindowServiceImpl::windowWidget(WindowId id) const { return widget(id); }

// A hidden window has no frame, just like an unknown one. The rectangle leaves out the system's
// title bar and borders.
std::optional<QRectF> WindowServiceImpl::frame(WindowId id) const {
    HostWindow* w = widget(id);
    if (!w || !w->isVisible()) return std::nullopt;
    return QRectF(w->geometry());
}

void WindowServiceImpl::setFrame(WindowId id, const QRectF& frame) {
    apply(id, [&](HostWindow& w) {
        VORN_DEBUG(kTarget, "window {} frame {}", id, rectText(toRect(frame)));
        w.setFrame(toRect(frame));
    });
}

// Centres within the available area, which leaves out space reserved by the system such as a
// taskbar. An 800x600 window on an area of 1920x1040 at 0,0 lands at 560,220. Without any screen
// the window stays where it is.
void WindowServiceImpl::center(WindowId id) {
    HostWindow* w = widget(id);
    if (!w) return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect g = w->geometry();
    g.moveCenter(screen->availableGeometry().center());
    VORN_DEBUG(kTarget, "window {} centred, frame {} on a screen of {}", id, rectText(g),
               rectText(screen->availableGeometry()));
    w->setFrame(g);
}

void WindowServiceImpl::setTitle(WindowId id, const QString& title) {
    apply(id, [&](HostWindow& w) {
        VORN_DEBUG(kTarget, "window {} title \"{}\"", id, title.toStdString());
        w.setWindowTitle(title);
    });
}

QString WindowServiceImpl::title(WindowId id) const {
    return query(id, QString(), [](const HostWindow& w) { return w.windowTitle(); });
}

void WindowServiceImpl::show(WindowId id) {
    apply(id, [id](HostWindow& w) {
        VORN_DEBUG(kTarget, "window {} shown", id);
        w.show();
    });
}

void WindowServiceImpl::hide(WindowId id) {
    apply(id, [id](HostWindow& w) {
        VORN_DEBUG(kTarget, "window {} hidden", id);
        w.hide();
    });
}

bool WindowServiceImpl::isVisible(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isVisible(); });
}

// Raising changes only the stacking order and activating asks for the keyboard focus. The window
// system may refuse the latter, so isFocused can still answer false afterwards.
void WindowServiceImpl::focus(WindowId id) {
    apply(id, [](HostWindow& w) {
        w.raise();
        w.activateWindow();
    });
}

bool WindowServiceImpl::isFocused(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isActiveWindow(); });
}

// Bits in `off` are cleared before those in `on` are set, and the others are kept. The state is
// set before showing, so a hidden window appears in its new state.
void WindowServiceImpl::setStates(WindowId id, Qt::WindowStates on, Qt::WindowStates off, bool show) {
    apply(id, [&](HostWindow& w) {
        w.setWindowState((w.windowState() & ~off) | on);
        if (show) w.show();
    });
}

// Tests one bit alone: a window minimised while maximised answers true for both.
bool WindowServiceImpl::hasState(WindowId id, Qt::WindowState state) const {
    return query(id, false, [&](const HostWindow& w) { return w.windowState().testFlag(state); });
}

void WindowServiceImpl::minimize(WindowId id) {
    if (exists(id)) VORN_DEBUG(kTarget, "window {} minimised", id);
    setStates(id, Qt::WindowMinimized, {}, false);
}

bool WindowServiceImpl::isMinimized(WindowId id) const { return hasState(id, Qt::WindowMinimized); }

// Clears only the minimised bit, so a window that was maximised before comes back maximised.
void WindowServiceImpl::restore(WindowId id) { setStates(id, {}, Qt::WindowMinimized, true); }

// The minimised bit has to go as well, or the window would stay iconified.
void WindowServiceImpl::maximize(WindowId id) { setStates(id, Qt::WindowMaximized, Qt::WindowMinimized, true); }

// Does not show the window, so a hidden one stays hidden.
void WindowServiceImpl::unmaximize(WindowId id) { setStates(id, {}, Qt::WindowMaximized, false); }

bool WindowServiceImpl::isMaximized(WindowId id) const { return hasState(id, Qt::WindowMaximized); }

void WindowServiceImpl::setFullScreen(WindowId id, bool fullScreen) {
    if (fullScreen)
        setStates(id, Qt::WindowFullScreen, {}, true);
    else
        setStates(id, {}, Qt::WindowFullScreen, true);
}

bool WindowServiceImpl::isFullScreen(WindowId id) const { return hasState(id, Qt::WindowFullScreen); }

void WindowServiceImpl::setOpacity(WindowId id, double opacity) {
    apply(id, [&](HostWindow& w) {
        VORN_DEBUG(kTarget, "window {} opacity {}", id, opacity);
        w.setWindowOpacity(opacity);
    });
}

// An unknown window answers 0.0, the same as a fully transparent one; exists tells them apart.
double WindowServiceImpl::opacity(WindowId id) const {
    return query(id, 0.0, [](const HostWindow& w) { return w.windowOpacity(); });
}

void WindowServiceImpl::setResizable(WindowId id, bool resizable) {
    apply(id, [&](HostWindow& w) { w.setResizable(resizable); });
}

bool WindowServiceImpl::isResizable(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isResizable(); });
}

void WindowServiceImpl::setMovable(WindowId id, bool movable) {
    apply(id, [&](HostWindow& w) { w.setMovable(movable); });
}

bool WindowServiceImpl::isMovable(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isMovable(); });
}

void WindowServiceImpl::startDragging(WindowId id) {
    apply(id, [](HostWindow& w) { w.startDragging(); });
}

void WindowServiceImpl::setAlwaysOnTop(WindowId id, bool onTop) {
    apply(id, [&](HostWindow& w) { w.setAlwaysOnTop(onTop); });
}

bool WindowServiceImpl::isAlwaysOnTop(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isAlwaysOnTop(); });
}

void WindowServiceImpl::setTitleBarHidden(WindowId id, bool hidden) {
    apply(id, [&](HostWindow& w) { w.setTitleBarHidden(hidden); });
}

bool WindowServiceImpl::isTitleBarHidden(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isTitleBarHidden(); });
}

// The flag concerns a close by the user; close on this service does not look at it.
void WindowServiceImpl::setPreventClose(WindowId id, bool prevent) {
    apply(id, [&](HostWindow& w) { w.setPreventClose(prevent); });
}

bool WindowServiceImpl::isPreventClose(WindowId id) const {
    return query(id, false, [](const HostWindow& w) { return w.isPreventClose(); });
}

void WindowServiceImpl::setTitleBarTheme(const QString& theme) {
    m_titleBarTheme = theme;
    // No null check is needed: retire resets a widget only after its record has left m_windows.
    for (auto& [id, window] : m_windows) window->widget->setTitleBarTheme(theme);
}

QString WindowServiceImpl::titleBarTheme(WindowId id) const {
    return query(id, QString(), [](const HostWindow& w) { return w.titleBarTheme(); });
}

// The order matters. Marking the record first makes a nested close return and drops events raised
// by hiding. Pending calls fail before the shutdown, so the instance's coroutines still find it
// running.
void WindowServiceImpl::close(WindowId id) {
    Window* window = find(id);
    if (!window) return;
    VORN_DEBUG(kTarget, "closing window {}", id);
    window->closing = true;
    failCalls(id);
    if (window->instance) m_app.shutdown(window->instance);
    window->widget->hide();
    // The instance and its views go on a later turn: the close may come from a coroutine of the
    // instance itself, which must be able to return first.
    std::shared_ptr<Window> record = std::move(m_windows[id]);
    // The move left a null pointer in the map, which find would dereference, so the entry must go
    // before any other code runs.
    m_windows.erase(id);
    m_retired.push_back(record);
    later(m_alive, [this, record] { retire(record); });
    // Told last, when window 0 is out of the map and its retirement is queued.
    if (id == 0 && m_mainWindowClosed) m_mainWindowClosed();
}

// The erase doubles as a check that the record is still waiting, so each is torn down once. The
// instance goes before the widget it was created with.
void WindowServiceImpl::retire(std::shared_ptr<Window> record) {
    if (!std::erase(m_retired, record)) return;
    if (UiInstance* instance = std::exchange(record->instance, nullptr)) m_app.destroy(instance);
    record->widget.reset();
}

void WindowServiceImpl::closeAll() {
    for (WindowId id : subWindowIds()) close(id);
    close(0);
}

// The window holds the listener weakly, so the caller must keep the returned subscription;
// dropping it ends the listening. An unknown window gives null.
host_api::Subscription WindowServiceImpl::addEventListener(WindowId id, std::function<void(WindowEvent)> listener) {
    Window* window = find(id);
    if (!window) return nullptr;
    auto entry = std::make_shared<Listener>(Listener{std::move(listener)});
    window->listeners.push_back(entry);
    return entry;
}

// Strong references are collected before any callback runs, so a listener may drop subscriptions,
// add listeners or close the window. One added during the round waits for the next event, and one
// dropped during it still gets this event.
void WindowServiceImpl::emitEvent(WindowId id, WindowEvent event) {
    Window* window = find(id);
    if (!window) return;
    std::vector<std::shared_ptr<Listener>> live;
    for (const auto& weak : window->listeners)
        if (auto l = weak.lock()) live.push_back(std::move(l));
    std::erase_if(window->listeners, [](const auto& weak) { return weak.expired(); });
    for (const auto& l : live) l->callback(event);
}

void WindowServiceImpl::setMethodHandler(WindowId id, host_api::MethodHandler handler) {
    if (Window* window = find(id)) window->handler = std::move(handler);
}

async::Future<CallResult> WindowServiceImpl::invokeMethod(WindowId from, WindowId target, const QString& method,
                                                          const QJsonValue& arguments) {
    QJsonValue copy = deepCopy(arguments);
    VORN_DEBUG(kTarget, "window call {} -> {} {} with args {}", from, target, method.toStdString(),
               redact::redact_text(QJsonDocument(QJsonArray{copy}).toJson(QJsonDocument::Compact).toStdString()));
    uint64_t callId = m_nextCallId++;
    auto& call = m_calls[callId];
    call.from = from;
    call.target = target;
    auto future = call.promise.future();
    // Coroutines resumed by failCalls can make new calls after it has gone through m_calls. Such a
    // call is failed here instead of reaching its target.
    if (m_windows.contains(from) && m_windows.at(from)->closing) {
        settleLater(callId, CallResult{{}, QStringLiteral("window %1 is closing").arg(from)});
        return future;
    }
    later(m_alive, [this, callId, from, target, method, copy] {
        // The caller may have closed since, which removed the call, so the handler does not run.
        // The target and its handler are looked up only now, so a handler set just after the call
        // was made still receives it.
        if (!m_calls.contains(callId)) return;
        Window* window = find(target);
        if (!window) return settleLater(callId, CallResult{{}, QStringLiteral("window %1 not found").arg(target)});
        if (!window->handler)
            return settleLater(callId, CallResult{{}, QStringLiteral("window %1 has no method handler").arg(target)});
        // The returned task can be dropped: a QCoro coroutine starts at once and carries on
        // without it.
        runCall(callId, window->handler, from, method, copy);
    });
    return future;
}

// Parameters are taken by value because they must survive the suspension, during which the
// window's handler may be replaced or its record destroyed.
QCoro::Task<void> WindowServiceImpl::runCall(uint64_t callId, host_api::MethodHandler handler, WindowId from,
                                             QString method, QJsonValue arguments) {
    std::weak_ptr<bool> alive = m_alive;
    CallResult result;
    try {
        QJsonValue reply = co_await handler(from, method, arguments);
        result.reply = deepCopy(reply);
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    } catch (...) {
        result.error = QStringLiteral("the method handler failed");
    }
    // The service may have gone while the handler was suspended, so the guard is tested before any
    // member is touched.
    if (alive.lock()) settleLater(callId, std::move(result));
}

void WindowServiceImpl::settleLater(uint64_t callId, CallResult result) {
    later(m_alive, [this, callId, result = std::move(result)] {
        auto it = m_calls.find(callId);
        if (it == m_calls.end()) return;
        // The promise is copied out and the entry erased before resolving, because the resumed
        // caller may start calls or close windows and so change m_calls.
        auto promise = it->second.promise;
        m_calls.erase(it);
        promise.resolve(result);
    });
}

// Calls made by the window are taken out and settled before this returns; calls made to it by
// others stay pending until a later turn. When window 2 closes, 2 to 0 and 2 to 2 fail now, 1 to 2
// fails later and 1 to 0 is untouched. Resolving waits until the loop ends, since resumed code can
// change m_calls.
void WindowServiceImpl::failCalls(WindowId id) {
    std::vector<async::Promise<CallResult>> made;
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (it->second.from == id) {
            made.push_back(it->second.promise);
            it = m_calls.erase(it);
        } else {
            if (it->second.target == id)
                settleLater(it->first, CallResult{{}, QStringLiteral("window %1 closed").arg(id)});
            ++it;
        }
    }
    // The closing window's own coroutines resume now, while its instance still exists.
    for (auto& promise : made) promise.resolve(CallResult{{}, QStringLiteral("window %1 closed").arg(id)});
}

// A snapshot that does not follow later screen changes. Sizes are in device-independent pixels: a
// 3840x2160 panel with a ratio of 2 is listed as 1920x1080.
QList<host_api::ScreenInfo> WindowServiceImpl::screens() const {
    QList<host_api::ScreenInfo> out;
    for (QScreen* screen : QGuiApplication::screens())
        out << host_api::ScreenInfo{QRectF(screen->geometry()), QRectF(screen->availableGeometry()),
                                    screen->devicePixelRatio()};
    return out;
}

}  // namespace quillmar::host
