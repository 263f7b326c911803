/*
 * Keeps the conversations of a window, one per peer and direction, and controls where they are
 * shown: a floating window over a session, or the side page of the connection manager. An incoming
 * message first opens its page, then is attributed to a sender, and is finally stored and
 * announced, while an outgoing one is stored before it goes to the core. The key in shownKey
 * decides which conversation is displayed and over which connection a reply travels. The session
 * is held weakly and must be checked again after each wait, because the model may have gone with
 * it. Voice-call events pass through one table into a status.
 */
#include "ui/models/chat_model.h"

#include <QHash>
#include <QUuid>

#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/peer_info.h"
#include "ui/models/server_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

// Each model gets a fresh random id for the local user. The name stays untranslated if the parent
// is already gone.
ChatUser makeMe(const std::weak_ptr<FFI>& parent) {
    QString name = QStringLiteral("Me");
    if (auto ffi = parent.lock()) name = ffi->shell().translate(name);
    return ChatUser{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = name};
}

QUuid sessionIdOf(const std::weak_ptr<FFI>& parent) {
    auto ffi = parent.lock();
    return ffi ? ffi->sessionId : QUuid();
}

// The key of the selected tab; empty without tabs.
QString selectedKey(const desktop::DesktopTabController& tabs) {
    const desktop::DesktopTabState& state = tabs.state.value();
    // The selection can be negative or past the end of the list, so both bounds are checked before
    // indexing.
    if (state.selected < 0 || state.selected >= static_cast<int>(state.tabs.size())) return QString();
    return state.tabs[state.selected].key;
}

}  // namespace

std::size_t MessageKeyHash::operator()(const MessageKey& key) const {
    // The connection id counts only through isOut. This lets a peer that comes back under another
    // connection id reach its earlier conversation, on which updateConnIdOfKey relies.
    return qHash(key.peerId) * 2 + (key.isOut() ? 1 : 0);
}

MessageBody* MessageMap::find(const MessageKey& key) {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &it->second->second;
}

const MessageBody* MessageMap::find(const MessageKey& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &it->second->second;
}

const MessageKey* MessageMap::storedKey(const MessageKey& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &it->second->first;
}

MessageBody& MessageMap::insert(const MessageKey& key, MessageBody body) {
    // An existing conversation gets the new body in place and keeps its position and its stored
    // key, including the old connection id.
    if (MessageBody* existing = find(key)) return *existing = std::move(body);
    m_entries.emplace_back(key, std::move(body));
    // The index stores iterators into m_entries, so that container must be one whose iterators
    // survive additions and the removal of other entries.
    m_index.emplace(key, std::prev(m_entries.end()));
    return m_entries.back().second;
}

std::optional<MessageBody> MessageMap::take(const MessageKey& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    MessageBody body = std::move(it->second->second);
    // The index entry holds the iterator needed for this erase, so it has to be removed second.
    m_entries.erase(it->second);
    m_index.erase(it);
    return body;
}

QString voiceCallStatusText(VoiceCallStatus status) {
    switch (status) {
        case VoiceCallStatus::notStarted:
            return QStringLiteral("VoiceCallStatus.notStarted");
        case VoiceCallStatus::waitingForResponse:
            return QStringLiteral("VoiceCallStatus.waitingForResponse");
        case VoiceCallStatus::connected:
            return QStringLiteral("VoiceCallStatus.connected");
        case VoiceCallStatus::incoming:
            return QStringLiteral("VoiceCallStatus.incoming");
    }
    return {};
}

std::optional<VoiceCallStatus> nextVoiceCallStatus(VoiceCallEvent event, bool forConnectionManager) {
    // Every transition holds from any status.
    struct Row {
        VoiceCallEvent event;
        VoiceCallStatus to;
        bool onlyInConnectionManager;
    };
    // clang-format off
    static constexpr Row kTable[] = {
        {VoiceCallEvent::peerInfo, VoiceCallStatus::notStarted,         false},
        {VoiceCallEvent::waiting,  VoiceCallStatus::waitingForResponse, false},
        {VoiceCallEvent::started,  VoiceCallStatus::connected,          false},
        {VoiceCallEvent::closed,   VoiceCallStatus::notStarted,         false},
        {VoiceCallEvent::incoming, VoiceCallStatus::incoming,           true},
    };
    // clang-format on
    for (const Row& row : kTable)
        if (row.event == event) {
            // No result means that the caller leaves the status as it is, so an incoming call
            // outside the connection manager changes nothing.
            if (row.onlyInConnectionManager && !forConnectionManager) return std::nullopt;
            return row.to;
        }
    return std::nullopt;
}

CmSideLayout cmSideLayout(double width) {
    // Finds how far the width falls short of the nearer target size; a shortfall over 50, or a
    // negative one, counts as none. With sample widths of 300 and 600, a width of 580 gives a =
    // 20, a card of 280 and a side of 300. A width of 400 falls short by 200, so the card stays at
    // 300 and the side gets 100.
    double a = width > kCmWindowSize.width() ? kCmWindowWithSidePage.width() - width : kCmWindowSize.width() - width;
    if (a < 0 || a > 50) a = 0;
    const double card = kCmWindowSize.width() - a;
    return CmSideLayout{.card = card, .side = width > kCmWindowSize.width() ? width - card : 0};
}

QString chatTimeText(const QDateTime& time) {
    const QTime local = time.toLocalTime().time();
    // The hour is not padded but the minute is, so five past nine reads 9:05.
    return QString::number(local.hour()) + u':' + QStringLiteral("%1").arg(local.minute(), 2, 10, QLatin1Char('0'));
}

// The user is made from the parameter before m_parent takes it by move, while the session id is
// read from m_parent afterwards. Members are initialized in the order of their declaration, not of
// this list, so that order must be kept.
ChatModel::ChatModel(std::weak_ptr<FFI> parent, utils::Timers& timers)
    : me(makeMe(parent)),
      m_parent(std::move(parent)),
      m_timers(timers),
      m_sessionId(sessionIdOf(m_parent)),
      m_focusTimer(timers) {}

ChatModel::~ChatModel() = default;

bool ChatModel::inCmWindow() const {
    auto ffi = Alive(m_parent).lock();
    return ffi && ffi->shell().desktopType() == common::DesktopType::cm;
}

void ChatModel::updateConnIdOfKey(const MessageKey& key) {
    if (const MessageKey* stored = messages.storedKey(key); stored && stored->connId != key.connId) {
        // Stored keys are not edited in place: the conversation is taken out and inserted again
        // under the new connection id, which moves it to the end of the entries.
        std::optional<MessageBody> body = messages.take(key);
        messages.insert(key, std::move(*body));
    }
    // The shown key takes over the new id, so that a reply goes to the current connection. If
    // nothing is shown yet, this conversation becomes the shown one.
    if (shownKey == key || shownKey.peerId.isEmpty()) shownKey = key;
}

void ChatModel::insertMessage(const MessageKey& key, ChatMessage message) {
    updateConnIdOfKey(key);
    MessageBody* body = messages.find(key);
    // A conversation created here takes the author of its first message as its user.
    if (!body) body = &messages.insert(key, MessageBody{.chatUser = message.user, .messageList = {}});
    body->insert(std::move(message));
}

void ChatModel::changeCurrentKey(const MessageKey& key) {
    updateConnIdOfKey(key);
    QString name;
    if (auto ffi = Alive(m_parent).lock()) {
        if (key.isOut()) {
            name = ffi->ffiModel->pi->username;
        } else {
            for (const auto& client : ffi->serverModel->clients())
                if (client->peerId == key.peerId) {
                    name = client->name;
                    break;
                }
        }
    }
    if (MessageBody* body = messages.find(key)) {
        // The name is empty when the session is gone or no client has this peer id; the name known
        // so far is then kept.
        if (!name.isEmpty()) body->chatUser.name = name;
    } else {
        messages.insert(key, MessageBody{.chatUser = {.id = key.peerId, .name = name}, .messageList = {}});
    }
    shownKey = key;
    notifyListeners();
}

std::optional<ChatUser> ChatModel::currentUser() const {
    const MessageBody* body = messages.find(shownKey);
    return body ? std::optional<ChatUser>(body->chatUser) : std::nullopt;
}

void ChatModel::send(ChatMessage message) {
    message.text = message.text.trimmed();
    if (message.text.isEmpty()) return;
    // Copied now because the message is moved into the conversation before the core receives its
    // text.
    const QString text = message.text;
    insertMessage(shownKey, std::move(message));
    auto ffi = Alive(m_parent).lock();
    if (ffi) {
        // The connection id picks the route: the session's own chat, or the connection manager's
        // chat with that client. Neither call is awaited, so the message appears without waiting
        // for delivery.
        if (shownKey.connId == kClientModeId)
            (void)ffi->bridge().sessionSendChat(m_sessionId, text);
        else
            (void)ffi->bridge().cmSendChat(shownKey.connId, text);
    }
    notifyListeners();
    inputFocusRequests.update([](int& n) { ++n; });
}

ChatKeyResult ChatModel::handleInputKey(const ChatInputKeys& keys) {
    // Enter with the left Shift is left to the field. Enter on an empty field is consumed, so it
    // reaches neither the field nor the peer.
    if (!keys.enter || keys.leftShift) return ChatKeyResult::passOn;
    if (inputText.isEmpty()) return ChatKeyResult::consumed;
    ChatMessage message{.text = inputText, .user = me, .createdAt = QDateTime::fromMSecsSinceEpoch(m_timers.nowMs())};
    send(std::move(message));
    // Text made only of spaces is dropped by send, yet the field is cleared here all the same.
    inputText.clear();
    notifyListeners();
    return ChatKeyResult::consumed;
}

void ChatModel::requestChatInputFocus() {
    // Requests are counted, not flagged, so two in a row are two changes for whoever watches the
    // counter.
    m_focusTimer.startOnce(kInputFocusDelayMs, [this] { inputFocusRequests.update([](int& n) { ++n; }); });
}

QCoro::Task<> ChatModel::receive(int connId, QString text) {
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) {
        VORN_DEBUG(kTarget, "Failed to receive msg, session state is null");
        co_return;
    }
    if (text.isEmpty()) co_return;
    if (ffi->shell().desktopType() == common::DesktopType::cm) {
        auto shown = ffi->shell().showCmWindow();
        // The strong reference is given up before each wait in this method and taken again after
        // it. If that fails, the model's members must not be touched any more.
        ffi.reset();
        co_await shown;
        ffi = owner.lock();
        if (!ffi) co_return;
    }
    QString peerId;
    if (connId == kClientModeId) {
        peerId = ffi->id;
    } else if (auto client = ffi->serverModel->clientById(connId)) {
        peerId = client->peerId;
    }
    // The connection may have no client, in which case the message cannot be assigned to a
    // conversation and is dropped.
    if (peerId.isEmpty()) {
        VORN_DEBUG(kTarget, "Failed to receive msg, peerId is null");
        co_return;
    }
    const MessageKey key{.peerId = peerId, .connId = connId};
    ffi.reset();
    co_await showChatPage(key);
    ffi = owner.lock();
    if (!ffi) co_return;

    ChatUser sender;
    if (connId == kClientModeId) {
        sender = ChatUser{.id = peerId, .name = ffi->ffiModel->pi->username};
        desktop::DesktopTabController* tabs = ffi->shell().tabController();
        // Becomes true only if this session has a tab and another tab is selected; a window
        // without tabs never counts as background.
        bool background = false;
        if (tabs)
            for (size_t i = 0; i < tabs->state.value().tabs.size(); ++i)
                if (tabs->state.value().tabs[i].key == ffi->id)
                    background = static_cast<int>(i) != tabs->state.value().selected;
        auto minimized = ffi->shell().isMinimized();
        ffi.reset();
        const bool isMinimized = co_await minimized;
        ffi = owner.lock();
        if (!ffi) co_return;
        // Fetched again because the controller seen before the wait may have been replaced or
        // removed.
        tabs = ffi->shell().tabController();
        // A minimized window is raised and switched to this session's tab. In a window that is
        // already open the user's tab is left alone and only the unread count of this session goes
        // up.
        if (isMinimized) {
            ffi->shell().bringWindowToFront(static_cast<int>(ffi->instance().windowId()));
            if (background && tabs) tabs->jumpToByKey(ffi->id);
        } else if (background) {
            try {
                shared_state::UnreadChatCountState::find(ffi->instance(), ffi->id).update([](int& n) { ++n; });
            } catch (const utils::InstanceNotFound&) {
            }
        }
    } else {
        // Looked up a second time, since the client may have left while the page was being opened.
        const std::shared_ptr<Client> client = ffi->serverModel->clientById(connId);
        if (!client) {
            VORN_DEBUG(kTarget, "Failed to receive msg, client is null");
            co_return;
        }
        ffi->shell().bringToFront();
        // Jumps to the client if its tab is already selected or the chat input has no focus. While
        // the user is typing to someone else, the message is only counted as unread, so the reply
        // in progress keeps its recipient.
        if (selectedKey(ffi->serverModel->tabController) == QString::number(connId) || !inputFocused)
            ffi->serverModel->jumpTo(connId);
        else
            client->unreadChatMessageCount.update([](int& n) { ++n; });
        sender = ChatUser{.id = client->peerId, .name = client->name};
    }
    insertMessage(
        key, ChatMessage{.text = text, .user = sender, .createdAt = QDateTime::fromMSecsSinceEpoch(m_timers.nowMs())});
    // A session always shows its own conversation. The connection manager keeps the one on display
    // and adopts this key only if there was none.
    if (connId == kClientModeId || shownKey.peerId.isEmpty()) shownKey = key;
    notifyListeners();
}

QCoro::Task<> ChatModel::showChatPage(MessageKey key) {
    if (forConnectionManager) {
        // Both ways of showing the page are toggles, so each is called only while the page is
        // hidden; otherwise a second message would close it.
        if (!m_isShowCMSidePage) co_await toggleCMChatPage(key);
        co_return;
    }
    if (isChatOverlayHidden()) toggleChatOverlay();
}

void ChatModel::toggleChatOverlay(std::optional<QPointF> chatInitPos) {
    if (isChatOverlayHidden())
        showChatWindowOverlay(chatInitPos);
    else
        hideChatWindowOverlay();
}

void ChatModel::setMiddleBlocked(bool blocked) {
    // Without an overlay the flag is kept in the model itself.
    if (m_overlay)
        m_overlay->setMiddleBlocked(blocked);
    else
        m_ownMiddleBlocked = blocked;
}

void ChatModel::showChatWindowOverlay(std::optional<QPointF> position) {
    if (m_chatWindowShown) return;
    windowHasFocus.set(true);
    setMiddleBlocked(true);
    // The window counts as shown only after the overlay has accepted it, so a call that fails here
    // can be repeated later.
    if (!m_overlay || !m_overlay->insertChatWindow(position.value_or(chatWindowPlace))) return;
    m_chatWindowShown = true;
    requestChatInputFocus();
}

void ChatModel::hideChatWindowOverlay() {
    if (!m_chatWindowShown) return;
    setMiddleBlocked(false);
    if (m_overlay) m_overlay->removeChatWindow();
    m_chatWindowShown = false;
}

void ChatModel::setOverlayState(ChatOverlay* overlay) {
    // The window shown in the old overlay went with it.
    if (overlay != m_overlay) m_chatWindowShown = false;
    // The overlay is not owned. Whoever destroys it must first set another one or null here, since
    // later calls go through this pointer.
    m_overlay = overlay;
}

void ChatModel::setChatWindowPosition(QPointF position) {
    chatWindowPlace = position;
    notifyListeners();
}

void ChatModel::overlayMiddleBlockedChanged(bool blocked) {
    if (!blocked) windowHasFocus.set(false);
}

void ChatModel::onChatWindowPressed() {
    // Read before the flag is set, so the middle is blocked only when the window regains focus and
    // not on every press inside it.
    const bool hadFocus = windowHasFocus.value();
    windowHasFocus.set(true);
    if (!hadFocus) setMiddleBlocked(true);
}

QCoro::Task<bool> ChatModel::toggleCMChatPage(MessageKey key) {
    if (auto ffi = Alive(m_parent).lock())
        if (auto global = findGlobalFFI(ffi->instance()))
            if (!(global->chatModel->shownKey == key)) global->chatModel->changeCurrentKey(key);
    co_return co_await toggleCMSidePage();
}

QCoro::Task<bool> ChatModel::toggleCMFilePage() { co_return co_await toggleCMSidePage(); }

QCoro::Task<bool> ChatModel::toggleCMSidePage() {
    // Resizing the window takes time, and a second toggle during it would act on a half-changed
    // state. It is refused with false.
    if (m_sidePageToggling) co_return false;
    m_sidePageToggling = true;
    Alive owner(m_parent);
    auto ffi = owner.lock();
    if (!ffi) {
        m_sidePageToggling = false;
        co_return false;
    }
    if (m_isShowCMSidePage) {
        // Closing hides the page before the window shrinks, while opening widens the window before
        // the page appears, so the page is not laid out in the narrow window.
        m_isShowCMSidePage = false;
        notifyListeners();
        auto shown = ffi->shell().showAtTopRight(kCmWindowSize);
        ffi.reset();
        co_await shown;
    } else {
        const QString key = selectedKey(ffi->serverModel->tabController);
        for (const auto& client : ffi->serverModel->clients())
            if (client->key() == key) client->unreadChatMessageCount.set(0);
        requestChatInputFocus();
        auto shown = ffi->shell().showAtTopRight(kCmWindowWithSidePage);
        ffi.reset();
        co_await shown;
        // The model may be gone with its session, so this returns without resetting the toggling
        // flag, which is a member.
        if (!owner) co_return false;
        m_isShowCMSidePage = !m_isShowCMSidePage;
        notifyListeners();
    }
    if (!owner) co_return false;
    m_sidePageToggling = false;
    co_return true;
}

void ChatModel::applyVoiceCallEvent(VoiceCallEvent event) {
    if (const auto next = nextVoiceCallStatus(event, forConnectionManager)) voiceCallStatus.set(*next);
}

void ChatModel::onVoiceCallWaiting() { applyVoiceCallEvent(VoiceCallEvent::waiting); }
void ChatModel::onVoiceCallStarted() { applyVoiceCallEvent(VoiceCallEvent::started); }
void ChatModel::onVoiceCallClosed(const QString&) { applyVoiceCallEvent(VoiceCallEvent::closed); }
void ChatModel::onVoiceCallIncoming() { applyVoiceCallEvent(VoiceCallEvent::incoming); }
void ChatModel::onPeerInfo() { applyVoiceCallEvent(VoiceCallEvent::peerInfo); }

void ChatModel::resetClientMode() {
    // Only the outgoing conversations are emptied. Their entries stay in the map, so a shown key
    // still finds its conversation, and those of incoming connections are untouched.
    for (auto& [key, body] : messages.entries())
        if (key.isOut()) body.clear();
}

void ChatModel::close() {
    hideChatWindowOverlay();
    notifyListeners();
}

}  // namespace quillmar::model
