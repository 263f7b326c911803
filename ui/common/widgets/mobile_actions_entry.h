#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/common/draggable_position.h"
#include "ui/common/widgets/overlay_panels.h"

namespace quillmar::model {
class FFI;
}

namespace quillmar::common {

// What the mobile-actions bar of one session uses of it: the scale of its canvas and its
// navigation actions (back, home, recent apps).
struct MobileActionsSession {
    std::function<double()> canvasScale;
    std::function<void()> onBack;
    std::function<void()> onHome;
    std::function<void()> onApps;
};

// A session's canvas scale and its input model's phone buttons; the actions do nothing once the
// session is gone.
MobileActionsSession mobileActionsSessionOf(const std::shared_ptr<model::FFI>& ffi);

// The overlay entry of a session's mobile-actions bar: it fills its parent, lets the pointer
// through outside the bar, and builds the bar afresh whenever the view's size changes, at scale
// max(2 x canvas scale, 0.85). A bar never placed goes centred near the bottom; a placed one is
// pulled back into the view. Hiding runs `onHide`.
class MobileActionsEntry : public QWidget {
  public:
    MobileActionsEntry(std::function<void()> onHide, MobileActionsSession session, DraggableKeyPosition& position,
                       QWidget* parent);

    double scale() const { return m_scale; }
    widgets::DraggableMobileActions* bar() const { return m_bar; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();

    std::function<void()> m_onHide;
    MobileActionsSession m_session;
    DraggableKeyPosition& m_position;
    QPointer<widgets::DraggableMobileActions> m_bar;
    double m_scale = 1;
};

// The entry of `common::makeMobileActionsOverlayEntry`: the session page puts it into its overlay.
MobileActionsEntry* makeMobileActionsOverlayEntry(std::function<void()> onHide, MobileActionsSession session,
                                                  DraggableKeyPosition& position, QWidget* overlay);

}  // namespace quillmar::common
