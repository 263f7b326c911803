#pragma once

#include <QPointF>

#include "ui/common/widgets/overlay_panels.h"
#include "ui/utils/observable.h"

class QWidget;

namespace quillmar::model {
class ChatModel;
}

namespace quillmar::widgets {

// A session's chat as its page's overlay and the floating chat window see it, over the session's
// chat model, which keeps the flags. One per session page; the chat model outlives it.
class SessionChatWindowModel : public ChatWindowModel {
  public:
    explicit SessionChatWindowModel(model::ChatModel& chat);

    // Keeps `state` (the overlay the page has now) and follows its middle-blocked flag in place of
    // the one kept before: whenever the flag turns off, the chat window loses the focus.
    void setOverlayState(BlockableOverlayState& state) override;
    utils::Observable<bool>& chatWindowFocus() override;
    void hideChatWindowOverlay() override;
    void setChatWindowPosition(QPointF position) override;
    QWidget* createChatPage() override;

    BlockableOverlayState* overlayState() const { return m_overlayState; }

  private:
    model::ChatModel& m_chat;
    BlockableOverlayState* m_overlayState = nullptr;
    utils::Observable<bool>::Subscription m_middleBlocked;
};

}  // namespace quillmar::widgets
