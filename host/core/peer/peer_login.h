#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_displays.h"
#include "host/core/peer/peer_frames.h"
#include "host/core/peer/peer_link.h"
#include "host/core/peer/peer_steps.h"

namespace quillmar::core::peer {

// The login of each connection, as the fixture scripts it: the peer's user accepting, the
// connection password, the OS login, the two-factor code (and the devices trusted to skip it),
// the choice of an OS session; then the connection is up, or it ends.
class PeerLogin {
  public:
    PeerLogin(PeerContext& context, PeerDisplays& displays, PeerFrames& frames, PeerInput& input, PeerSteps& steps);

    // A connection attempt begins (the first start, or a reconnect), with nothing held down.
    void startAttempt(Link& link);
    // A second start under a live session: a new stream, whose pictures start afresh or whose
    // prompt comes again.
    void startAgain(Link& link);
    void login(Link& link, const request::Login& r);
    void twoFactor(Link& link, const request::SendTwoFactor& r);
    void selectWindowsSession(Link& link, const request::SelectWindowsSession& r);
    void typeOsPassword(const request::TypeOsPassword& r);
    // The connection ends, and what its input held down goes up; with `failure`, the box of a failed attempt is shown
    // ({"type", "title", "text", "link", "retry"}, each optional).
    void end(Link& link, const std::optional<nlohmann::json>& failure);

    void writeState(nlohmann::json& state) const;

  private:
    void afterAccept(Link& link, uint64_t generation);
    void authenticate(Link& link);
    void announcePrompt(Link& link);
    // Past the logins: the OS session is chosen, if there are several, else the link is up.
    void chooseSession(Link& link);
    void connected(Link& link);

    PeerContext& m_context;
    PeerDisplays& m_displays;
    PeerFrames& m_frames;
    PeerInput& m_input;
    PeerSteps& m_steps;
    bool m_trusted = false;  // a client that ticked "Trust this device" skips the code
    int64_t m_osPasswordsTyped = 0;
    bool m_osPasswordMatched = false;
};

}  // namespace quillmar::core::peer
