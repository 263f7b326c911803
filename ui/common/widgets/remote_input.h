#pragma once

#include <QCursor>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/gesture/dispatcher.h"
#include "platform/gesture/double_tap_recognizer.h"
#include "platform/gesture/long_press_recognizer.h"
#include "platform/gesture/records.h"
#include "platform/gesture/tap_recognizer.h"
#include "platform/input/key_translator.h"
#include "platform/input/pointer_event.h"
#include "platform/input/pointer_translator.h"
#include "ui/common/widgets/gestures.h"
#include "ui/models/change_notifier.h"

// The wrappers that connect a session view's image to its input model: the keyboard focus
// scope, the mouse regions of remote-desktop and camera views, and the touch gesture region.
namespace quillmar::model {
class FFI;
class InputModel;
}  // namespace quillmar::model

namespace quillmar::widgets {

// Takes the keyboard focus for the session body inside it and gives every key that reaches it
// (press, repeat and release) to the session's input model, reporting it handled. It accepts
// shortcut overrides and keeps Tab and Backtab, so no key of a session view triggers a window
// shortcut or moves the focus. The scope is the page's focus node: the page requests the
// keyboard focus by focusing it. It takes the focus when first shown unless another widget of
// the window has it. When it loses the focus, the session releases the keys and buttons it
// holds down at the peer, whose releases would not come here.
class RawKeyFocusScope : public QWidget {
  public:
    // `onFocusChange` hears when the focus enters or leaves the scope (itself or a widget inside).
    RawKeyFocusScope(std::weak_ptr<model::FFI> ffi, std::function<void(bool)> onFocusChange, QWidget* child,
                     QWidget* parent = nullptr);
    ~RawKeyFocusScope() override;

  protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

  private:
    void handleKey(QKeyEvent& event);
    void focusChanged(QWidget* now);

    std::weak_ptr<model::FFI> m_ffi;
    std::function<void(bool)> m_onFocusChange;
    platform::input::KeyTranslator m_translator;
    bool m_focused = false;
    bool m_shownOnce = false;
    QMetaObject::Connection m_focusWatch;
};

// The handlers a page gives a mouse region.
struct PointerRegionHandlers {
    // The pointer entered or left the region; the exit carries the last position seen.
    std::function<void(const platform::input::PointerEventData&)> onEnter;
    std::function<void(const platform::input::PointerEventData&)> onExit;
    // Runs before the session sees a press (pages take the keyboard focus here).
    std::function<void(const platform::input::PointerEventData&)> onPointerDown;
};

// A mouse region around one child: enter and exit, and the translated pointer records of the
// mouse, wheel and trackpad events that reach it, from the child too when the child leaves
// them (the child is made to track the mouse, so that its hovers come on here). Records are
// placed by their position in the region. What a record does is the subclass's.
class PointerRegion : public QWidget {
  public:
    const PointerRegionHandlers& handlers() const { return m_handlers; }
    // A record from elsewhere (the touch region's touches), in this region's coordinates.
    void handlePointer(const platform::input::PointerEventData& record);

  protected:
    PointerRegion(std::weak_ptr<model::FFI> ffi, QWidget* child, PointerRegionHandlers handlers, QWidget* parent);

    bool event(QEvent* event) override;
    virtual void onPointer(const platform::input::PointerEventData& record) = 0;

    std::weak_ptr<model::FFI> m_ffi;

  private:
    platform::input::PointerEventData boundaryRecord(const QPointF& local) const;

    PointerRegionHandlers m_handlers;
    platform::input::PointerTranslator m_translator;
    QPointF m_lastLocal;
};

// The mouse region of a remote-desktop view: presses, moves, releases and hovers, trackpad
// gestures and the wheel go to the session's input model. With a cursor, the region shows it
// while the session is not view-only, and otherwise leaves the cursor to the view beneath.
class RawPointerMouseRegion : public PointerRegion {
  public:
    RawPointerMouseRegion(std::weak_ptr<model::FFI> ffi, QWidget* child, PointerRegionHandlers handlers,
                          std::optional<QCursor> cursor = std::nullopt, QWidget* parent = nullptr);

  protected:
    void onPointer(const platform::input::PointerEventData& record) override;

  private:
    void updateCursor();

    std::optional<QCursor> m_cursor;
    model::ChangeNotifier::Subscription m_ffiModelChanges;
};

// The mouse region of a camera view: a press only runs `onPointerDown`, and a hover only lets a
// scroll-auto canvas follow the pointer; nothing reaches the peer.
class CameraRawPointerMouseRegion : public PointerRegion {
  public:
    CameraRawPointerMouseRegion(std::weak_ptr<model::FFI> ffi, QWidget* child, PointerRegionHandlers handlers,
                                QWidget* parent = nullptr);

  protected:
    void onPointer(const platform::input::PointerEventData& record) override;
};

// What the touch region does with the gestures its recognizers report: it moves the remote
// cursor to the finger and presses the buttons there (taps, double taps, long presses, one-finger
// drags, two-finger taps), sends pinches as scale messages and three-finger drags as scroll
// steps. Only touch pointers act; the pointer region handles mouse and trackpad input. Handlers
// run one after another in the order the gestures came, each to its end (cursor moves and
// messages included), so a press, its moves and its release reach the peer in order.
class TouchGestureHandlers : public std::enable_shared_from_this<TouchGestureHandlers> {
  public:
    using TapDownRecord = platform::gesture::TapDownRecord;
    using TapUpRecord = platform::gesture::TapUpRecord;
    using LongPressDownRecord = platform::gesture::LongPressDownRecord;
    using LongPressMoveUpdateRecord = platform::gesture::LongPressMoveUpdateRecord;
    using DragStartRecord = platform::gesture::DragStartRecord;
    using DragUpdateRecord = platform::gesture::DragUpdateRecord;
    using DragEndRecord = platform::gesture::DragEndRecord;
    using ScaleStartRecord = platform::gesture::ScaleStartRecord;
    using ScaleUpdateRecord = platform::gesture::ScaleUpdateRecord;
    using ScaleEndRecord = platform::gesture::ScaleEndRecord;

    // A long press followed this soon by a one-finger drag drags from where the press began.
    static constexpr int64_t kLongPressThenPanMs = 500;
    // Scale steps per unit of a pinch's scale.
    static constexpr double kPinchSteps = 1000;
    // Three-finger movement in logical pixels per unit of the scroll accumulator.
    static constexpr double kThreeFingerScrollDivisor = 4;

    enum class PhonePress { none, held, released };

    struct State {
        std::optional<platform::input::PointerDeviceKind> lastDeviceKind;
        // The last touch tap-down not yet taken by a tap-up, a pan start or a scale start.
        std::optional<TapDownRecord> pendingTapDown;
        QPointF tapPos;
        QPointF longPressPos;
        int64_t longPressTimeMs = 0;
        // The left button a phone peer got at the touch's long-press down: still held, or
        // released by the long press's cancel (the finger lifted, or another gesture took it).
        PhonePress phonePress = PhonePress::none;
        bool panActive = false;
        QPointF twoFingerTapPos;
        double pinchScale = 1.0;
        double scrollAcc = 0;
    };

    static std::shared_ptr<TouchGestureHandlers> create(std::weak_ptr<model::FFI> ffi, bool isCamera);

    void onTapDown(const TapDownRecord& record);
    void onTapUp(const TapUpRecord& record);
    void onTap() {}
    void onDoubleTapDown(const TapDownRecord& record);
    void onDoubleTap();
    void onLongPressDown(const LongPressDownRecord& record);
    void onLongPress();
    void onLongPressMoveUpdate(const LongPressMoveUpdateRecord& record);
    void onLongPressUp();
    // The long press ended before it began (the finger lifted) or lost to another gesture (a
    // pan, a pinch, more fingers): the press it sent a phone peer is released. That press and
    // release were the touch at the phone, so the tap or double tap the touch then makes sends
    // nothing more.
    void onLongPressCancel();
    void onDoubleFinerTapDown(const TapDownRecord& record);
    void onDoubleFinerTap(const TapDownRecord& record);
    void onHoldDragStart(const DragStartRecord& record);
    void onHoldDragUpdate(const DragUpdateRecord&) {}
    void onHoldDragEnd(const DragEndRecord&) {}
    void onOneFingerPanStart(const DragStartRecord& record);
    void onOneFingerPanUpdate(const DragUpdateRecord& record);
    void onOneFingerPanEnd(const DragEndRecord& record);
    void onTwoFingerScaleStart(const ScaleStartRecord& record);
    void onTwoFingerScaleUpdate(const ScaleUpdateRecord& record);
    void onTwoFingerScaleEnd(const ScaleEndRecord& record);
    void onThreeFingerVerticalDragUpdate(const DragUpdateRecord& record);

    const State& state() const { return m_state; }
    // No handler is running or waiting.
    bool idle() const { return !m_draining && m_queue.empty(); }

  private:
    using Step = std::function<QCoro::Task<>(TouchGestureHandlers&)>;

    TouchGestureHandlers(std::weak_ptr<model::FFI> ffi, bool isCamera) : m_ffi(std::move(ffi)), m_isCamera(isCamera) {}

    void post(Step step);
    static QCoro::Task<> drain(std::shared_ptr<TouchGestureHandlers> self);

    bool isTouch() const;
    bool isPhonePeer() const;
    bool inRemoteRect(QPointF local) const;
    bool blocked(QPointF local) const;
    // The remote cursor to a local point; false when it is off the image, blocked, or the
    // session is gone.
    QCoro::Task<bool> moveCursor(QPointF local);
    QCoro::Task<> sendPinch(int64_t steps);
    // Runs `call` on the session's input model unless the session is gone.
    QCoro::Task<> withInput(std::function<QCoro::Task<>(model::InputModel&)> call);

    QCoro::Task<> tapUp(TapUpRecord record);
    QCoro::Task<> oneFingerPanStart(DragStartRecord record);

    std::weak_ptr<model::FFI> m_ffi;
    bool m_isCamera;
    State m_state;
    std::deque<Step> m_queue;
    bool m_draining = false;
};

// The touch region around a session view's pointer region: its six recognizers (tap, double
// tap, long press, hold drag, two-finger tap and the finger-count gestures) compete in one
// gesture arena fed with the touch events that reach the region and with the mouse events that
// reach its child, and report to `TouchGestureHandlers`. Touch records are also passed on to a
// child pointer region, which sees every press as it would a mouse press.
class RawTouchGestureDetectorRegion : public QWidget {
  public:
    RawTouchGestureDetectorRegion(std::weak_ptr<model::FFI> ffi, QWidget* child, bool isCamera,
                                  QWidget* parent = nullptr);
    ~RawTouchGestureDetectorRegion() override;

    // One pointer record into the arena, as the event paths feed it.
    void handlePointerEvent(const platform::input::PointerEventData& record);

    TouchGestureHandlers& handlers() { return *m_handlers; }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createRecognizers(int doubleTapIntervalMs);

    QWidget* m_child;
    std::shared_ptr<TouchGestureHandlers> m_handlers;
    platform::input::PointerTranslator m_touchTranslator;
    platform::input::PointerTranslator m_mouseTranslator;
    GestureScheduler m_scheduler;
    platform::gesture::GestureDispatcher m_dispatcher;
    std::unique_ptr<platform::gesture::TapGestureRecognizer> m_tap;
    std::unique_ptr<platform::gesture::DoubleTapGestureRecognizer> m_doubleTap;
    std::unique_ptr<platform::gesture::LongPressGestureRecognizer> m_longPress;
    std::unique_ptr<HoldTapMoveGestureRecognizer> m_holdDrag;
    std::unique_ptr<DoubleFinerTapGestureRecognizer> m_twoFingerTap;
    std::unique_ptr<CustomTouchGestureRecognizer> m_fingerCount;
};

}  // namespace quillmar::widgets
