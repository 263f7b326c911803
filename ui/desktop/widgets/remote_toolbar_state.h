#pragma once

#include <QUuid>

#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::toolbar {

// Whether one session tab's floating toolbar is pinned (it never collapses by itself) and whether
// it is expanded. The pin starts from the local UI option "remoteMenubarState" ({"pin": bool})
// as it was when the state was made, so pinning in one tab leaves the tabs already open alone;
// the expanded state starts collapsed and follows the peer's session toggle "collapse_toolbar"
// once `initShow` ran.
class ToolbarState {
  public:
    explicit ToolbarState(UiInstance& instance);
    ~ToolbarState();
    ToolbarState(const ToolbarState&) = delete;
    ToolbarState& operator=(const ToolbarState&) = delete;

    utils::Observable<bool> show{false};
    bool showLoaded = false;

    bool pin() const { return m_pin.value(); }
    const utils::Observable<bool>& pinState() const { return m_pin; }

    // Reads "collapse_toolbar" of the session once per state; later calls do nothing.
    QCoro::Task<> initShow(QUuid sessionId);
    // Flips `show` at once and toggles the stored option alongside (toggled, not set: after the
    // bar collapsed by itself the two differ).
    QCoro::Task<> switchShow(QUuid sessionId);
    // Flips the pin and stores it for the states made afterwards.
    QCoro::Task<> switchPin();

  private:
    UiInstance& m_instance;
    utils::Observable<bool> m_pin{false};
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

}  // namespace quillmar::toolbar
