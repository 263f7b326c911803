#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/gesture/press_tracker.h"
#include "platform/gesture/records.h"
#include "platform/gesture/recognizer.h"
#include "platform/gesture/scheduler.h"

namespace quillmar::platform::gesture {

// Two taps in a row. The first primary tap's release holds its arena and leaves the second
// press less than `intervalMs` to go down, within `kDoubleTapSlop` of the first; that press
// reports double-tap-down, and its release within the touch slop claims both pointers and
// reports the double tap. A second press too far away is not followed (the first tap's time
// keeps running); one that comes within the press minimum time of the first down, or with
// other buttons, starts over as a new first tap. Anything else that ends the attempt (the
// time running out, a move beyond the slop, a cancel, a lost arena) releases the holds and,
// after a double-tap-down, reports cancel.
class DoubleTapGestureRecognizer final : public GestureRecognizer {
  public:
    static constexpr double kDoubleTapSlop = 100.0;

    // `intervalMs`: the host's double-click time.
    DoubleTapGestureRecognizer(GestureDispatcher& dispatcher, int intervalMs);
    ~DoubleTapGestureRecognizer() override;

    std::function<void(const TapDownRecord&)> onDoubleTapDown;
    std::function<void()> onDoubleTap;
    std::function<void()> onDoubleTapCancel;

    bool isPointerAllowed(const PointerEventData& down) const override;
    void addAllowedPointer(const PointerEventData& down) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

  private:
    void track(const PointerEventData& down);
    void handleEvent(const PointerEventData& event);
    void registerFirstTap(const std::shared_ptr<PressTracker>& tracker);
    void registerSecondTap(const std::shared_ptr<PressTracker>& tracker);
    void reject(const std::shared_ptr<PressTracker>& tracker);
    void reset();
    void clearTrackers();

    int m_intervalMs;
    std::shared_ptr<PressTracker> m_firstTap;
    std::map<int, std::shared_ptr<PressTracker>> m_trackers;
    bool m_downReported = false;
    OneShotTimer m_intervalTimer;
};

}  // namespace quillmar::platform::gesture
