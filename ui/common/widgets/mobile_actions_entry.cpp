/*
 * Lays a bar with back, home, recent and hide buttons over a session's picture. The entry covers
 * its parent but masks itself down to the bar, and one event filter keeps this true: a parent
 * resize rebuilds the bar, a move or resize of the bar renews the mask. The session is reached
 * through callbacks that hold it weakly, so the bar does not keep it alive. The position belongs
 * to the caller, survives each rebuild and must outlive the entry.
 */
#include "ui/common/widgets/mobile_actions_entry.h"

#include <QEvent>
#include <QRegion>

#include <algorithm>

#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/input_model.h"
#include "ui/utils/spawn.h"

namespace quillmar::common {

namespace {

constexpr double kMinScale = 0.85;
// How far above the bottom a bar that was never placed sits, at scale 1.
constexpr double kDefaultBottomGap = 125;

}  // namespace

MobileActionsSession mobileActionsSessionOf(const std::shared_ptr<model::FFI>& ffi) {
    const std::weak_ptr<model::FFI> session = ffi;
    // Binds one input model method as a plain callback. The session is locked at each press, not
    // when the callback is made.
    const auto action = [session](QCoro::Task<> (model::InputModel::*button)(), const char* name) {
        return [session, button, name] {
            if (auto alive = model::Alive(session).lock()) utils::spawn(((*alive->inputModel).*button)(), name);
        };
    };
    return MobileActionsSession{
        .canvasScale =
            [session] {
                auto alive = model::Alive(session).lock();
                // A session that is gone reports 1.0, from which build gets a scale of 2.
                return alive ? alive->canvasModel->scale : 1.0;
            },
        .onBack = action(&model::InputModel::onMobileBack, "onMobileBack"),
        .onHome = action(&model::InputModel::onMobileHome, "onMobileHome"),
        .onApps = action(&model::InputModel::onMobileApps, "onMobileApps"),
    };
}

MobileActionsEntry::MobileActionsEntry(std::function<void()> onHide, MobileActionsSession session,
                                       DraggableKeyPosition& position, QWidget* parent)
    : QWidget(parent), m_onHide(std::move(onHide)), m_session(std::move(session)), m_position(position) {
    setObjectName(QStringLiteral("mobileActionsEntry"));
    parent->installEventFilter(this);
    // Has to come before build, which places the bar by the entry's size.
    setGeometry(parent->rect());
    build();
}

bool MobileActionsEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        build();
    } else if (watched == m_bar && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Only the bar takes the pointer; the session's picture gets the rest.
        setMask(QRegion(m_bar->geometry()));
    }
    // The events are only watched; parent and bar still handle them.
    return false;
}

void MobileActionsEntry::build() {
    const double canvasScale = m_session.canvasScale ? m_session.canvasScale() : 1.0;
    // A canvas scale of 0.5 gives 1.0; 0.3 would give 0.6 and is raised to 0.85.
    m_scale = std::max(canvasScale * 2, kMinScale);
    const QSizeF view = size();
    constexpr double kWidth = widgets::DraggableMobileActions::kWidth;
    constexpr double kHeight = widgets::DraggableMobileActions::kHeight;
    if (m_position.isInvalid()) {
        // In a view 800 high the bar's top lands at 800 - 125 = 675 at scale 1, and at 550 at
        // scale 2.
        m_position.update(QPointF((view.width() - kWidth * m_scale) / 2, view.height() - kDefaultBottomGap * m_scale));
    } else {
        m_position.tryAdjust(view, kWidth, kHeight, m_scale);
    }
    if (m_bar) {
        // Hidden at once, since deleteLater leaves the old bar in place until control returns to
        // the event loop.
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_bar = new widgets::DraggableMobileActions(m_scale, m_position,
                                                widgets::MobileActions{.onBackPressed = m_session.onBack,
                                                                       .onHomePressed = m_session.onHome,
                                                                       .onRecentPressed = m_session.onApps,
                                                                       .onHidePressed = m_onHide},
                                                this);
    m_bar->installEventFilter(this);
    m_bar->show();
    // The filter was not yet installed while the bar was constructed, so its first geometry is
    // applied here.
    setMask(QRegion(m_bar->geometry()));
}

MobileActionsEntry* makeMobileActionsOverlayEntry(std::function<void()> onHide, MobileActionsSession session,
                                                  DraggableKeyPosition& position, QWidget* overlay) {
    return new MobileActionsEntry(std::move(onHide), std::move(session), position, overlay);
}

}  // namespace quillmar::common
