/*
 * Plays the remote user for chat and voice calls, with replies taken from the fixture. A call
 * lives in m_calls under its link's id from the request until it is declined or closed, and its
 * timer id is kept there so that closing can cancel it. Events go out through the context.
 */
#include "host/core/peer/peer_chat.h"

#include <chrono>

namespace quillmar::core::peer {

using nlohmann::json;

PeerChat::PeerChat(PeerContext& context) : m_context(context) {}

void PeerChat::receive(Link& link, const request::SendChat& r) {
    m_received.push_back({{"session", link.params.sessionId}, {"text", r.text}});
    if (m_context.fixture().chatEcho && link.phase == Phase::Connected) say(link, r.text);
}

void PeerChat::say(Link& link, const std::string& text) {
    auto event = eventNamed("chat_client_mode");
    event["text"] = text;
    m_context.send(link, event);
}

// A request on a link that has a call already is ignored, so one link never has two timers. The
// entry is stored before the timer starts because answerCall finds the call through it.
void PeerChat::requestCall(Link& link) {
    if (link.phase != Phase::Connected || m_calls.contains(link.id)) return;
    m_calls[link.id] = Call{.session = link.params.sessionId};
    m_context.send(link, eventNamed("on_voice_call_waiting"));
    const auto& answer = m_context.fixture().voiceCall;
    if (!answer) return;
    m_calls[link.id].answer = m_context.later(link, std::chrono::milliseconds(answer->answerAfterMs), true,
                                              [this](Link& l) { answerCall(l); });
}

void PeerChat::answerCall(Link& link) {
    auto call = m_calls.find(link.id);
    if (call == m_calls.end() || call->second.state != CallState::Waiting) return;
    const auto& answer = *m_context.fixture().voiceCall;
    if (answer.accept) {
        call->second.state = CallState::Running;
        // The timer has fired, and 0 keeps closeLink from cancelling it later.
        call->second.answer = 0;
        return m_context.send(link, eventNamed("on_voice_call_started"));
    }
    m_calls.erase(call);
    auto closed = eventNamed("on_voice_call_closed");
    closed["reason"] = answer.reason;
    m_context.send(link, closed);
}

// The closed event goes out even when the link had no call, since closeLink then just returns.
void PeerChat::closeCall(Link& link) {
    closeLink(link);
    auto closed = eventNamed("on_voice_call_closed");
    closed["reason"] = "";
    m_context.send(link, closed);
}

void PeerChat::closeLink(Link& link) {
    auto call = m_calls.find(link.id);
    if (call == m_calls.end()) return;
    if (call->second.answer) m_context.loop().cancel(call->second.answer);
    m_calls.erase(call);
}

void PeerChat::writeState(json& state) const {
    state["chat"] = m_received;
    auto calls = json::object();
    for (const auto& [link, call] : m_calls)
        calls[call.session] = call.state == CallState::Running ? "running" : "waiting";
    state["voice_calls"] = calls;
}

}  // namespace quillmar::core::peer
