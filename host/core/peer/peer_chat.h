#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_link.h"

namespace quillmar::core::peer {

// The peer's user as a session's chat and voice-call partner: keeps the chat texts a session
// sent, answers them when the fixture says so ("chat_echo"), and answers a voice call as the
// fixture's "voice_call" says (none: the call waits until the session withdraws it). Each
// connection has its own call.
class PeerChat {
  public:
    explicit PeerChat(PeerContext& context);

    void receive(Link& link, const request::SendChat& r);
    void requestCall(Link& link);
    void closeCall(Link& link);
    // The connection ends: its call with it, without an event.
    void closeLink(Link& link);

    // A step's or the test control's "chat" {"text"}: the peer's user writes to a connection.
    void say(Link& link, const std::string& text);

    // "chat": the texts received [{"session", "text"}]; "voice_calls": {"<session>": "waiting" |
    // "running"}.
    void writeState(nlohmann::json& state) const;

  private:
    enum class CallState { Waiting, Running };
    struct Call {
        std::string session;
        CallState state = CallState::Waiting;
        TaskLoop::TimerId answer = 0;
    };

    void answerCall(Link& link);

    PeerContext& m_context;
    std::vector<nlohmann::json> m_received;
    std::map<InputSource, Call> m_calls;  // by link
};

}  // namespace quillmar::core::peer
