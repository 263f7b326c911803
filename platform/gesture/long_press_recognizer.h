#pragma once

#include <functional>
#include <optional>
#include <set>

#include "platform/gesture/records.h"
#include "platform/gesture/recognizer.h"
#include "platform/gesture/scheduler.h"

namespace quillmar::platform::gesture {

// A primary press held within the touch slop for `kLongPressMs`, by one finger: a pointer that
// goes down beside it before the deadline ends it. Down is reported when the press starts; at the deadline the
// recognizer claims the pointer and reports the long press once it has won. After that every move is reported (the slop
// no longer applies) and the release ends it with up. A press released, moved beyond the slop or cancelled before, or
// lost to another recognizer, reports cancel; so does a cancel after the long press, which never reports up.
// Only a finger that goes down while no other is down starts a press: one added to a gesture under way (beside a
// press given up or ended, or beside a finger the recognizer never pressed with) is no long press of its own.
class LongPressGestureRecognizer final : public GestureRecognizer {
  public:
    static constexpr int kLongPressMs = 500;

    explicit LongPressGestureRecognizer(GestureDispatcher& dispatcher);

    std::function<void(const LongPressDownRecord&)> onLongPressDown;
    std::function<void()> onLongPress;
    std::function<void(const LongPressMoveUpdateRecord&)> onLongPressMoveUpdate;
    std::function<void()> onLongPressUp;
    std::function<void()> onLongPressCancel;

    bool isPointerAllowed(const PointerEventData& down) const override;
    void addAllowedPointer(const PointerEventData& down) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

  private:
    void handleEvent(const PointerEventData& event);
    void followFinger(const PointerEventData& down);
    void deadlinePassed();
    void reportLongPress();
    void giveUp();
    void reset();

    // Every allowed finger that is down, followed until it lifts; the press is one of them.
    std::set<int> m_fingers;
    std::optional<int> m_pointer;
    ArenaEntry m_entry;
    PointerEventData m_down;
    bool m_won = false;
    bool m_deadlinePassed = false;
    bool m_longPressed = false;
    OneShotTimer m_deadline;
};

}  // namespace quillmar::platform::gesture
