#pragma once

#include <functional>
#include <optional>
#include <set>

#include "platform/gesture/arena.h"
#include "platform/gesture/dispatcher.h"
#include "platform/input/pointer_event.h"

namespace quillmar::platform::gesture {

using input::PointerDeviceKind;

// Which pointers a recognizer takes at all.
struct PointerFilter {
    std::optional<std::set<PointerDeviceKind>> kinds;  // none: every kind
    std::function<bool(int buttons)> buttons;          // empty: every button set
};

// The base of every recognizer: created on a dispatcher, which offers it every pointer that
// goes down from then on until it is destroyed. A recognizer joins the arenas of the pointers
// it wants and routes their events to itself; on destruction it leaves every arena and route.
class GestureRecognizer : public ArenaMember {
  public:
    explicit GestureRecognizer(GestureDispatcher& dispatcher);
    ~GestureRecognizer() override;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void setFilter(PointerFilter filter) { m_filter = std::move(filter); }

    // Offers a pointer that went down: taken through `addAllowedPointer` when allowed.
    void addPointer(const PointerEventData& down);
    // The general check: the filter's device kinds and buttons.
    virtual bool isPointerAllowed(const PointerEventData& down) const;
    virtual void addAllowedPointer(const PointerEventData& down) = 0;

    void acceptGesture(int) override {}
    void rejectGesture(int) override {}
    // Gives up whatever the recognizer follows, with the callbacks that go with it. Destruction
    // only leaves the arenas and routes, calling nothing of its own.
    virtual void dispose() {}

  protected:
    GestureArena& arena() { return m_dispatcher.arena(); }
    PointerRouter& router() { return m_dispatcher.router(); }
    Scheduler& scheduler() { return m_dispatcher.scheduler(); }

  private:
    GestureDispatcher& m_dispatcher;
    PointerFilter m_filter;
};

}  // namespace quillmar::platform::gesture
