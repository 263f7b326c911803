/*
 * Sets up a remote-desktop page on the common session page by handing it pointers to the peer's
 * cursor and keyboard states, looked up by peer id in the instance.
 */
#include "ui/desktop/pages/remote_page.h"

#include "ui/common/shared_state.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

RemotePage::RemotePage(UiInstance& instance, SessionPageParams params, QWidget* parent)
    : SessionPageBase(instance, std::move(params), false, instance.component<RemoteCloseSessionOnDispose>(), parent) {
    setObjectName(QStringLiteral("remotePage"));
    const QString& id = peerId();
    m_cursorStates = CursorStates{
        .showRemoteCursor = &shared_state::ShowRemoteCursorState::find(instance, id),
        .zoomCursor = &shared_state::PeerBoolOption::find(instance, id, QStringLiteral("zoom-cursor")),
        .keyboardEnabled = &shared_state::KeyboardEnabledState::find(instance, id),
        .remoteCursorMoved = &shared_state::RemoteCursorMovedState::find(instance, id),
    };
    // Comes last, so the cursor states are already filled in when the common setup runs.
    init();
}

}  // namespace quillmar::desktop
