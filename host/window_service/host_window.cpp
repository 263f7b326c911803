/*
 * Draws a window's own close, minimize and zoom buttons and reports Qt's window events to the sink
 * given at construction. A click goes from ControlButton through WindowControls to
 * HostWindow::onControl, which changes the window state or calls close(); the outcome comes back
 * through changeEvent or closeEvent. The hidden title bar and always-on-top are read from the
 * window flags, not stored apart. placeControls derives the buttons' visibility from the frame
 * flag and the full-screen state, so it must run after either changes.
 */
#include "host/window_service/host_window.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace quillmar::host {

using host_api::WindowEvent;

namespace {

constexpr QRgb kCloseHover = 0xFFC42B1C;

// The names serve as object names: ControlButton sets them and WindowControls::button searches by
// them, so both must go through this function.
const char* controlName(WindowControls::Control control) {
    switch (control) {
        case WindowControls::Control::close:
            return "windowControl:close";
        case WindowControls::Control::minimize:
            return "windowControl:minimize";
        case WindowControls::Control::zoom:
            break;
    }
    return "windowControl:zoom";
}

// One control: its glyph, a rounded hover background (red for close) and a click.
class ControlButton : public QWidget {
  public:
    ControlButton(WindowControls::Control control, std::function<void()> onClick)
        : m_control(control), m_onClick(std::move(onClick)) {
        setObjectName(QString::fromLatin1(controlName(control)));
        setFixedSize(WindowControls::kButtonSize, WindowControls::kButtonSize);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The glyphs stand on the App's bar, drawn in the window's palette: the App's theme once
        // it applied one, else the desktop's. A palette change repaints the button.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        const bool close = m_control == WindowControls::Control::close;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hovered) {
            p.setPen(Qt::NoPen);
            // The non-close backgrounds are translucent, about 16% white (40 of 255) on dark and
            // 11% black (28 of 255) on light, so the bar shows through.
            p.setBrush(close ? QColor::fromRgba(kCloseHover)
                             : (dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 28)));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        const QColor glyph =
            m_hovered && close ? QColor(Qt::white) : (dark ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x60, 0x60, 0x60));
        p.setPen(QPen(glyph, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The hover background left its brush set, and without this reset drawRect would fill the
        // zoom glyph.
        p.setBrush(Qt::NoBrush);
        const QRectF box = QRectF(rect()).adjusted(7, 7, -7, -7);
        switch (m_control) {
            case WindowControls::Control::close:
                p.drawLine(box.topLeft(), box.bottomRight());
                p.drawLine(box.topRight(), box.bottomLeft());
                break;
            case WindowControls::Control::minimize:
                p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
                break;
            case WindowControls::Control::zoom:
                p.drawRect(box);
                break;
        }
    }
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        m_hovered = false;
        update();
    }
    // Accepting the press keeps it from reaching the parent widgets and makes this button the one
    // that receives the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The click counts on release inside the button, so pressing, moving off and letting go
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onClick();
        }
    }

  private:
    WindowControls::Control m_control;
    std::function<void()> m_onClick;
    bool m_hovered = false;
};

}  // namespace

WindowControls::WindowControls(QWidget* window, std::function<void(Control)> onControl)
    : QWidget(window), m_onControl(std::move(onControl)) {
    setObjectName(QStringLiteral("windowControls"));
    auto* row = new QHBoxLayout(this);
    // The top margin centres the buttons in the bar: half of the height they leave free, rounded
    // down.
    row->setContentsMargins(4, (kBarHeight - kButtonSize) / 2, 0, 0);
    row->setSpacing(2);
    for (Control control : {Control::close, Control::minimize, Control::zoom}) {
        row->addWidget(new ControlButton(control, [this, control] { m_onControl(control); }));
    }
    setFixedSize(kGapWidth, kBarHeight);
}

// findChild goes by object name; the constructor has made a button for each of the three controls.
QWidget* WindowControls::button(Control control) const {
    return findChild<QWidget*>(QString::fromLatin1(controlName(control)));
}

HostWindow::HostWindow(host_api::WindowId id, EventSink events, CloseRequest closeRequest)
    : m_id(id), m_events(std::move(events)), m_closeRequest(std::move(closeRequest)) {
    // Closing must not delete the object, since its owner decides when the window goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_controls = new WindowControls(this, [this](WindowControls::Control control) { onControl(control); });
    placeControls();
}

void HostWindow::setTitleBarTheme(const QString& theme) { m_titleBarTheme = theme; }

void HostWindow::onControl(WindowControls::Control control) {
    switch (control) {
        case WindowControls::Control::close:
            // As the system's close control: through prevent-close.
            close();
            break;
        case WindowControls::Control::minimize:
            // Adding the flag keeps the others, so a maximized window that is minimized still
            // carries its maximized state for when it is restored.
            setWindowState(windowState() | Qt::WindowMinimized);
            break;
        case WindowControls::Control::zoom:
            // XOR flips only the maximized flag: a normal window becomes maximized, a maximized
            // one normal, and other state flags stay.
            setWindowState(windowState() ^ Qt::WindowMaximized);
            break;
    }
}

void HostWindow::placeControls() {
    // Above the App's views, and only where the App's bar shows: not in full screen.
    m_controls->setVisible(isTitleBarHidden() && !windowState().testFlag(Qt::WindowFullScreen));
    m_controls->move(0, 0);
    // Raised on each call because sibling views added or raised since may cover the controls.
    m_controls->raise();
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

// Not resizable means minimum and maximum both equal the current size. Turning it on again must
// reset both limits, or the window would keep that size.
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
    // Returning early when nothing changes spares a shown window the hide and show that a flag
    // change brings.
    if (windowFlags().testFlag(flag) == on) return;
    // Must be read before setWindowFlag, which hides the window.
    bool visible = isVisible();
    setWindowFlag(flag, on);
    // Changing the flags of a shown window hides it; show it again as it was.
    if (visible) show();
}

void HostWindow::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }

bool HostWindow::isAlwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void HostWindow::setTitleBarHidden(bool hidden) {
    setFlag(Qt::FramelessWindowHint, hidden);
    placeControls();
}

bool HostWindow::isTitleBarHidden() const { return windowFlags().testFlag(Qt::FramelessWindowHint); }

void HostWindow::setFrame(const QRect& frame) {
    // The fixed size has to move first, or setGeometry would be held to the old limits: a window
    // fixed at 300x200 and given a 400x300 frame would stay 300x200.
    if (!m_resizable) setFixedSize(frame.size());
    setGeometry(frame);
}

void HostWindow::startDragging() {
    // There is no handle until the native window exists; until then the call does nothing.
    if (QWindow* handle = windowHandle()) startSystemMove(*handle);
}

void HostWindow::startSystemMove(QWindow& handle) { handle.startSystemMove(); }

// Reports go out before QWidget::event runs the specific handlers, so the sink hears of a resize
// before resizeEvent places the controls. Each event is still passed on to Qt.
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
        // While the constructor is still creating the controls, m_controls is not yet assigned,
        // which is why null is checked here.
        case QEvent::ChildAdded:
            // The App's views come later; the controls stay above them.
            if (m_controls != nullptr && static_cast<QChildEvent*>(event)->child() != m_controls) m_controls->raise();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void HostWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Old and new states are compared so that only changes are reported. Minimizing a
        // maximized window keeps its maximized flag and gives Minimize alone; going from maximized
        // only to full screen only gives Unmaximize, then EnterFullScreen. Returning from
        // minimized has no report of its own.
        auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        auto now = windowState();
        if (now.testFlag(Qt::WindowMinimized) && !old.testFlag(Qt::WindowMinimized)) m_events(WindowEvent::Minimize);
        if (now.testFlag(Qt::WindowMaximized) && !old.testFlag(Qt::WindowMaximized)) m_events(WindowEvent::Maximize);
        if (!now.testFlag(Qt::WindowMaximized) && old.testFlag(Qt::WindowMaximized)) m_events(WindowEvent::Unmaximize);
        if (now.testFlag(Qt::WindowFullScreen) != old.testFlag(Qt::WindowFullScreen))
            m_events(now.testFlag(Qt::WindowFullScreen) ? WindowEvent::EnterFullScreen : WindowEvent::LeaveFullScreen);
        placeControls();
    }
    QWidget::changeEvent(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // The window is closed by the service (which destroys its instance), never by Qt itself.
    event->ignore();
    // Close is reported even when closing is prevented. m_preventClose is read afterwards, so a
    // sink that changes it during the report decides whether the close request follows.
    m_events(WindowEvent::Close);
    if (!m_preventClose && m_closeRequest) m_closeRequest();
}

}  // namespace quillmar::host
