#pragma once

#include <QPointF>
#include <QPointer>

#include "ui/common/widgets/overlay_panels.h"
#include "ui/models/chat_model.h"
#include "ui/utils/observable.h"

class QWidget;

namespace quillmar {
class UiInstance;
}

namespace quillmar::widgets {

// A session's chat as its page's overlay and the floating chat window see it, over the session's
// chat model, which keeps the state: the model asks here to block the picture and to show or
// remove the floating window in the overlay the page has now. One per session page; the chat
// model outlives it and lets go of it when it goes.
class SessionChatWindowModel : public ChatWindowModel, public model::ChatOverlay {
  public:
    SessionChatWindowModel(model::ChatModel& chat, UiInstance& instance);
    ~SessionChatWindowModel() override;

    // Keeps `state` (the overlay the page has now) and follows its middle-blocked flag in place of
    // the one kept before: whenever the flag turns off, the chat window loses the focus. A chat
    // window shown in the overlay left is hidden first.
    void setOverlayState(BlockableOverlayState& state) override;
    utils::Observable<bool>& chatWindowFocus() override;
    void hideChatWindowOverlay() override;
    void setChatWindowPosition(QPointF position) override;
    QWidget* createChatPage() override;

    void setMiddleBlocked(bool blocked) override;
    bool insertChatWindow(QPointF start) override;
    void removeChatWindow() override;

    BlockableOverlayState* overlayState() const { return m_overlayState; }
    QWidget* chatWindow() const { return m_window; }

  private:
    model::ChatModel& m_chat;
    UiInstance& m_instance;
    BlockableOverlayState* m_overlayState = nullptr;
    utils::Observable<bool>::Subscription m_middleBlocked;
    QPointer<QWidget> m_window;
};

}  // namespace quillmar::widgets
