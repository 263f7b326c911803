#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/gesture/records.h"
#include "platform/gesture/recognizer.h"
#include "platform/gesture/scheduler.h"

namespace quillmar::platform::gesture {

// A press and release of the primary button (or a finger) that stays within the touch slop.
// Every press is followed on its own, but a tap is one finger: a pointer that goes down while
// another press is still down ends both as taps. Its down is reported when the press wins its arena or
// once it has been held for `kTapDownDelayMs` while still a possible tap; up and tap follow the
// release as soon as the press has won (at once, or when the arena is decided later). A press
// that moves beyond the slop, is cancelled or loses its arena is given up; if its down was
// reported, cancel is.
class TapGestureRecognizer final : public GestureRecognizer {
  public:
    static constexpr int kTapDownDelayMs = 100;

    explicit TapGestureRecognizer(GestureDispatcher& dispatcher);

    std::function<void(const TapDownRecord&)> onTapDown;
    std::function<void(const TapUpRecord&)> onTapUp;
    std::function<void()> onTap;
    std::function<void()> onTapCancel;

    bool isPointerAllowed(const PointerEventData& down) const override;
    void addAllowedPointer(const PointerEventData& down) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

  private:
    struct Press {
        explicit Press(Scheduler& scheduler) : downDelay(scheduler) {}
        ArenaEntry entry;
        PointerEventData down;
        std::optional<PointerEventData> up;
        bool downReported = false;
        bool won = false;
        OneShotTimer downDelay;
    };

    void handleEvent(const PointerEventData& event);
    void reportDown(Press& press);
    void finish(int pointer);
    void giveUp(int pointer);
    void forget(int pointer);

    std::map<int, std::unique_ptr<Press>> m_presses;
};

}  // namespace quillmar::platform::gesture
