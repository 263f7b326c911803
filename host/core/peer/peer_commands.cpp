/*
 * Answers a session's requests to the machine itself by checking them against the fixture or the
 * granted permissions, then changing a few flags and counters and sending events. Where a request
 * carries `done`, it is answered before the resulting events are sent. The state belongs to the
 * peer and not to one link, so privacy and input blocking are announced beyond the link that
 * asked.
 */
#include "host/core/peer/peer_commands.h"

#include <algorithm>

namespace quillmar::core::peer {

using nlohmann::json;

PeerCommands::PeerCommands(PeerContext& context, PeerLogin& login) : m_context(context), m_login(login) {}

void PeerCommands::command(Link& link, request::Command& r) {
    const auto& fixture = m_context.fixture();
    if (r.op == "session_restart_remote_device") {
        if (!m_context.granted("restart")) return answer(r.done, "the peer does not allow restarting it");
        // The session gets its answer and the box while the link still exists; ending the link
        // comes last.
        answer(r.done, "");
        m_context.box(link, "restarting", "Restarting remote device", "remote_restarting_tip");
        return m_login.end(link, std::nullopt);
    }
    if (r.op == "session_elevate_direct") {
        // The request itself counts as done even if elevation then fails; that failure reaches the
        // user as a message box.
        answer(r.done, "");
        if (!fixture.elevationOk)
            return m_context.box(link, "elevation-error", "Elevation Error", fixture.elevationError);
        return elevate(link);
    }
    if (r.op == "session_lock_screen") m_locked = true;
    if (r.op == "session_ctrl_alt_del") ++m_ctrlAltDel;
    if (r.op == "session_switch_sides") ++m_switchSides;
    answer(r.done, "");
}

void PeerCommands::elevateWithLogon(Link& link, const request::ElevateWithLogon& r) {
    const auto& fixture = m_context.fixture();
    // Without a logon in the fixture any name and password will do; with one, both must match
    // exactly.
    bool accepted = fixture.elevationOk &&
                    (!fixture.elevationLogon || *fixture.elevationLogon == std::pair(r.username, r.password));
    if (!accepted) return m_context.box(link, "elevation-error", "Elevation Error", fixture.elevationError);
    elevate(link);
}

// The waiting box is cancelled before the running event, and both go only to the link that asked,
// though m_elevated holds for the peer.
void PeerCommands::elevate(Link& link) {
    m_elevated = true;
    auto cancel = eventNamed("cancel_msgbox");
    cancel["tag"] = "wait-uac";
    m_context.send(link, cancel);
    auto running = eventNamed("portable_service_running");
    running["running"] = "true";
    m_context.send(link, running);
}

void PeerCommands::note(const request::SendNote& r) { m_notes.push_back(r.note); }

void PeerCommands::togglePrivacy(request::TogglePrivacy& r) {
    const auto& fixture = m_context.fixture();
    // An empty key asks for the plain privacy mode, a set key for one of the listed
    // implementations by its first field.
    bool offered = r.implKey.empty() ? fixture.privacyMode
                                     : std::any_of(fixture.privacyImpls.begin(), fixture.privacyImpls.end(),
                                                   [&](const auto& impl) { return impl.first == r.implKey; });
    if (!offered) return answer(r.done, "the peer does not offer this privacy mode");
    answer(r.done, "");
    // Stored before setPrivacy, which delivers it with the new state and clears it when switching
    // off.
    m_privacyImpl = r.on ? r.implKey : std::string();
    setPrivacy(r.on);
}

void PeerCommands::blockInput(Link& link, request::BlockInput& r) {
    if (!m_context.granted("block_input")) {
        answer(r.done, "the peer does not allow blocking its input");
        // The toolbar flipped its state already: tell it the state that holds.
        auto state = eventNamed("update_block_input_state");
        state["input_state"] = m_inputBlocked ? "on" : "off";
        return m_context.send(link, state);
    }
    answer(r.done, "");
    setInputBlocked(r.on);
}

void PeerCommands::setPrivacy(bool on) {
    m_privacy = on;
    if (!m_privacy) m_privacyImpl.clear();
    for (const auto& link : m_context.links()) link->conn->deliver(event::Privacy{m_privacy, m_privacyImpl});
    m_context.sendToConnected(eventNamed("update_privacy_mode"));
}

void PeerCommands::setInputBlocked(bool on) {
    m_inputBlocked = on;
    auto event = eventNamed("update_block_input_state");
    event["input_state"] = m_inputBlocked ? "on" : "off";
    m_context.sendToConnected(event);
}

void PeerCommands::sendPrintJob(Link& link, const json& job) {
    if (link.phase != Phase::Connected) return;
    // A job that brings its own id leaves the counter alone: after jobs with no id, id 9 and no
    // id, the ids are 1, 9 and 2.
    int32_t id = job.contains("id") ? job["id"].get<int32_t>() : ++m_printJobs;
    std::string data =
        job.value("data", "Print job " + std::to_string(id) + " from " + m_context.fixture().hostname + "\n");
    link.conn->deliver(event::PrintJob{id, std::move(data)});
}

void PeerCommands::writeState(json& state) const {
    state["privacy"] = {{"on", m_privacy}, {"impl", m_privacyImpl}};
    state["input_blocked"] = m_inputBlocked;
    state["locked"] = m_locked;
    state["ctrl_alt_del"] = m_ctrlAltDel;
    state["switch_sides"] = m_switchSides;
    state["elevated"] = m_elevated;
    state["notes"] = m_notes;
}

}  // namespace quillmar::core::peer
