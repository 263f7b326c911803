#include "ui/models/state_model.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/number_text.h"

namespace quillmar::state_model {

StateGlobal::StateGlobal(FullscreenRequest requestFullscreen) : m_requestFullscreen(std::move(requestFullscreen)) {}

void StateGlobal::setFullscreen(bool value, bool procWnd) {
    if (fullscreen.value() == value) {
        return;
    }
    fullscreen.set(value);
    showTabBar.set(!value);
    procFullscreenNative(procWnd);
}

void StateGlobal::procFullscreenNative(bool procWnd) {
    const double edge = refreshResizeEdgeSize();
    VORN_DEBUG("ui::state", "fullscreen: {}, resizeEdgeSize: {}", fullscreen.value(), utils::decimalText(edge));
    windowBorderWidth.set(fullscreen.value() ? 0.0 : common::kWindowBorderWidth);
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
    isMaximized.set(value);
    refreshResizeEdgeSize();
}

}  // namespace quillmar::state_model
