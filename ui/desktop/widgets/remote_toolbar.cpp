/*
 * Builds the floating bar of a remote session, places it with its handle, and runs dragging and
 * auto-hiding. Observables drive it: changes of show, handleFraction and dragActive lead to
 * relayout, which computes geometry and mask from their current values. A drag goes from the grip
 * to the handle, which moves a picture of itself and writes the new fraction back only at the end.
 * The bar is built before the handle, and both must exist before the first onShowChanged. Work
 * that waits on the session checks a weak guard before touching the toolbar again.
 */
#include "ui/desktop/widgets/remote_toolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/desktop/widgets/toolbar_menus/chat_menus.h"
#include "ui/desktop/widgets/toolbar_menus/control_menu.h"
#include "ui/desktop/widgets/toolbar_menus/display_menu.h"
#include "ui/desktop/widgets/toolbar_menus/keyboard_menu.h"
#include "ui/desktop/widgets/toolbar_menus/monitor_menu.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/peer_info.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"
#include "ui/plugin/location_item.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::remote_toolbar {

namespace handle_drag {

std::optional<double> parseFraction(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString fractionText(double value) {
    // The shortest form of a double takes far fewer than 64 characters, so to_chars cannot run out
    // of room here.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 1 is written "1" and becomes "1.0"; "0.5" and "1e-07" already read as real numbers and stay
    // as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

// The pixels moved are scaled by the free width, not the window's: in a window of 1000 with a
// handle of 80, room is 920, so dx = 92 takes 0.5 to 0.6.
std::optional<double> draggedFraction(double fraction, double dx, double windowWidth, double grabWidth,
                                      double minFraction, double maxFraction) {
    const double room = windowWidth - grabWidth;
    // Written as a negation so that a NaN width is turned away too.
    if (!(room > 0)) return std::nullopt;
    double next = fraction + dx / room;
    // The right limit is applied last and so wins: with limits 0.8 and 0.2 each finite result is
    // 0.2.
    if (minFraction > next) next = minFraction;
    if (maxFraction < next) next = maxFraction;
    // NaN passes both comparisons above unchanged, so it has to be caught here.
    if (!std::isfinite(next)) return std::nullopt;
    return next;
}

}  // namespace handle_drag

namespace {

constexpr int kHandleRowHeight = 20;
constexpr int kEndSpacer = 4;
const char* const kDragX = "remote-menubar-drag-x";
const char* const kDragLeft = "remote-menubar-drag-left";
const char* const kDragRight = "remote-menubar-drag-right";

common::ShellContext& contextOfInstance(UiInstance& instance) { return common::ShellWindow::of(instance).context(); }

// The grip: a press begins a drag, moves follow the pointer sideways, the release ends it.
class Grip : public QLabel {
  public:
    explicit Grip(DraggableShowHide& handle) : m_handle(handle) {
        setObjectName(QStringLiteral("toolbarGrip"));
        setFixedSize(20, kHandleRowHeight);
        setPixmap(QIcon(QStringLiteral(":/assets/drag_indicator.svg")).pixmap(20, 20));
        setCursor(Qt::SizeHorCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // Taken in global coordinates, so that the distance does not depend on where the grip sits
        // inside its parents.
        m_pressX = event->globalPosition().x();
        m_dragging = true;
        m_handle.dragStarted();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_dragging) m_handle.dragMoved(event->globalPosition().x() - m_pressX);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release that follows no left press, such as that of a right click, must not end a drag
        // that never began.
        if (!m_dragging) return;
        m_dragging = false;
        m_handle.dragEnded(event->globalPosition().x() - m_pressX);
    }

  private:
    DraggableShowHide& m_handle;
    double m_pressX = 0;
    bool m_dragging = false;
};

// The button is made without a parent; the row layout it is added to gives it one.
QToolButton* flatButton(const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(24, kHandleRowHeight);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"
                       "QToolButton:hover { background: rgba(44, 140, 255, 38); }"));
    return button;
}

}  // namespace

// Runs inside the toolbar's constructor, before the toolbar's m_handle is set, so it may use only
// what is initialised by then: the instance, the state and the session.
DraggableShowHide::DraggableShowHide(RemoteToolbar& toolbar, QWidget* parent) : QFrame(parent), m_toolbar(toolbar) {
    setObjectName(QStringLiteral("toolbarHandle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 0, 1, 1);
    row->setSpacing(0);
    m_grip = new Grip(*this);
    m_fullscreen = flatButton(QStringLiteral("toolbarFullscreen"));
    m_showHide = flatButton(QStringLiteral("toolbarShowHide"));
    row->addWidget(m_grip);
    row->addWidget(m_fullscreen);
    row->addWidget(m_showHide);
    state_model::StateGlobal& global = common::ShellWindow::of(toolbar.instance()).stateGlobal();
    global.fullscreen.bind(this, [this](bool) { restyle(); });
    toolbar.state().show.bind(this, [this](bool) { restyle(); });
    connect(m_fullscreen, &QToolButton::clicked, this, [this] {
        // The value is read at the click, not captured, so each click reverses the state as it is
        // then.
        m_toolbar.setFullscreen(!common::ShellWindow::of(m_toolbar.instance()).stateGlobal().fullscreen.value());
    });
    connect(m_showHide, &QToolButton::clicked, this,
            [this] { utils::spawn(m_toolbar.state().switchShow(m_toolbar.ffi()->sessionId), "toolbar show"); });
    restyle();
    readLimits();
}

// Icons and tooltips name what the next click will do, not the current state: in fullscreen the
// button offers "Exit Fullscreen".
void DraggableShowHide::restyle() {
    common::ShellContext& context = contextOfInstance(m_toolbar.instance());
    const bool fullscreen = common::ShellWindow::of(m_toolbar.instance()).stateGlobal().fullscreen.value();
    m_fullscreen->setToolTip(
        context.translate(fullscreen ? QStringLiteral("Exit Fullscreen") : QStringLiteral("Fullscreen")));
    m_fullscreen->setIcon(
        QIcon(fullscreen ? QStringLiteral(":/assets/fullscreen_exit.svg") : QStringLiteral(":/assets/fullscreen.svg")));
    const bool shown = m_toolbar.state().show.value();
    m_showHide->setToolTip(context.translate(shown ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar")));
    m_showHide->setIcon(
        QIcon(shown ? QStringLiteral(":/assets/chevron_up.svg") : QStringLiteral(":/assets/chevron_down.svg")));
    const theme::ThemeData& data = context.themeData();
    // No top border and rounding only at the bottom, so the handle seems to hang from the bar or
    // the window's edge.
    setStyleSheet(
        QStringLiteral("QFrame#toolbarHandle { background: %1; border: 1px solid %2; border-top: none;"
                       " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }")
            .arg(theme::cssColor(data.menuBarBackground), theme::cssColor(ToolbarTheme::borderColor(context))));
}

void DraggableShowHide::readLimits() {
    bridge::QuillmarImpl& bridge = m_toolbar.ffi()->bridge();
    const auto read = [this, &bridge](const char* key, const char* fallback, double& into) {
        const QString name = QString::fromLatin1(key);
        if (const auto value = handle_drag::parseFraction(bridge.mainGetLocalOption(name))) {
            into = *value;
        } else {
            // The fallback takes effect at once and is also written to the option, so that a later
            // read finds a readable number.
            into = QString::fromLatin1(fallback).toDouble();
            toolbar::detail::runThen(
                *m_toolbar.ffi(),
                [name, fallback](model::FFI& f) {
                    return f.bridge().mainSetLocalOption(name, QString::fromLatin1(fallback));
                },
                {}, "toolbar drag limit");
        }
    };
    read(kDragLeft, "0.0", m_minFraction);
    read(kDragRight, "1.0", m_maxFraction);
}

// The picture is a child of the toolbar, not of the handle, so it stays visible while the handle
// is hidden.
void DraggableShowHide::dragStarted() {
    if (isVisible() && !size().isEmpty()) {
        m_grabSize = size();
        m_dragOrigin = mapToGlobal(QPoint(0, 0));
        auto* copy = new QLabel(parentWidget());
        copy->setObjectName(QStringLiteral("toolbarHandleDragCopy"));
        copy->setPixmap(grab());
        copy->setGeometry(geometry());
        copy->show();
        m_dragCopy = copy;
    }
    // Comes after the picture is taken: the change reaches relayout, which hides the handle and
    // opens the mask to the whole toolbar, so the copy is not clipped.
    m_toolbar.dragActive.set(true);
}

// Only the picture moves, and only sideways; the limits are not applied until the drag ends. From
// x = 400, dx = -30.4 puts it at 370.
void DraggableShowHide::dragMoved(double dx) {
    if (m_dragCopy && parentWidget()) {
        const QPoint origin = parentWidget()->mapFromGlobal(m_dragOrigin);
        m_dragCopy->move(origin.x() + static_cast<int>(std::lround(dx)), origin.y());
    }
}

void DraggableShowHide::dragEnded(double dx) {
    if (m_dragCopy) m_dragCopy->deleteLater();
    // Without a window the width is 0, which leaves no room, so the stored place stays unchanged.
    const double windowWidth = window() ? window()->width() : 0;
    const auto next = handle_drag::draggedFraction(m_toolbar.handleFraction.value(), dx, windowWidth,
                                                   m_grabSize.width(), m_minFraction, m_maxFraction);
    if (next) {
        m_toolbar.handleFraction.set(*next);
        toolbar::detail::runThen(
            *m_toolbar.ffi(),
            [text = handle_drag::fractionText(*next)](model::FFI& f) {
                return f.bridge().sessionPeerOption(f.sessionId, QString::fromLatin1(kDragX), text);
            },
            {}, "toolbar drag position");
    }
    // Set last, so that the handle reappears at its new place. It runs even when there is no new
    // fraction, or the handle would stay hidden.
    m_toolbar.dragActive.set(false);
}

RemoteToolbar::RemoteToolbar(UiInstance& instance, QString peerId, std::shared_ptr<model::FFI> ffi,
                             toolbar::ToolbarState& state, ImageHoverSlot hover, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_peerId(std::move(peerId)),
      m_ffi(std::move(ffi)),
      m_state(state),
      m_hover(std::move(hover)),
      m_hoverKey(static_cast<int>(reinterpret_cast<std::uintptr_t>(this) & 0x7fffffff)),
      m_hideTimer(contextOfInstance(instance).timers) {
    setObjectName(QStringLiteral("remoteToolbar"));
    // The bar comes first. Building it already calls relayout, which returns early while m_handle
    // is null.
    buildBar();
    m_handle = new DraggableShowHide(*this, this);
    m_state.show.bind(this, [this](bool) { onShowChanged(); });
    handleFraction.bind(this, [this](double) { placeHandle(); });
    dragActive.bind(this, [this](bool) { placeHandle(); });
    if (m_hover.set) {
        // The weak guard expires with m_lifetime, so a listener called after that does not touch
        // the toolbar.
        m_hover.set(m_hoverKey, [this, guard = std::weak_ptr<int>(m_lifetime)](bool onImage) {
            if (guard.expired()) return;
            if (onImage) {
                // Each report of the pointer on the image restarts the countdown, so the bar
                // collapses only after the reports pause.
                triggerAutoHide();
                m_pointerOnImage = true;
            } else {
                m_pointerOnImage = false;
            }
        });
    }
    // The toolbar spans its parent's width, so it watches the parent for resizes.
    if (parent != nullptr) parent->installEventFilter(this);
    onShowChanged();
    // After the first frame: the handle is drawn at the centre, then moves to its stored place.
    QMetaObject::invokeMethod(
        this, [this] { readStoredPosition(); }, Qt::QueuedConnection);
}

RemoteToolbar::~RemoteToolbar() {
    // The key comes from this object's address, masked to 31 bits so that it is a non-negative
    // int; it has to match the one passed to set.
    if (m_hover.clear) m_hover.clear(m_hoverKey);
}

void RemoteToolbar::readStoredPosition() {
    std::weak_ptr<int> guard = m_lifetime;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would die with the lambda object at the first suspension.
    auto read = [](RemoteToolbar* self, std::weak_ptr<int> guard) -> QCoro::Task<> {
        // This copy keeps the session alive across the wait, even if the toolbar is destroyed
        // meanwhile.
        auto ffi = self->m_ffi;
        const std::optional<QString> stored =
            co_await ffi->bridge().sessionGetOption(ffi->sessionId, QString::fromLatin1(kDragX));
        // Must stand between the wait and the next use of self, which may be gone by now.
        if (guard.expired()) co_return;
        // A missing option and an unreadable one both give 0.5, the centre.
        self->handleFraction.set(handle_drag::parseFraction(stored.value_or(QStringLiteral("0.5"))).value_or(0.5));
    };
    utils::spawn(read(this, guard), "toolbar drag position read");
}

// Everything made here ends up below m_scroll, and the listeners are bound to it, so deleting
// m_scroll undoes the whole build. Both the constructor and rebuild call this.
void RemoteToolbar::buildBar() {
    common::ShellContext& context = contextOfInstance(m_instance);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("remoteToolbarScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_bar = new QFrame;
    m_bar->setObjectName(QStringLiteral("remoteToolbarBar"));
    const theme::ThemeData& data = context.themeData();
    m_bar->setStyleSheet(
        QStringLiteral("QFrame#remoteToolbarBar { background: %1; border: 1px solid %2;"
                       " border-radius: 10px; }")
            .arg(theme::cssColor(data.menuBarBackground), theme::cssColor(ToolbarTheme::borderColor(context))));
    m_row = new QHBoxLayout(m_bar);
    m_row->setContentsMargins(kEndSpacer, 0, kEndSpacer, 0);
    m_row->setSpacing(0);
    model::FFI& ffi = *m_ffi;

    // The placeholder marks the position: rebuildPin inserts the new button at the index of the
    // old one.
    m_row->addWidget(new QWidget);  // the pin's place, filled by rebuildPin
    m_pin = m_row->itemAt(0)->widget();
    // The bar's listeners go with the bar when it is rebuilt.
    m_state.pinState().bind(m_scroll, [this](bool) { rebuildPin(); });
    rebuildPin();

    if (ffi.ffiModel->isPeerAndroid()) m_row->addWidget(makeMobileActionMenu(m_ffi));

    m_monitorSlot = new QWidget;
    auto* monitorLayout = new QHBoxLayout(m_monitorSlot);
    monitorLayout->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_monitorSlot);
    shared_state::PrivacyModeState::find(m_instance, m_peerId).bind(m_scroll, [this](const QString&) {
        rebuildMonitors();
    });
    ffi.ffiModel->pi->displaysCount.bind(m_scroll, [this](int) { rebuildMonitors(); });
    rebuildMonitors();

    m_row->addWidget(makeControlMenu(m_ffi));
    // The plugin callback holds the session weakly and returns an empty widget once the session is
    // gone.
    m_row->addWidget(makeDisplayMenu(
        m_ffi, [this](bool value) { setFullscreen(value); },
        [peerId = m_peerId,
         weak = std::weak_ptr<model::FFI>(m_ffi)](const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
            auto session = weak.lock();
            return session ? plugin::LocationItem::createLocationItem(peerId, *session, host) : new QWidget;
        }));
    if (ffi.connType == model::ConnType::defaultConn) m_row->addWidget(makeKeyboardMenu(m_ffi));
    auto* later = new QWidget;
    later->setObjectName(QStringLiteral("remoteToolbarLaterItems"));
    auto* laterLayout = new QHBoxLayout(later);
    laterLayout->setContentsMargins(0, 0, 0, 0);
    laterLayout->setSpacing(0);
    laterLayout->addWidget(makeChatMenu(m_ffi));
    laterLayout->addWidget(makeVoiceCallMenu(m_ffi));
    laterLayout->addWidget(makeRecordMenu(m_ffi));
    m_row->addWidget(later);
    // The voice-call and record items come and go while the bar is shown: the bar then fits them.
    m_bar->installEventFilter(this);

    auto* close = new IconMenuButton(context, IconMenuButtonOptions{
                                                  .svgPath = QStringLiteral("assets/close.svg"),
                                                  .tooltip = QStringLiteral("Close"),
                                                  .color = QColor::fromRgba(ToolbarTheme::alertColor),
                                                  .hoverColor = QColor::fromRgba(ToolbarTheme::alertHoverColor),
                                                  .onPressed =
                                                      [weak = std::weak_ptr<model::FFI>(m_ffi)] {
                                                          // The weak pointer keeps the button from prolonging
                                                          // the session; a press after its end does nothing.
                                                          if (auto session = weak.lock())
                                                              session->shell().closeConnection(session->id);
                                                      },
                                              });
    close->setObjectName(QStringLiteral("toolbarClose"));
    m_row->addWidget(close);
    // The scroll area takes ownership of the bar, which had no parent until now.
    m_scroll->setWidget(m_bar);
}

void RemoteToolbar::rebuild() {
    // The QPointers to the pin and the monitor menu clear themselves with this delete; the raw
    // m_monitorSlot has to be reset by hand.
    delete m_scroll;
    m_monitorSlot = nullptr;
    buildBar();
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    m_scroll->setVisible(m_state.show.value());
    // The new scroll area is stacked above the older handle, so the handle is brought back to the
    // front.
    m_handle->raise();
    relayout();
}

void RemoteToolbar::rebuildPin() {
    common::ShellContext& context = contextOfInstance(m_instance);
    const bool pinned = m_state.pin();
    auto* pin = new IconMenuButton(
        context,
        IconMenuButtonOptions{
            .svgPath = pinned ? QStringLiteral("assets/pinned.svg") : QStringLiteral("assets/unpinned.svg"),
            .tooltip = pinned ? QStringLiteral("Unpin Toolbar") : QStringLiteral("Pin Toolbar"),
            .color = QColor::fromRgba(pinned ? ToolbarTheme::activeColor : ToolbarTheme::inactiveColor),
            .hoverColor = QColor::fromRgba(pinned ? ToolbarTheme::activeHoverColor : ToolbarTheme::hoverInactiveColor),
            .onPressed = [this] { utils::spawn(m_state.switchPin(), "toolbar pin"); },
        });
    pin->setObjectName(QStringLiteral("toolbarPin"));
    // The new button goes in before the old one leaves, while the old one's index can still be
    // looked up.
    const int index = m_row->indexOf(m_pin);
    m_row->insertWidget(index, pin);
    // Deleted later, since this may run from the old button's own click: the press switches the
    // pin, and that change rebuilds the button.
    if (m_pin) m_pin->deleteLater();
    m_pin = pin;
}

void RemoteToolbar::rebuildMonitors() {
    if (m_monitors) m_monitors->deleteLater();
    m_monitors = nullptr;
    const bool privacy = !shared_state::PrivacyModeState::find(m_instance, m_peerId).value().isEmpty();
    // The menu needs at least two displays and an empty privacy-mode value; with one display the
    // slot stays empty.
    if (!privacy && m_ffi->ffiModel->pi->displaysCount.value() >= 2) {
        m_monitors = makeMonitorMenu(m_ffi);
        m_monitorSlot->layout()->addWidget(m_monitors);
    }
    if (m_bar) m_bar->adjustSize();
    relayout();
}

void RemoteToolbar::setFullscreen(bool value) {
    common::ShellWindow::of(m_instance).stateGlobal().setFullscreen(value);
}

void RemoteToolbar::triggerAutoHide() {
    // The product's timers still fire once the window is gone: the bar then does nothing.
    m_hideTimer.startOnce(kAutoHideMs, [this, alive = InstanceGuard(m_instance)] {
        if (alive) hideProc();
    });
}

// The conditions are tested when the timer fires, not when it starts. If one fails the bar stays,
// and no new countdown begins here: the next pointer report or placeHandle starts it.
void RemoteToolbar::hideProc() {
    if (m_state.pin()) return;
    if (m_state.show.value() && m_pointerOnImage && !dragActive.value()) m_state.show.set(false);
}

void RemoteToolbar::onShowChanged() {
    m_scroll->setVisible(m_state.show.value());
    m_handle->readLimits();
    placeHandle();
}

// While the bar is expanded, each change of place or end of a drag grants a fresh five seconds.
void RemoteToolbar::placeHandle() {
    relayout();
    if (m_state.show.value() && !dragActive.value()) triggerAutoHide();
}

// Stacks the handle below the bar, or at the top edge when collapsed, then fits the toolbar's size
// and mask to both. It may be called at any stage of construction, hence the null checks.
void RemoteToolbar::relayout() {
    if (!m_scroll || !m_handle) return;
    const int width = parentWidget() != nullptr ? parentWidget()->width() : this->width();
    int top = 0;
    QRegion area;
    if (m_state.show.value()) {
        m_bar->adjustSize();
        const QSize bar = m_bar->sizeHint();
        // A bar 400 wide in a parent of 600 is centred at x = 100. One of 750 is cut to 600 at x =
        // 0 and grows by the scroll bar's height, so that the scroll bar does not cover the
        // buttons.
        const bool scrolls = bar.width() > width;
        const int shownWidth = std::min(bar.width(), width);
        const int height = bar.height() + (scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
        m_scroll->setGeometry((width - shownWidth) / 2, 0, shownWidth, height);
        top = height;
        area += m_scroll->geometry();
    }
    m_handle->adjustSize();
    const QSize handle = m_handle->sizeHint();
    // With a width of 1000 and a handle of 80, 920 is free and 0.5 puts the handle at x = 460. A
    // parent narrower than the handle leaves 0, hence the left edge.
    const double free = std::max(0, width - handle.width());
    m_handle->setGeometry(static_cast<int>(std::lround(free * handleFraction.value())), top, handle.width(),
                          handle.height());
    m_handle->setVisible(!dragActive.value());
    area += m_handle->geometry();
    const int height = top + handle.height();
    if (parentWidget() != nullptr) {
        setGeometry(0, 0, parentWidget()->width(), height);
    } else {
        resize(width, height);
    }
    // Outside a drag the mask leaves out the area beside the bar and handle, so the session below
    // stays visible and takes the mouse there. During a drag the picture may be anywhere, so the
    // full rectangle is used; rect() is right only after the resize above.
    if (dragActive.value()) area = QRegion(rect());
    setMask(area);
}

bool RemoteToolbar::eventFilter(QObject* watched, QEvent* event) {
    // Queued, so that the bar handles its own layout request before it is measured.
    if (watched == m_bar && event->type() == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(
            this, [this] { relayout(); }, Qt::QueuedConnection);
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // Only the width is taken over here; relayout then works out the height.
        resize(parentWidget()->width(), height());
        relayout();
    }
    // The events are only observed, and go on to the watched widgets as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmar::remote_toolbar
