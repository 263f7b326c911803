/*
 * Turns Qt key, mouse and touch events into input for a remote session. RawKeyFocusScope takes the
 * keys; the pointer regions translate mouse events into records that their onPointer passes to the
 * session's model. RawTouchGestureDetectorRegion feeds touch records to gesture recognizers, whose
 * callbacks land in TouchGestureHandlers. There the callbacks queue steps that one coroutine runs
 * in order, because a step can wait on the session while further gestures arrive. The session is
 * held weakly and looked up at the time of use, so once it is gone nothing is sent.
 */
#include "ui/common/widgets/remote_input.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"

namespace quillmar::widgets {

namespace {

using model::MouseButtons;
using platform::input::PointerDeviceKind;
using platform::input::PointerEventData;
using platform::input::PointerEventType;

constexpr const char* kTarget = "ui::remote_input";

// The record with its window position taken from its position in `widget`: Qt gives some
// synthesized mouse events no window position of their own.
PointerEventData withWindowPosition(PointerEventData record, const QWidget* widget) {
    const QWidget* top = widget->window();
    record.position = top ? widget->mapTo(top, record.localPosition) : record.localPosition;
    // Maps window coordinates back to the widget's: a local (5, 5) at window (105, 45) gives a
    // translation by (-100, -40).
    record.transform = QTransform::fromTranslate(record.localPosition.x() - record.position.x(),
                                                 record.localPosition.y() - record.position.y());
    return record;
}

// Lays `child` over the whole of `container`.
void wrap(QWidget* container, QWidget* child) {
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

}  // namespace

// --- Keyboard ----------------------------------------------------------------------------

RawKeyFocusScope::RawKeyFocusScope(std::weak_ptr<model::FFI> ffi, std::function<void(bool)> onFocusChange,
                                   QWidget* child, QWidget* parent)
    : QWidget(parent), m_ffi(std::move(ffi)), m_onFocusChange(std::move(onFocusChange)) {
    setFocusPolicy(Qt::StrongFocus);
    wrap(this, child);
    // Watches the whole application because focus can land on a descendant, for which the scope
    // itself gets no focus event.
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

// The base class gives the focus away while it is destroyed, after this part is gone: the watch
// must end first.
RawKeyFocusScope::~RawKeyFocusScope() { disconnect(m_focusWatch); }

void RawKeyFocusScope::focusChanged(QWidget* now) {
    // Focus on the scope or a widget under it counts as inside, so moving between two children is
    // no change and onFocusChange fires just on crossing the boundary.
    const bool inside = now != nullptr && (now == this || isAncestorOf(now));
    if (inside == m_focused) return;
    m_focused = inside;
    if (m_onFocusChange) m_onFocusChange(inside);
}

void RawKeyFocusScope::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing may take the focus; a later hide and show leaves it where the user
    // put it.
    if (m_shownOnce) return;
    m_shownOnce = true;
    // Focused at once, unless the user is already somewhere else in the window.
    const QWidget* current = window()->focusWidget();
    if (current == nullptr || current == window()) setFocus(Qt::OtherFocusReason);
}

bool RawKeyFocusScope::focusNextPrevChild(bool) {
    // Tab and Backtab are keys of the session, never a move of the focus.
    return false;
}

void RawKeyFocusScope::handleKey(QKeyEvent& event) {
    // Accepted before translation, so a key that yields no record still stops here and does not
    // travel on to a parent widget.
    event.accept();
    const std::optional<platform::input::KeyEventData> key = m_translator.translate(event);
    if (!key) return;
    if (auto ffi = model::Alive(m_ffi).lock()) ffi->inputModel->handleKeyEvent(*key);
}

bool RawKeyFocusScope::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed, so the key comes here as a key press instead of triggering a shortcut.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Returning without QWidget::event keeps Qt's own key handling, Tab navigation
            // included, away from the session's keys.
            handleKey(*static_cast<QKeyEvent*>(event));
            return true;
        case QEvent::FocusOut:
            // The releases of the keys held now go to whatever took the focus (a box, a line
            // edit inside the scope, another window), so they are sent here.
            if (auto ffi = model::Alive(m_ffi).lock()) ffi->inputModel->releaseHeld();
            return QWidget::event(event);
        default:
            return QWidget::event(event);
    }
}

// --- Mouse regions ------------------------------------------------------------------------

PointerRegion::PointerRegion(std::weak_ptr<model::FFI> ffi, QWidget* child, PointerRegionHandlers handlers,
                             QWidget* parent)
    : QWidget(parent), m_ffi(std::move(ffi)), m_handlers(std::move(handlers)) {
    // Qt drops a hover at the first widget that does not track the mouse, so the child tracks it
    // too and leaves its hovers to the region.
    setMouseTracking(true);
    if (child) child->setMouseTracking(true);
    wrap(this, child);
}

PointerEventData PointerRegion::boundaryRecord(const QPointF& local) const {
    PointerEventData record;
    record.type = PointerEventType::hover;
    record.kind = PointerDeviceKind::mouse;
    record.localPosition = local;
    return withWindowPosition(record, this);
}

void PointerRegion::handlePointer(const PointerEventData& record) {
    // Remembered for the exit record. Touch records come through here as well, from
    // RawTouchGestureDetectorRegion, already converted to this region's coordinates.
    m_lastLocal = record.localPosition;
    onPointer(record);
}

bool PointerRegion::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter: {
            m_lastLocal = static_cast<QEnterEvent*>(event)->position();
            if (m_handlers.onEnter) m_handlers.onEnter(boundaryRecord(m_lastLocal));
            return QWidget::event(event);
        }
        case QEvent::Leave:
            // Qt's leave carries no position: the exit is where the pointer was last seen.
            if (m_handlers.onExit) m_handlers.onExit(boundaryRecord(m_lastLocal));
            return QWidget::event(event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::NativeGesture: {
            // The records an event yields are handled in turn; the event is accepted even when
            // there are none, so a parent widget does not get it as well.
            for (const PointerEventData& record : m_translator.translate(*event))
                handlePointer(withWindowPosition(record, this));
            event->accept();
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

RawPointerMouseRegion::RawPointerMouseRegion(std::weak_ptr<model::FFI> ffi, QWidget* child,
                                             PointerRegionHandlers handlers, std::optional<QCursor> cursor,
                                             QWidget* parent)
    : PointerRegion(std::move(ffi), child, std::move(handlers), parent), m_cursor(std::move(cursor)) {
    // The view-only flag can change during the session, so the cursor is worked out again on each
    // notification as well as once here.
    if (auto session = m_ffi.lock()) m_ffiModelChanges = session->ffiModel->addListener([this] { updateCursor(); });
    updateCursor();
}

void RawPointerMouseRegion::updateCursor() {
    auto session = m_ffi.lock();
    // The custom cursor shows only while the session exists and is not view-only; otherwise the
    // widget falls back to its parent's cursor.
    if (m_cursor && session && !session->ffiModel->viewOnly)
        setCursor(*m_cursor);
    else
        unsetCursor();
}

void RawPointerMouseRegion::onPointer(const PointerEventData& record) {
    // Holding the shared pointer for the whole call keeps the input model reference below valid.
    auto session = model::Alive(m_ffi).lock();
    if (!session) return;
    model::InputModel& input = *session->inputModel;
    switch (record.type) {
        case PointerEventType::down:
            // The region's own handler goes first, so it can act, for example take the focus,
            // before the press reaches the session.
            if (handlers().onPointerDown) handlers().onPointerDown(record);
            input.onPointDownImage(record);
            break;
        case PointerEventType::move:
            input.onPointMoveImage(record);
            break;
        case PointerEventType::up:
            input.onPointUpImage(record);
            break;
        case PointerEventType::hover:
            input.onPointHoverImage(record);
            break;
        case PointerEventType::scroll:
            input.onPointerSignalImage(record);
            break;
        case PointerEventType::panZoomStart:
            input.onPointerPanZoomStart(record);
            break;
        case PointerEventType::panZoomUpdate:
            input.onPointerPanZoomUpdate(record);
            break;
        case PointerEventType::panZoomEnd:
            input.onPointerPanZoomEnd(record);
            break;
        case PointerEventType::cancel:
            break;
    }
}

CameraRawPointerMouseRegion::CameraRawPointerMouseRegion(std::weak_ptr<model::FFI> ffi, QWidget* child,
                                                         PointerRegionHandlers handlers, QWidget* parent)
    : PointerRegion(std::move(ffi), child, std::move(handlers), parent) {}

void CameraRawPointerMouseRegion::onPointer(const PointerEventData& record) {
    // A camera view takes no clicks: a press only runs the region's handler, and moves, releases
    // and scrolls are dropped.
    if (record.type == PointerEventType::down) {
        if (handlers().onPointerDown) handlers().onPointerDown(record);
        return;
    }
    if (record.type != PointerEventType::hover) return;
    auto session = model::Alive(m_ffi).lock();
    if (!session) return;
    // Only for a scroll-auto canvas that follows the pointer; the point itself is not wanted.
    (void)session->inputModel->handlePointerDevicePos(PointerDeviceKind::mouse, true, QString(), record.position.x(),
                                                      std::max(0.0, record.position.y()));
}

// --- Touch gestures -----------------------------------------------------------------------

std::shared_ptr<TouchGestureHandlers> TouchGestureHandlers::create(std::weak_ptr<model::FFI> ffi, bool isCamera) {
    // The handlers must be owned by a shared pointer, since post relies on shared_from_this to
    // keep them alive while steps run.
    return std::shared_ptr<TouchGestureHandlers>(new TouchGestureHandlers(std::move(ffi), isCamera));
}

// Keeps gestures in arrival order: if a tap-up arrives while the tap-down's step is still waiting,
// it is queued behind it and the running drain picks it up. m_draining is set before drain starts,
// because the coroutine can run straight into its first step, and a post from there must not start
// a second drain.
void TouchGestureHandlers::post(Step step) {
    m_queue.push_back(std::move(step));
    if (m_draining) return;
    m_draining = true;
    utils::spawn(drain(shared_from_this()), "touch gesture");
}

QCoro::Task<> TouchGestureHandlers::drain(std::shared_ptr<TouchGestureHandlers> self) {
    // The self parameter keeps the object alive across the waits, even if the region that owned it
    // is destroyed meanwhile.
    while (!self->m_queue.empty()) {
        // The step outlives its task, so a step that is a coroutine keeps its captures.
        Step step = std::move(self->m_queue.front());
        self->m_queue.pop_front();
        try {
            co_await step(*self);
        } catch (const std::exception& e) {
            // One failed handler must not stall the ones behind it.
            VORN_WARN(kTarget, "touch gesture: {}", e.what());
        }
    }
    // No wait lies between finding the queue empty and clearing the flag, so a step cannot be
    // queued in between and left without a drain.
    self->m_draining = false;
}

// Callbacks whose record has a device kind store it in the state, and later callbacks of the
// gesture that carry none rely on it. This is how gestures made with a mouse are kept from being
// sent a second time.
bool TouchGestureHandlers::isTouch() const { return m_state.lastDeviceKind == PointerDeviceKind::touch; }

bool TouchGestureHandlers::isPhonePeer() const {
    // Without a session this and the two queries below answer false.
    auto ffi = model::Alive(m_ffi).lock();
    return ffi && ffi->ffiModel->isPeerAndroid();
}

bool TouchGestureHandlers::inRemoteRect(QPointF local) const {
    auto ffi = model::Alive(m_ffi).lock();
    return ffi && ffi->cursorModel->isInRemoteRect(local);
}

bool TouchGestureHandlers::blocked(QPointF local) const {
    auto ffi = model::Alive(m_ffi).lock();
    return ffi && ffi->cursorModel->shouldBlock(local.x(), local.y());
}

QCoro::Task<bool> TouchGestureHandlers::moveCursor(QPointF local) {
    // Gives false when the session is gone or the model's move returns false; tapUp and
    // onLongPress then send no click. The strong reference is released before waiting, so a
    // pending move does not keep the session alive.
    auto ffi = model::Alive(m_ffi).lock();
    if (!ffi) co_return false;
    model::CursorModel* cursor = ffi->cursorModel.get();
    ffi.reset();
    co_return co_await cursor->move(local.x(), local.y());
}

QCoro::Task<> TouchGestureHandlers::withInput(std::function<QCoro::Task<>(model::InputModel&)> call) {
    // The call is taken by value, so the function and its captures stay in this coroutine's frame
    // until the input is sent.
    auto ffi = model::Alive(m_ffi).lock();
    if (!ffi) co_return;
    model::InputModel* input = ffi->inputModel.get();
    ffi.reset();
    co_await call(*input);
}

QCoro::Task<> TouchGestureHandlers::sendPinch(int64_t steps) {
    auto ffi = model::Alive(m_ffi).lock();
    if (!ffi) co_return;
    const QString message =
        model::PointerEventToCore{QStringLiteral("touch"), QStringLiteral("scale"), QJsonValue(qint64(steps))}.toJson();
    // The request is created while the session is held and awaited after it is released.
    auto sent = ffi->bridge().sessionSendPointer(ffi->sessionId, message);
    ffi.reset();
    co_await sent;
}

namespace {

QCoro::Task<> pressLeft(model::InputModel& input) { return input.tapDown(); }
QCoro::Task<> releaseLeft(model::InputModel& input) { return input.tapUp(); }
QCoro::Task<> tapLeft(model::InputModel& input) { return input.tap(MouseButtons::left); }
QCoro::Task<> tapRight(model::InputModel& input) { return input.tap(MouseButtons::right); }

}  // namespace

void TouchGestureHandlers::onTapDown(const TapDownRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.lastDeviceKind = record.kind;
        if (self.isTouch()) {
            self.m_state.tapPos = record.localPosition;
            // The press is only noted, not sent: the finger may still turn out to be tapping,
            // panning or pinching. tapUp and oneFingerPanStart take the note over, and a pinch
            // discards it.
            self.m_state.pendingTapDown = record;
        }
        co_return;
    });
}

void TouchGestureHandlers::onTapUp(const TapUpRecord& record) {
    post([record](TouchGestureHandlers& self) { return self.tapUp(record); });
}

// For a plain tap at (10, 20) the cursor moves there, then the left button goes down and up. If
// the noted press has already been used up, only the release follows the move.
QCoro::Task<> TouchGestureHandlers::tapUp(TapUpRecord record) {
    const bool pending = m_state.pendingTapDown.has_value();
    m_state.pendingTapDown.reset();
    if (!isTouch()) co_return;
    // A phone peer got its press in onLongPressDown and its release in onLongPressCancel, so this
    // tap is already complete and must not click twice. The exchange clears the mark, so it
    // swallows a single tap.
    if (std::exchange(m_state.phonePress, PhonePress::none) == PhonePress::released) co_return;
    if (!co_await moveCursor(record.localPosition)) co_return;
    if (pending) co_await withInput(pressLeft);
    co_await withInput(releaseLeft);
}

void TouchGestureHandlers::onDoubleTapDown(const TapDownRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.lastDeviceKind = record.kind;
        if (!self.isTouch()) co_return;
        self.m_state.tapPos = record.localPosition;
        co_await self.moveCursor(self.m_state.tapPos);
    });
}

void TouchGestureHandlers::onDoubleTap() {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        if (!self.isTouch()) co_return;
        if (std::exchange(self.m_state.phonePress, PhonePress::none) == PhonePress::released) co_return;
        auto ffi = model::Alive(self.m_ffi).lock();
        // A double tap on a blocked area in touch mode does nothing.
        if (!ffi || (ffi->ffiModel->touchMode && ffi->cursorModel->lastIsBlocked)) co_return;
        ffi.reset();
        // Tests where the press happened, since the double-tap callback carries no position.
        if (!self.inRemoteRect(self.m_state.tapPos)) co_return;
        co_await self.withInput(tapLeft);
        co_await self.withInput(tapLeft);
    });
}

void TouchGestureHandlers::onLongPressDown(const LongPressDownRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.lastDeviceKind = record.kind;
        if (!self.isTouch()) co_return;
        // A new press forgets how the last one ended; otherwise an old released mark could swallow
        // its tap.
        self.m_state.phonePress = PhonePress::none;
        self.m_state.tapPos = record.localPosition;
        self.m_state.longPressPos = record.localPosition;
        if (!self.inRemoteRect(self.m_state.longPressPos)) co_return;
        // oneFingerPanStart compares with this time to tell whether a pan follows a long press. A
        // press outside the remote picture leaves the old time in place.
        self.m_state.longPressTimeMs = utils::Timers::process().nowMs();
        // A phone peer gets the press at once and holds it until the finger lifts.
        if (!self.isPhonePeer()) co_return;
        co_await self.moveCursor(self.m_state.longPressPos);
        // Marked before the press is sent, so that onLongPressCancel still releases the button if
        // sending it throws.
        self.m_state.phonePress = PhonePress::held;
        co_await self.withInput(pressLeft);
    });
}

void TouchGestureHandlers::onLongPress() {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        // Other peers get a right click here, while a phone is already holding the left button
        // from onLongPressDown.
        if (!self.isTouch() || self.isPhonePeer()) co_return;
        if (co_await self.moveCursor(self.m_state.longPressPos)) co_await self.withInput(tapRight);
    });
}

void TouchGestureHandlers::onLongPressMoveUpdate(const LongPressMoveUpdateRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        if (!self.isTouch() || !self.isPhonePeer()) co_return;
        // The button is held down on the phone, so a move inside the picture drags.
        if (self.inRemoteRect(record.localPosition)) co_await self.moveCursor(record.localPosition);
    });
}

void TouchGestureHandlers::onLongPressUp() {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.phonePress = PhonePress::none;
        if (self.isTouch()) co_await self.withInput(releaseLeft);
    });
}

void TouchGestureHandlers::onLongPressCancel() {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        // Only a press sent to a phone needs undoing. The released mark then tells tapUp or
        // onDoubleTap that the click is already done.
        if (self.m_state.phonePress != PhonePress::held) co_return;
        self.m_state.phonePress = PhonePress::released;
        co_await self.withInput(releaseLeft);
    });
}

void TouchGestureHandlers::onDoubleFinerTapDown(const TapDownRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.lastDeviceKind = record.kind;
        if (self.isTouch()) self.m_state.twoFingerTapPos = record.localPosition;
        co_return;
    });
}

void TouchGestureHandlers::onDoubleFinerTap(const TapDownRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.lastDeviceKind = record.kind;
        // The position comes from the two-finger press, not from this record, whose only use here
        // is the device kind.
        if (self.isTouch() && self.inRemoteRect(self.m_state.twoFingerTapPos)) co_await self.withInput(tapRight);
    });
}

void TouchGestureHandlers::onHoldDragStart(const DragStartRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        self.m_state.lastDeviceKind = record.kind;
        co_return;
    });
}

void TouchGestureHandlers::onOneFingerPanStart(const DragStartRecord& record) {
    post([record](TouchGestureHandlers& self) { return self.oneFingerPanStart(record); });
}

QCoro::Task<> TouchGestureHandlers::oneFingerPanStart(DragStartRecord record) {
    const std::optional<TapDownRecord> pending = m_state.pendingTapDown;
    // Used up here, so a tap-up after this pan does not press again.
    m_state.pendingTapDown.reset();
    // A record without a kind leaves the last known one in force.
    if (record.kind) m_state.lastDeviceKind = record.kind;
    if (!isTouch()) co_return;
    // The finger may have moved before the pan is recognised, so the cursor first goes to where it
    // touched down.
    if (pending) co_await moveCursor(pending->localPosition);
    // A pan that begins on a blocked spot or outside the picture stays inactive, and its updates
    // are ignored even when the finger comes back inside.
    if (blocked(record.localPosition) || !inRemoteRect(record.localPosition)) co_return;
    m_state.panActive = true;
    if (auto ffi = model::Alive(m_ffi).lock()) ffi->cursorModel->trySetRemoteWindowCoords();
    // A long press followed by a pan drags from where the long press began.
    if (utils::Timers::process().nowMs() - m_state.longPressTimeMs < kLongPressThenPanMs)
        co_await moveCursor(m_state.longPressPos);
    // The order makes the drag: cursor at the start point, button down, then the move to the
    // finger. Moving first would start the drag too far along.
    co_await withInput(pressLeft);
    co_await moveCursor(record.localPosition);
}

void TouchGestureHandlers::onOneFingerPanUpdate(const DragUpdateRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        // Blocked spots are tested on each update, so a drag pauses while the finger crosses one
        // and goes on beyond it.
        if (!self.isTouch() || !self.m_state.panActive || self.blocked(record.localPosition)) co_return;
        auto ffi = model::Alive(self.m_ffi).lock();
        if (!ffi) co_return;
        model::CursorModel* cursor = ffi->cursorModel.get();
        ffi.reset();
        co_await cursor->updatePan(record.delta, record.localPosition);
    });
}

void TouchGestureHandlers::onOneFingerPanEnd(const DragEndRecord&) {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        // Cleared before the touch test, so that the next pan begins inactive whatever the device.
        self.m_state.panActive = false;
        if (!self.isTouch()) co_return;
        if (auto ffi = model::Alive(self.m_ffi).lock()) ffi->cursorModel->clearRemoteWindowCoords();
        co_await self.withInput(releaseLeft);
    });
}

void TouchGestureHandlers::onTwoFingerScaleStart(const ScaleStartRecord&) {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        // Discards the noted tap of the first finger, which tapUp would otherwise send as a press.
        // The scale is counted from 1.0, the size at the start.
        self.m_state.pendingTapDown.reset();
        self.m_state.pinchScale = 1.0;
        co_return;
    });
}

void TouchGestureHandlers::onTwoFingerScaleUpdate(const ScaleUpdateRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        if (!self.isTouch()) co_return;
        // Counts the whole steps since the previous update, not since the start: from 1.0 to 1.5
        // it is half of kPinchSteps, cut toward zero, and pinching in gives a negative count.
        const double change = std::trunc((record.scale - self.m_state.pinchScale) * kPinchSteps);
        self.m_state.pinchScale = record.scale;
        if (change != 0 && !self.m_isCamera) co_await self.sendPinch(static_cast<int64_t>(change));
    });
}

void TouchGestureHandlers::onTwoFingerScaleEnd(const ScaleEndRecord&) {
    post([](TouchGestureHandlers& self) -> QCoro::Task<> {
        if (!self.isTouch() || self.m_isCamera) co_return;
        // The 0 goes after the last step count and closes the pinch; a camera got no pinch steps,
        // so it gets no end either.
        co_await self.sendPinch(0);
        co_await self.withInput(releaseLeft);
    });
}

void TouchGestureHandlers::onThreeFingerVerticalDragUpdate(const DragUpdateRecord& record) {
    post([record](TouchGestureHandlers& self) -> QCoro::Task<> {
        // A phone peer has no three-finger scroll.
        if (self.isPhonePeer()) co_return;
        // Small moves add up until they pass 1: parts of 0.6 and 0.6 make 1.2, which scrolls one
        // step and starts again from 0. Exactly 1 is not enough, and a large jump still gives a
        // single step.
        double& acc = self.m_state.scrollAcc;
        acc += record.delta.y() / kThreeFingerScrollDivisor;
        const int step = acc > 1 ? 1 : acc < -1 ? -1 : 0;
        if (step == 0) co_return;
        acc = 0;
        co_await self.withInput([step](model::InputModel& input) { return input.scroll(step); });
    });
}

// --- The touch region ---------------------------------------------------------------------

namespace {

// Mouse presses get pointer ids of their own, apart from the touch screen's finger ids.
constexpr int kMousePointerBase = -1000;

// A record of `from`'s in the coordinates of `to`.
PointerEventData relativeTo(PointerEventData record, const QWidget* from, const QWidget* to) {
    // Goes through global coordinates, so neither widget has to be an ancestor of the other.
    record.localPosition = to->mapFromGlobal(from->mapToGlobal(record.localPosition));
    return withWindowPosition(record, to);
}

int doubleClickTime(const std::weak_ptr<model::FFI>& ffi) {
    auto session = model::Alive(ffi).lock();
    return session ? common::ShellWindow::of(session->instance()).core().getDoubleClickTime() : 0;
}

}  // namespace

RawTouchGestureDetectorRegion::RawTouchGestureDetectorRegion(std::weak_ptr<model::FFI> ffi, QWidget* child,
                                                             bool isCamera, QWidget* parent)
    : QWidget(parent),
      m_child(child),
      m_handlers(TouchGestureHandlers::create(ffi, isCamera)),
      m_scheduler(utils::Timers::process()),
      m_dispatcher(m_scheduler) {
    // Without this attribute Qt delivers no touch events to the widget. The filter on the child
    // brings in the mouse events, which go to the child first and not to this widget.
    setAttribute(Qt::WA_AcceptTouchEvents);
    wrap(this, child);
    if (child) child->installEventFilter(this);
    // ffi was only copied above, since it is still needed here for the double-tap interval, which
    // is 0 without a session.
    createRecognizers(doubleClickTime(ffi));
}

RawTouchGestureDetectorRegion::~RawTouchGestureDetectorRegion() {
    // The recognizers leave the arena before it goes; a gesture in progress ends without callbacks.
    m_fingerCount.reset();
    m_twoFingerTap.reset();
    m_holdDrag.reset();
    m_longPress.reset();
    m_doubleTap.reset();
    m_tap.reset();
}

void RawTouchGestureDetectorRegion::createRecognizers(int doubleTapIntervalMs) {
    using namespace platform::gesture;
    // The callbacks hold a plain pointer. That works because the recognizers are reset in the
    // destructor, while m_handlers still owns the object.
    TouchGestureHandlers* h = m_handlers.get();

    m_tap = std::make_unique<TapGestureRecognizer>(m_dispatcher);
    m_tap->onTapDown = [h](const TapDownRecord& r) { h->onTapDown(r); };
    m_tap->onTapUp = [h](const TapUpRecord& r) { h->onTapUp(r); };
    m_tap->onTap = [h] { h->onTap(); };

    m_doubleTap = std::make_unique<DoubleTapGestureRecognizer>(m_dispatcher, doubleTapIntervalMs);
    m_doubleTap->onDoubleTapDown = [h](const TapDownRecord& r) { h->onDoubleTapDown(r); };
    m_doubleTap->onDoubleTap = [h] { h->onDoubleTap(); };

    m_longPress = std::make_unique<LongPressGestureRecognizer>(m_dispatcher);
    m_longPress->onLongPressDown = [h](const LongPressDownRecord& r) { h->onLongPressDown(r); };
    m_longPress->onLongPressUp = [h] { h->onLongPressUp(); };
    m_longPress->onLongPress = [h] { h->onLongPress(); };
    m_longPress->onLongPressMoveUpdate = [h](const LongPressMoveUpdateRecord& r) { h->onLongPressMoveUpdate(r); };
    m_longPress->onLongPressCancel = [h] { h->onLongPressCancel(); };

    m_holdDrag = std::make_unique<HoldTapMoveGestureRecognizer>(m_dispatcher);
    m_holdDrag->onHoldDragStart = [h](const DragStartRecord& r) { h->onHoldDragStart(r); };
    m_holdDrag->onHoldDragUpdate = [h](const DragUpdateRecord& r) { h->onHoldDragUpdate(r); };
    m_holdDrag->onHoldDragEnd = [h](const DragEndRecord& r) { h->onHoldDragEnd(r); };

    m_twoFingerTap = std::make_unique<DoubleFinerTapGestureRecognizer>(m_dispatcher);
    m_twoFingerTap->onDoubleFinerTapDown = [h](const TapDownRecord& r) { h->onDoubleFinerTapDown(r); };
    m_twoFingerTap->onDoubleFinerTap = [h](const TapDownRecord& r) { h->onDoubleFinerTap(r); };

    m_fingerCount = std::make_unique<CustomTouchGestureRecognizer>(m_dispatcher);
    m_fingerCount->onOneFingerPanStart = [h](const DragStartRecord& r) { h->onOneFingerPanStart(r); };
    m_fingerCount->onOneFingerPanUpdate = [h](const DragUpdateRecord& r) { h->onOneFingerPanUpdate(r); };
    m_fingerCount->onOneFingerPanEnd = [h](const DragEndRecord& r) { h->onOneFingerPanEnd(r); };
    m_fingerCount->onTwoFingerScaleStart = [h](const ScaleStartRecord& r) { h->onTwoFingerScaleStart(r); };
    m_fingerCount->onTwoFingerScaleUpdate = [h](const ScaleUpdateRecord& r) { h->onTwoFingerScaleUpdate(r); };
    m_fingerCount->onTwoFingerScaleEnd = [h](const ScaleEndRecord& r) { h->onTwoFingerScaleEnd(r); };
    m_fingerCount->onThreeFingerVerticalDragUpdate = [h](const DragUpdateRecord& r) {
        h->onThreeFingerVerticalDragUpdate(r);
    };
}

// Touch and mouse records meet here, both already in this region's coordinates.
void RawTouchGestureDetectorRegion::handlePointerEvent(const PointerEventData& record) {
    m_dispatcher.handlePointerEvent(record);
}

bool RawTouchGestureDetectorRegion::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            // Null when the child is of another type or missing; the records then go to the
            // recognizers alone.
            auto* pointerRegion = dynamic_cast<PointerRegion*>(m_child);
            for (const PointerEventData& record : m_touchTranslator.translate(*event)) {
                // The pointer region sees every finger's press (and so takes the focus) first.
                if (pointerRegion) pointerRegion->handlePointer(relativeTo(record, this, pointerRegion));
                handlePointerEvent(record);
            }
            // Accepting TouchBegin is what makes Qt send the updates and the end of the same touch
            // here.
            event->accept();
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

bool RawTouchGestureDetectorRegion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
                for (PointerEventData record : m_mouseTranslator.translate(*event)) {
                    // Shifts the mouse's ids clear of the fingers': 0 becomes -1000 and 1 becomes
                    // -999, so a mouse press and a finger stay two separate pointers for the
                    // recognizers.
                    record.pointer += kMousePointerBase;
                    handlePointerEvent(relativeTo(record, m_child, this));
                }
                break;
            default:
                break;
        }
    }
    // The filter only listens; the child still gets the event.
    return false;
}

}  // namespace quillmar::widgets
