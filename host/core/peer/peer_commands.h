#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_link.h"
#include "host/core/peer/peer_login.h"

namespace quillmar::core::peer {

// What a session asks of the remote machine beyond its pictures and input: the one-shot
// commands (restart, lock, Ctrl+Alt+Del, switching sides), elevation of the peer's service,
// privacy mode, blocking the peer's own input, notes, and the print jobs the peer sends.
class PeerCommands {
  public:
    PeerCommands(PeerContext& context, PeerLogin& login);

    void command(Link& link, request::Command& r);
    void elevateWithLogon(Link& link, const request::ElevateWithLogon& r);
    void note(const request::SendNote& r);
    void togglePrivacy(request::TogglePrivacy& r);
    void blockInput(Link& link, request::BlockInput& r);

    // Actions of a step or of the test control.
    void setPrivacy(bool on);
    void setInputBlocked(bool on);
    // Sends a connected link a print job ({"id", "data"}, each optional).
    void sendPrintJob(Link& link, const nlohmann::json& job);

    void writeState(nlohmann::json& state) const;

  private:
    // The peer's service runs elevated: the waiting box goes and the portable service runs.
    void elevate(Link& link);

    PeerContext& m_context;
    PeerLogin& m_login;
    bool m_privacy = false;
    std::string m_privacyImpl;
    bool m_inputBlocked = false;
    bool m_locked = false;
    bool m_elevated = false;
    int64_t m_ctrlAltDel = 0;
    int64_t m_switchSides = 0;
    int32_t m_printJobs = 0;
    std::vector<std::string> m_notes;
};

}  // namespace quillmar::core::peer
