/*
 * Forwards the calls of one window's manager and frame store to the host's window service. The two
 * classes treat failure differently: HostWindowService throws when a call to another window fails,
 * while HostFrameControl falls back to a default frame or an empty optional. Both keep references
 * only, so the service and the state must outlive them.
 */
#include "ui/utils/host_windows.h"

#include <stdexcept>

#include "ui/utils/spawn.h"

namespace quillmar::utils {

namespace {

constexpr host_api::WindowId kMainWindow = 0;

// Takes the method and argument by value because the coroutine may still need them after its
// caller returned. It uses the service but not the HostFrameControl that started it, so only the
// service must last until the call ends.
QCoro::Task<> sendQuietly(host_api::WindowService& windows, host_api::WindowId from, host_api::WindowId target,
                          QString method, QJsonValue argument) {
    const host_api::CallResult result = co_await windows.invokeMethod(from, target, method, argument);
    if (!result.ok()) {
        throw std::runtime_error(method.toStdString() + ": " + result.error.toStdString());
    }
}

}  // namespace

HostWindowService::HostWindowService(host_api::WindowService& windows, host_api::WindowId ownId)
    : m_windows(windows), m_ownId(ownId) {}

int HostWindowService::createWindow(const QString& argument) {
    return static_cast<int>(m_windows.createWindow(argument));
}

void HostWindowService::setFrame(int windowId, const QRectF& frame) { m_windows.setFrame(windowId, frame); }

void HostWindowService::center(int windowId) { m_windows.center(windowId); }

void HostWindowService::setTitle(int windowId, const QString& title) { m_windows.setTitle(windowId, title); }

void HostWindowService::show(int windowId) { m_windows.show(windowId); }

// This and close() check the window first and throw if it is missing; the setters above pass the
// id on unchecked.
void HostWindowService::setPreventClose(int windowId, bool prevent) {
    requireWindow(windowId);
    m_windows.setPreventClose(windowId, prevent);
}

void HostWindowService::close(int windowId) {
    requireWindow(windowId);
    m_windows.close(windowId);
}

void HostWindowService::requireWindow(int windowId) const {
    if (!m_windows.exists(windowId)) {
        throw std::runtime_error("window " + std::to_string(windowId) + " not found");
    }
}

// Touches no member after the wait, only its own parameters and the result. A failure of
// "get_remote_list" on window 3 reads "window 3 get_remote_list: " followed by the host's error.
QCoro::Task<QJsonValue> HostWindowService::invokeMethod(int windowId, QString method, QJsonValue argument) {
    const host_api::CallResult result = co_await m_windows.invokeMethod(m_ownId, windowId, method, argument);
    if (!result.ok()) {
        throw std::runtime_error("window " + std::to_string(windowId) + " " + method.toStdString() + ": " +
                                 result.error.toStdString());
    }
    QJsonValue reply = result.reply;
    co_return reply;
}

HostFrameControl::HostFrameControl(host_api::WindowService& windows, host_api::WindowId ownId,
                                   state_model::StateGlobal& state)
    : m_windows(windows), m_ownId(ownId), m_state(state) {}

QList<QRectF> HostFrameControl::screenVisibleFrames() {
    QList<QRectF> frames;
    for (const host_api::ScreenInfo& screen : m_windows.screens()) {
        frames << screen.visibleFrame;
    }
    return frames;
}

// The main window is expressed as no id: own id 0 gives an empty optional, own id 3 gives 3.
std::optional<int> HostFrameControl::ownWindowId() {
    return m_ownId == kMainWindow ? std::nullopt : std::optional<int>(static_cast<int>(m_ownId));
}

bool HostFrameControl::ownFullscreen() { return m_state.fullscreen.value(); }

void HostFrameControl::setOwnFullscreen() { m_state.setFullscreen(true); }

void HostFrameControl::mainCentre() { m_windows.center(kMainWindow); }

// The host sets position and size together, so a move reads the current size and writes it back: a
// window of 800 x 600 moved to (100, 50) gets the frame (100, 50, 800, 600). Without a known frame
// the size becomes 1280 x 720.
void HostFrameControl::mainMoveTo(QPointF corner) {
    const QRectF frame = m_windows.frame(kMainWindow).value_or(QRectF(QPointF(), QSizeF(1280, 720)));
    m_windows.setFrame(kMainWindow, QRectF(corner, frame.size()));
}

// The counterpart of mainMoveTo: keeps the top-left corner and replaces the size. Without a known
// frame the corner is (0, 0).
void HostFrameControl::mainSetSize(QSizeF size) {
    const QRectF frame = m_windows.frame(kMainWindow).value_or(QRectF());
    m_windows.setFrame(kMainWindow, QRectF(frame.topLeft(), size));
}

void HostFrameControl::mainMaximize() { m_windows.maximize(kMainWindow); }

bool HostFrameControl::mainIsMaximized() { return m_windows.isMaximized(kMainWindow); }

QRectF HostFrameControl::mainBounds() { return m_windows.frame(kMainWindow).value_or(QRectF()); }

void HostFrameControl::windowCentre(int windowId) { m_windows.center(windowId); }

void HostFrameControl::windowSetFrame(int windowId, QRectF frame) { m_windows.setFrame(windowId, frame); }

void HostFrameControl::windowMaximize(int windowId) { m_windows.maximize(windowId); }

void HostFrameControl::sendSetFullscreen(int windowId) {
    // The argument is the text "true", not a JSON boolean, so a receiver has to compare it as
    // text. Nothing is returned to the caller, which does not learn whether the other window
    // obeyed.
    spawn(sendQuietly(m_windows, m_ownId, windowId, QStringLiteral("set_fullscreen"), QStringLiteral("true")),
          "set_fullscreen");
}

// The host answers this and windowFrame directly, so both tasks complete without waiting.
QCoro::Task<bool> HostFrameControl::windowIsMaximized(int windowId) { co_return m_windows.isMaximized(windowId); }

QCoro::Task<std::optional<QRectF>> HostFrameControl::windowFrame(int windowId) { co_return m_windows.frame(windowId); }

QCoro::Task<std::optional<QString>> HostFrameControl::remoteList(int windowId) {
    const QString method = QStringLiteral("get_remote_list");
    const QJsonValue none;
    const host_api::CallResult result = co_await m_windows.invokeMethod(m_ownId, windowId, method, none);
    // A failed call and a reply that is not a text both give none, unlike
    // HostWindowService::invokeMethod, which throws. An empty text is still an answer and is
    // returned as such.
    if (!result.ok() || !result.reply.isString()) {
        co_return std::nullopt;
    }
    co_return result.reply.toString();
}

}  // namespace quillmar::utils
