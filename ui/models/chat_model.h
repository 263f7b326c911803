#pragma once

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;

enum class VoiceCallStatus { notStarted, waitingForResponse, connected, incoming };

// The chat of a session (and of the connection manager's clients) with its voice call.
class ChatModel : public ChangeNotifier {
  public:
    explicit ChatModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {}

    // Adds a received message to the conversation `id`; an empty text is ignored.
    void receive(int id, const QString& text);
    // The conversation of the controlling side with the peer it controls.
    int clientModeID() const { return kClientModeId; }
    void resetClientMode();
    void close();
    void hideChatWindowOverlay();
    void toggleChatOverlay(std::optional<QPointF> chatInitPos = std::nullopt);
    void setChatWindowPosition(QPointF position);

    void onVoiceCallWaiting();
    void onVoiceCallStarted();
    void onVoiceCallClosed(const QString& reason);
    void onVoiceCallIncoming();

    utils::Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
    utils::Observable<bool> isChatFocused{false};

  private:
    static constexpr int kClientModeId = 0;
    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
