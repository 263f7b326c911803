#include "ui/common/widgets/session_chat_window_model.h"

#include "ui/models/chat_model.h"
#include "ui/models/unbuilt.h"

namespace quillmar::widgets {

SessionChatWindowModel::SessionChatWindowModel(model::ChatModel& chat) : m_chat(chat) {}

void SessionChatWindowModel::setOverlayState(BlockableOverlayState& state) {
    m_overlayState = &state;
    m_middleBlocked =
        state.addMiddleBlockedListener([this](bool blocked) { m_chat.overlayMiddleBlockedChanged(blocked); });
}

utils::Observable<bool>& SessionChatWindowModel::chatWindowFocus() { return m_chat.windowHasFocus; }

void SessionChatWindowModel::hideChatWindowOverlay() { m_chat.hideChatWindowOverlay(); }

void SessionChatWindowModel::setChatWindowPosition(QPointF position) { m_chat.setChatWindowPosition(position); }

QWidget* SessionChatWindowModel::createChatPage() {
    model::logUnbuilt("ChatWindowModel::createChatPage");
    return nullptr;
}

}  // namespace quillmar::widgets
