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
    // The session view's overlay, which holds the floating chat window, stopped (false) or began
    // (true) blocking the picture. The chat window loses the focus with the block.
    void overlayMiddleBlockedChanged(bool blocked);

    void onVoiceCallWaiting();
    void onVoiceCallStarted();
    void onVoiceCallClosed(const QString& reason);
    void onVoiceCallIncoming();

    utils::Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
    // The floating chat window has the user's attention.
    utils::Observable<bool> windowHasFocus{true};

  private:
    static constexpr int kClientModeId = 0;
    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
