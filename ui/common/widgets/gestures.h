#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "platform/gesture/press_tracker.h"
#include "platform/gesture/records.h"
#include "platform/gesture/recognizer.h"
#include "platform/gesture/scale_recognizer.h"
#include "platform/gesture/scheduler.h"
#include "ui/utils/timer.h"

// The touch gestures of a session view that the platform's recognizers do not know: a tap
// followed by a held or dragged press, a tap with two fingers, and pan, pinch and three-finger
// drag told apart by the number of fingers. They compete with the platform's tap, double-tap
// and long-press recognizers in the view's gesture arena.
namespace quillmar::widgets {

using platform::gesture::DragEndRecord;
using platform::gesture::DragStartRecord;
using platform::gesture::DragUpdateRecord;
using platform::gesture::GestureDispatcher;
using platform::gesture::PointerEventData;
using platform::gesture::ScaleEndRecord;
using platform::gesture::ScaleStartRecord;
using platform::gesture::ScaleUpdateRecord;
using platform::gesture::TapDownRecord;

// The scheduler a view's gesture dispatcher runs on: the user interface's timers.
using GestureScheduler = platform::gesture::TimersScheduler<utils::Timers>;

// The press trackers of the recognizers below, each with its 40 ms countdown.
using _CountdownZoned = platform::gesture::Countdown;
using _TapTracker = platform::gesture::PressTracker;

// A tap and, within 300 ms of its release and 100 px of it, a second press that is held still
// for 300 ms or moved beyond the touch slop: a hold drag (start, updates while the second press
// moves beyond the slop from where it went down, end when it is lifted). A second press lifted
// before its drag began ends the attempt without an end.
class HoldTapMoveGestureRecognizer final : public platform::gesture::GestureRecognizer {
  public:
    static constexpr int kFirstTapUpTimeoutMs = 300;
    static constexpr int kSecondPressTimeoutMs = 300;
    static constexpr double kSecondPressSlop = 100.0;

    explicit HoldTapMoveGestureRecognizer(GestureDispatcher& dispatcher);
    ~HoldTapMoveGestureRecognizer() override;

    std::function<void(const DragStartRecord&)> onHoldDragStart;
    std::function<void(const DragUpdateRecord&)> onHoldDragUpdate;
    std::function<void(const DragEndRecord&)> onHoldDragEnd;

    bool isPointerAllowed(const PointerEventData& down) const override;
    void addAllowedPointer(const PointerEventData& down) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

  private:
    void trackTap(const PointerEventData& down);
    void handleEvent(const PointerEventData& event);
    void registerFirstTap(const std::shared_ptr<_TapTracker>& tracker);
    void registerSecondTap(const std::shared_ptr<_TapTracker>& tracker);
    void resolve();
    void rejectTracker(const std::shared_ptr<_TapTracker>& tracker);
    void reset();

    bool m_isStart = false;
    platform::gesture::OneShotTimer m_firstTapUpTimer;
    platform::gesture::OneShotTimer m_secondPressTimer;
    std::shared_ptr<_TapTracker> m_firstTap;
    std::shared_ptr<_TapTracker> m_secondTap;
    PointerEventData m_lastDown;
    std::map<int, std::shared_ptr<_TapTracker>> m_trackers;
};

// Two fingers that both go up within 300 ms of the first finger's down, none of them having
// slid beyond the touch slop. Every finger after the first within that window reports a
// two-finger-tap-down; the two-finger tap itself comes when the window closes.
class DoubleFinerTapGestureRecognizer final : public platform::gesture::GestureRecognizer {
  public:
    static constexpr int kWindowMs = 300;

    explicit DoubleFinerTapGestureRecognizer(GestureDispatcher& dispatcher);
    ~DoubleFinerTapGestureRecognizer() override;

    std::function<void(const TapDownRecord&)> onDoubleFinerTapDown;
    std::function<void(const TapDownRecord&)> onDoubleFinerTap;

    bool isPointerAllowed(const PointerEventData& down) const override;
    void addAllowedPointer(const PointerEventData& down) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

  private:
    void handleEvent(const PointerEventData& event);
    void windowClosed();
    void resolve();
    void rejectTracker(const std::shared_ptr<_TapTracker>& tracker);
    void reset();

    bool m_isStart = false;
    platform::gesture::OneShotTimer m_windowTimer;
    PointerEventData m_firstDown;
    std::set<int> m_upPointers;
    std::map<int, std::shared_ptr<_TapTracker>> m_trackers;
};

// What `CustomTouchGestureRecognizer` takes the fingers on the screen for.
enum class GestureState { none, oneFingerPan, twoFingerScale, threeFingerVerticalDrag };

// "GestureState.none", "GestureState.oneFingerPan", ...
std::string_view toString(GestureState state);

// One continuous gesture told apart by its number of fingers: one pans, two scale, three drag
// vertically. More fingers switch at once; fewer only after 200 ms without updates, and the
// gesture's state outlives its end by 200 ms, so a quick new touch continues it.
class CustomTouchGestureRecognizer final : public platform::gesture::ScaleGestureRecognizer {
  public:
    static constexpr int kDebounceMs = 200;

    explicit CustomTouchGestureRecognizer(GestureDispatcher& dispatcher);

    std::function<void(const DragStartRecord&)> onOneFingerPanStart;
    std::function<void(const DragUpdateRecord&)> onOneFingerPanUpdate;
    std::function<void(const DragEndRecord&)> onOneFingerPanEnd;
    std::function<void(const ScaleStartRecord&)> onTwoFingerScaleStart;
    std::function<void(const ScaleUpdateRecord&)> onTwoFingerScaleUpdate;
    std::function<void(const ScaleEndRecord&)> onTwoFingerScaleEnd;
    std::function<void(const DragUpdateRecord&)> onThreeFingerVerticalDragUpdate;

    GestureState state() const { return m_currentState; }

  private:
    void handleUpdate(const ScaleUpdateRecord& update);
    void handleEnd(const ScaleEndRecord& end);
    void startOneFingerPan(const ScaleUpdateRecord& update);
    void beginOneFingerPan(const ScaleUpdateRecord& update);
    void startTwoFingerScale();
    void beginTwoFingerScale();

    GestureState m_currentState = GestureState::none;
    platform::gesture::OneShotTimer m_debounceTimer;
};

}  // namespace quillmar::widgets
