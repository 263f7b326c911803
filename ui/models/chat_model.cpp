#include "ui/models/chat_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

void ChatModel::receive(int, const QString&) { logUnbuilt("ChatModel::receive"); }
void ChatModel::resetClientMode() { logUnbuilt("ChatModel::resetClientMode"); }
void ChatModel::close() { logUnbuilt("ChatModel::close"); }
void ChatModel::hideChatWindowOverlay() { logUnbuilt("ChatModel::hideChatWindowOverlay"); }
void ChatModel::toggleChatOverlay(std::optional<QPointF>) { logUnbuilt("ChatModel::toggleChatOverlay"); }
void ChatModel::setChatWindowPosition(QPointF) { logUnbuilt("ChatModel::setChatWindowPosition"); }
void ChatModel::overlayMiddleBlockedChanged(bool blocked) {
    if (!blocked) windowHasFocus.set(false);
}
void ChatModel::onVoiceCallWaiting() { logUnbuilt("ChatModel::onVoiceCallWaiting"); }
void ChatModel::onVoiceCallStarted() { logUnbuilt("ChatModel::onVoiceCallStarted"); }
void ChatModel::onVoiceCallClosed(const QString&) { logUnbuilt("ChatModel::onVoiceCallClosed"); }
void ChatModel::onVoiceCallIncoming() { logUnbuilt("ChatModel::onVoiceCallIncoming"); }

}  // namespace quillmar::model
