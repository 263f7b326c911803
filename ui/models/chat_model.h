#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

class FFI;

// The connection ID of the conversation of an outgoing session (this side controls the peer),
// and that of the empty key a model starts with.
inline constexpr int kClientModeId = -1;
inline constexpr int kEmptyConnId = -2;

// One conversation: the other machine and, for an incoming connection, its connection ID. Two
// keys are equal when their peer IDs and their directions are: a peer's conversation survives
// its reconnection under a new connection ID.
struct MessageKey {
    QString peerId{};
    int connId = kEmptyConnId;

    bool isOut() const { return connId == kClientModeId; }
    bool operator==(const MessageKey& other) const { return peerId == other.peerId && isOut() == other.isOut(); }
};

struct MessageKeyHash {
    std::size_t operator()(const MessageKey& key) const;
};

// Who wrote a message: an ID and a display name.
struct ChatUser {
    QString id{};
    QString name{};
};

struct ChatMessage {
    QString text{};
    ChatUser user{};
    QDateTime createdAt{};
};

// One conversation's messages, newest first.
struct MessageBody {
    ChatUser chatUser{};
    QList<ChatMessage> messageList{};

    void insert(ChatMessage message) { messageList.prepend(std::move(message)); }
    void clear() { messageList.clear(); }
};

// The conversations in the order they were first stored; a re-keyed one moves to the end.
class MessageMap {
  public:
    using Entry = std::pair<MessageKey, MessageBody>;

    MessageBody* find(const MessageKey& key);
    const MessageBody* find(const MessageKey& key) const;
    // The stored key equal to `key` (its own connection ID), if any.
    const MessageKey* storedKey(const MessageKey& key) const;
    MessageBody& insert(const MessageKey& key, MessageBody body);
    std::optional<MessageBody> take(const MessageKey& key);
    std::size_t size() const { return m_entries.size(); }
    const std::list<Entry>& entries() const { return m_entries; }
    std::list<Entry>& entries() { return m_entries; }

  private:
    std::list<Entry> m_entries;
    std::unordered_map<MessageKey, std::list<Entry>::iterator, MessageKeyHash> m_index;
};

enum class VoiceCallStatus { notStarted, waitingForResponse, connected, incoming };

// "VoiceCallStatus." and the value's name.
QString voiceCallStatusText(VoiceCallStatus status);

// What moves the voice call: the events of the core, and a peer's description arriving.
enum class VoiceCallEvent { peerInfo, waiting, started, closed, incoming };
// The status after `event`, from the one transition table; none when the event changes nothing
// (an incoming call outside the connection manager).
std::optional<VoiceCallStatus> nextVoiceCallStatus(VoiceCallEvent event, bool forConnectionManager);

// What the chat model asks of the session view's blockable overlay, in which the floating chat
// window lives. The view side implements it over the overlay the session page has now.
class ChatOverlay {
  public:
    virtual ~ChatOverlay() = default;
    virtual void setMiddleBlocked(bool blocked) = 0;
    // Shows the floating chat window, starting at `start` unless a position is stored; false
    // when the overlay has no view attached.
    virtual bool insertChatWindow(QPointF start) = 0;
    virtual void removeChatWindow() = 0;
};

// The keys held when a key event reaches the chat input. Left and right Shift are told apart:
// only the left one makes Enter a new line.
struct ChatInputKeys {
    bool enter = false;
    bool leftShift = false;
    bool rightShift = false;
};

// Whether the chat input goes on with a key event (a new line, a character) or the model took it.
enum class ChatKeyResult { passOn, consumed };

// The connection manager's window with and without its side page: the card part is 300 wide,
// the side page takes the rest.
inline constexpr QSizeF kCmWindowSize{300, 490};
inline constexpr QSizeF kCmWindowWithSidePage{700, 490};

// The split of the connection manager's tab view at width `width`: the card part and the side
// part (none at 300 or less).
struct CmSideLayout {
    double card = 0;
    double side = 0;
};
CmSideLayout cmSideLayout(double width);

// A message's time as the chat shows it: the hour unpadded, ":" and the minutes in two digits
// (a 24-hour local time such as 9:05).
QString chatTimeText(const QDateTime& time);

// The conversations of one window and its voice call; decides where a chat shows when a message
// arrives. In a session window it holds the conversation with the controlled peer, shown in a
// floating chat window over the session view; in the connection manager the global object's model
// holds one per peer that connects in, shown in the window's side page.
class ChatModel : public ChangeNotifier {
  public:
    static constexpr int kInputFocusDelayMs = 100;

    ChatModel(std::weak_ptr<FFI> parent, utils::Timers& timers);
    ~ChatModel();

    static constexpr int clientModeID() { return kClientModeId; }

    // A message from the other side of conversation `connId`; an empty text is ignored.
    QCoro::Task<> receive(int connId, QString text);
    // Sends one message of this side under the shown key; a text blank after trimming sends
    // nothing.
    void send(ChatMessage message);
    void insertMessage(const MessageKey& key, ChatMessage message);
    // Moves the conversation equal to `key` under `key` itself (its connection ID), to the end.
    void updateConnIdOfKey(const MessageKey& key);
    void changeCurrentKey(const MessageKey& key);
    // The other side of the shown conversation; none without one.
    std::optional<ChatUser> currentUser() const;
    // The shown conversation; none without one.
    const MessageBody* currentConversation() const { return messages.find(shownKey); }
    QCoro::Task<> showChatPage(MessageKey key);

    // The chat input's key handling: Enter sends (consumed), left Shift+Enter and every other
    // key go on; Enter in an empty input is consumed and does nothing.
    ChatKeyResult handleInputKey(const ChatInputKeys& keys);
    // Asks the chat input for the focus 100 ms from now.
    void requestChatInputFocus();

    // The floating chat window of a session.
    void toggleChatOverlay(std::optional<QPointF> chatInitPos = std::nullopt);
    void showChatWindowOverlay(std::optional<QPointF> position = std::nullopt);
    void hideChatWindowOverlay();
    bool isChatOverlayHidden() const { return !m_chatWindowShown; }
    // Binds the model to the session view's overlay (none: the model's own, which shows nothing).
    void setOverlayState(ChatOverlay* overlay);
    void setChatWindowPosition(QPointF position);
    // The overlay stopped (false) or began (true) blocking the picture: the chat window loses the
    // focus with the block.
    void overlayMiddleBlockedChanged(bool blocked);
    // A press inside the floating chat window takes the focus back.
    void onChatWindowPressed();

    // The connection manager's side page; a second toggle while one runs answers false at once.
    QCoro::Task<bool> toggleCMChatPage(MessageKey key);
    QCoro::Task<bool> toggleCMFilePage();
    QCoro::Task<bool> toggleCMSidePage();
    bool isShowCMSidePage() const { return m_isShowCMSidePage; }

    void onVoiceCallWaiting();
    void onVoiceCallStarted();
    void onVoiceCallClosed(const QString& reason);
    void onVoiceCallIncoming();
    // A peer's description arrived: no call runs.
    void onPeerInfo();

    // Empties the conversations of outgoing sessions (connection ID -1).
    void resetClientMode();
    // Hides the floating chat window and notifies.
    void close();

    const QUuid& sessionId() const { return m_sessionId; }

    // Set on the global object's model when the connection manager's tab view starts.
    bool forConnectionManager = false;
    MessageMap messages;
    MessageKey shownKey{};
    // This side's own messages: a new version-4 UUID and "Me", translated.
    const ChatUser me;
    // The chat input's text; the views edit it and the model clears it when it sends.
    QString inputText;
    // Whether the chat input has the focus (the view writes it), and the requests to take it.
    bool inputFocused = false;
    utils::Observable<int> inputFocusRequests{0};
    utils::Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
    // The floating chat window's start position when none is given; kept while it is dragged.
    QPointF chatWindowPlace{20, 80};
    // The floating chat window has the user's attention.
    utils::Observable<bool> windowHasFocus{true};

  private:
    void applyVoiceCallEvent(VoiceCallEvent event);
    void setMiddleBlocked(bool blocked);
    bool inCmWindow() const;

    std::weak_ptr<FFI> m_parent;
    utils::Timers& m_timers;
    QUuid m_sessionId;
    ChatOverlay* m_overlay = nullptr;
    bool m_ownMiddleBlocked = false;
    bool m_chatWindowShown = false;
    bool m_isShowCMSidePage = false;
    bool m_sidePageToggling = false;
    utils::ScopedTimer m_focusTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace quillmar::model
