/*
 * Window state lives in observables, and the resize edge and border are derived from the
 * fullscreen and maximised flags whenever a setter here changes them. The input source is a cache
 * of the core's answer, and resolution choices are kept per peer and display.
 */
#include "ui/models/state_model.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/number_text.h"

namespace quillmar::state_model {

StateGlobal::StateGlobal(FullscreenRequest requestFullscreen) : m_requestFullscreen(std::move(requestFullscreen)) {}

void StateGlobal::setFullscreen(bool value, bool procWnd) {
    if (fullscreen.value() == value) {
        return;
    }
    // Set first, because procFullscreenNative reads this value for the edge, the border and the
    // window request.
    fullscreen.set(value);
    showTabBar.set(!value);
    procFullscreenNative(procWnd);
}

void StateGlobal::procFullscreenNative(bool procWnd) {
    const double edge = refreshResizeEdgeSize();
    VORN_DEBUG("ui::state", "fullscreen: {}, resizeEdgeSize: {}", fullscreen.value(), utils::decimalText(edge));
    windowBorderWidth.set(fullscreen.value() ? 0.0 : common::kWindowBorderWidth);
    // The request may be empty, and calling an empty std::function throws.
    if (procWnd && m_requestFullscreen) {
        m_requestFullscreen(windowId, fullscreen.value());
    }
}

double StateGlobal::refreshResizeEdgeSize() {
    const double edge = (fullscreen.value() || isMaximized.value()) ? 0.0 : kResizeEdgeSize;
    resizeEdgeSize.set(edge);
    return edge;
}

void StateGlobal::setMaximized(bool value) {
    // A change during fullscreen is dropped, not remembered: leaving fullscreen computes the edge
    // from the earlier maximised value.
    if (fullscreen.value() || isMaximized.value() == value) {
        return;
    }
    isMaximized.set(value);
    refreshResizeEdgeSize();
}

QString StateGlobal::getInputSource(common::ShellCore& core, bool force) {
    if (force || inputSource.isEmpty()) {
        inputSource = core.mainGetInputSource();
    }
    return inputSource;
}

QCoro::Task<> StateGlobal::setInputSource(common::ShellCore& core, QUuid sessionId, QString value) {
    co_await core.mainSetInputSource(sessionId, value);
    // Read back so the cache holds what the core reports, not what was asked for.
    inputSource = core.mainGetInputSource();
}

void StateGlobal::setLastResolutionGroupValue(const QString& peerId, int display, std::optional<QString> value) {
    lastResolutionGroupValues[peerId][display] = std::move(value);
}

std::optional<QString> StateGlobal::getLastResolutionGroupValue(const QString& peerId, int display) const {
    const auto peer = lastResolutionGroupValues.constFind(peerId);
    if (peer == lastResolutionGroupValues.constEnd()) {
        return std::nullopt;
    }
    // An unknown display and a stored empty choice both give none.
    return peer->value(display, std::nullopt);
}

void StateGlobal::resetLastResolutionGroupValues(const QString& peerId) { lastResolutionGroupValues[peerId] = {}; }

}  // namespace quillmar::state_model
