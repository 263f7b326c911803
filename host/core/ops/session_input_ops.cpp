// The session operations of QuillmarCore for input: keys, the mouse and touch, the pointer
// entering and leaving a view, the current session, the answer to a print job of the peer, and
// the chat and voice calls with the peer's user.
// Input goes to the session's peer as it came; what the peer does with it is the peer's affair.

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {
namespace {

// Whether a text is one JSON object (the form of every mouse and pointer message).
bool jsonObject(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{' && nlohmann::json::accept(text);
}

}  // namespace

vorn_common::Status QuillmarCore::sessionEnterOrLeave(SessionId sessionId, bool enter) {
    auto s = session(sessionId);
    if (!s) return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, "session_enter_or_leave: no such session"};
    // The keyboard this core would capture is its own: a session without a peer (or whose
    // connection ended) takes the pointer all the same, only nobody records it.
    s->request(peer::request::EnterOrLeave{enter});
    return {};
}

void QuillmarCore::sessionHandleUiKeyEvent(Reply<void> reply, SessionId sessionId, std::string character,
                                           int32_t usbHid, int32_t lockModes, bool downOrUp) {
    requestPlain(std::move(reply), sessionId,
                 peer::request::KeyEvent{std::move(character), usbHid, lockModes, downOrUp});
}

void QuillmarCore::sessionHandleUiRawKeyEvent(Reply<void> reply, SessionId sessionId, std::string name,
                                              int32_t platformCode, int32_t positionCode, int32_t lockModes,
                                              bool downOrUp) {
    requestPlain(std::move(reply), sessionId,
                 peer::request::RawKeyEvent{std::move(name), platformCode, positionCode, lockModes, downOrUp});
}

void QuillmarCore::sessionInputKey(Reply<void> reply, SessionId sessionId, std::string name, bool down, bool press,
                                   bool alt, bool ctrl, bool shift, bool command) {
    requestPlain(std::move(reply), sessionId,
                 peer::request::InputKey{std::move(name), down, press, alt, ctrl, shift, command});
}

void QuillmarCore::sessionInputString(Reply<void> reply, SessionId sessionId, std::string value) {
    requestPlain(std::move(reply), sessionId, peer::request::InputString{std::move(value)});
}

void QuillmarCore::sessionSendMouse(Reply<void> reply, SessionId sessionId, std::string msg) {
    if (!jsonObject(msg)) return reply.error(kBadArgumentCode, "session_send_mouse: the message is no JSON object");
    requestPlain(std::move(reply), sessionId, peer::request::Mouse{std::move(msg)});
}

void QuillmarCore::sessionSendPointer(Reply<void> reply, SessionId sessionId, std::string msg) {
    if (!jsonObject(msg)) return reply.error(kBadArgumentCode, "session_send_pointer: the message is no JSON object");
    requestPlain(std::move(reply), sessionId, peer::request::Pointer{std::move(msg)});
}

void QuillmarCore::setCurSessionId(Reply<void> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    {
        std::lock_guard lock(m_stateMutex);
        m_currentSession = s->idText();
    }
    // The peer's record shows when the session became the current one; a session without a
    // connection is current all the same.
    s->request(peer::request::CurrentSession{});
    reply.ok();
}

void QuillmarCore::sessionPrinterResponse(Reply<void> reply, SessionId sessionId, int32_t id, std::string path,
                                          std::string printerName) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    answer(reply, s->answerPrintJob(id, path, printerName));
}

void QuillmarCore::sessionSendChat(Reply<void> reply, SessionId sessionId, std::string text) {
    requestPlain(std::move(reply), sessionId, peer::request::SendChat{std::move(text)});
}

void QuillmarCore::sessionRequestVoiceCall(Reply<void> reply, SessionId sessionId) {
    requestPlain(std::move(reply), sessionId, peer::request::RequestVoiceCall{});
}

void QuillmarCore::sessionCloseVoiceCall(Reply<void> reply, SessionId sessionId) {
    requestPlain(std::move(reply), sessionId, peer::request::CloseVoiceCall{});
}

}  // namespace quillmar::core
