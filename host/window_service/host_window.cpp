#include "host/window_service/host_window.h"

#include <QCloseEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace quillmar::host {

using host_api::WindowEvent;

HostWindow::HostWindow(host_api::WindowId id, EventSink events, CloseRequest closeRequest)
    : m_id(id), m_events(std::move(events)), m_closeRequest(std::move(closeRequest)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void HostWindow::setResizable(bool resizable) {
    m_resizable = resizable;
    if (resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void HostWindow::setFlag(Qt::WindowType flag, bool on) {
    if (windowFlags().testFlag(flag) == on) return;
    bool visible = isVisible();
    setWindowFlag(flag, on);
    // Changing the flags of a shown window hides it; show it again as it was.
    if (visible) show();
}

void HostWindow::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }

bool HostWindow::isAlwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void HostWindow::setTitleBarHidden(bool hidden) { setFlag(Qt::FramelessWindowHint, hidden); }

bool HostWindow::isTitleBarHidden() const { return windowFlags().testFlag(Qt::FramelessWindowHint); }

void HostWindow::setFrame(const QRect& frame) {
    if (!m_resizable) setFixedSize(frame.size());
    setGeometry(frame);
}

void HostWindow::startDragging() {
    if (!m_movable) return;
    if (QWindow* handle = windowHandle()) handle->startSystemMove();
}

bool HostWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
            m_events(WindowEvent::Move);
            break;
        case QEvent::Resize:
            m_events(WindowEvent::Resize);
            break;
        case QEvent::WindowActivate:
            m_events(WindowEvent::Focus);
            break;
        case QEvent::WindowDeactivate:
            m_events(WindowEvent::Blur);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void HostWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        auto now = windowState();
        if (now.testFlag(Qt::WindowMinimized) && !old.testFlag(Qt::WindowMinimized)) m_events(WindowEvent::Minimize);
        if (now.testFlag(Qt::WindowMaximized) && !old.testFlag(Qt::WindowMaximized)) m_events(WindowEvent::Maximize);
        if (!now.testFlag(Qt::WindowMaximized) && old.testFlag(Qt::WindowMaximized)) m_events(WindowEvent::Unmaximize);
    }
    QWidget::changeEvent(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // The window is closed by the service (which destroys its instance), never by Qt itself.
    event->ignore();
    m_events(WindowEvent::Close);
    if (!m_preventClose && m_closeRequest) m_closeRequest();
}

}  // namespace quillmar::host
