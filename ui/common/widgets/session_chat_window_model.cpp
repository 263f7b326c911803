#include "ui/common/widgets/session_chat_window_model.h"

#include "ui/common/shell_window.h"
#include "ui/common/widgets/chat_page.h"

namespace quillmar::widgets {

SessionChatWindowModel::SessionChatWindowModel(model::ChatModel& chat, UiInstance& instance)
    : m_chat(chat), m_instance(instance) {
    m_chat.setOverlayState(this);
}

SessionChatWindowModel::~SessionChatWindowModel() {
    m_chat.setOverlayState(nullptr);
    if (m_window) m_window->deleteLater();
}

void SessionChatWindowModel::setOverlayState(BlockableOverlayState& state) {
    if (m_overlayState != &state) m_chat.hideChatWindowOverlay();
    m_overlayState = &state;
    m_middleBlocked =
        state.addMiddleBlockedListener([this](bool blocked) { m_chat.overlayMiddleBlockedChanged(blocked); });
}

utils::Observable<bool>& SessionChatWindowModel::chatWindowFocus() { return m_chat.windowHasFocus; }

void SessionChatWindowModel::hideChatWindowOverlay() { m_chat.hideChatWindowOverlay(); }

void SessionChatWindowModel::setChatWindowPosition(QPointF position) { m_chat.setChatWindowPosition(position); }

QWidget* SessionChatWindowModel::createChatPage() { return new ChatPage(m_instance, m_chat, std::nullopt); }

void SessionChatWindowModel::setMiddleBlocked(bool blocked) {
    if (m_overlayState) m_overlayState->setMiddleBlocked(blocked);
}

bool SessionChatWindowModel::insertChatWindow(QPointF start) {
    if (!m_overlayState || !m_overlayState->view()) return false;
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    auto* window = new DraggableChatWindow(shell.context(), *this, shell.draggablePositions().chatWindow, start,
                                           m_overlayState->view());
    m_overlayState->insertPanel(window);
    m_window = window;
    return true;
}

void SessionChatWindowModel::removeChatWindow() {
    if (m_overlayState) m_overlayState->removePanel(m_window);
    m_window = nullptr;
}

}  // namespace quillmar::widgets
