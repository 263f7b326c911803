#pragma once

// One connection of a simulated peer as its facets see it, and what every facet shares: the
// peer's identity and fixture, its thread, its connections and the permissions it grants.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_connection.h"
#include "host/core/peer/peer_input.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

enum class Phase { Idle, Connecting, Accepting, Password, OsLogin, TwoFactor, WindowsSession, Connected, Ended };
const char* phaseName(Phase phase);

// The frames of one display to one connection.
struct DisplayStream {
    std::vector<std::unique_ptr<FrameBuffer>> free;
    int owned = 0;  // buffers of this stream, free or with the session
    uint64_t counter = 0;
    TaskLoop::TimerId timer = 0;
    bool refreshPending = false;
    // Released in the current second: frames, bytes, and the summed time they were out.
    int64_t released = 0;
    uint64_t releasedBytes = 0;
    int64_t outMs = 0;
    std::map<uint64_t, std::chrono::milliseconds> sentAt;
};

// One connection. Each facet keeps its part here; the comments name the owner.
struct Link {
    InputSource id = kOwnUser;  // a number of its own, given when the peer takes the link
    std::shared_ptr<PeerConnection> conn;
    ConnectParams params;
    Phase phase = Phase::Idle;
    uint64_t generation = 0;  // moves on with every connection attempt
    // The displays in view, the current one first.
    std::vector<int64_t> viewed;

    // PeerLogin.
    std::string password;
    event::Connected::Remember remember = event::Connected::Remember::Keep;
    bool passwordChecked = false;
    std::optional<std::pair<std::string, std::string>> osAccount;
    bool sessionChosen = false;

    // PeerFrames.
    std::map<int64_t, DisplayStream> streams;
    TaskLoop::TimerId qualityTimer = 0;
    bool textures = false;
    int64_t fps = 30;

    // PeerSteps: how often each step of the fixture fired for this connection.
    std::map<size_t, int64_t> stepsFired;
};

// What the facets of one peer share. Everything lives on the loop's thread.
class PeerContext {
  public:
    PeerContext(std::string id, state::PeerFixture fixture, Clock& clock);

    const std::string& id() const { return m_id; }
    const state::PeerFixture& fixture() const { return m_fixture; }
    TaskLoop& loop() { return m_loop; }
    std::chrono::milliseconds now() { return m_loop.clock().now(); }

    const std::vector<std::unique_ptr<Link>>& links() const { return m_links; }
    Link& addLink(std::unique_ptr<Link> link);
    void removeLink(Link& link);
    Link* linkOf(const std::shared_ptr<PeerConnection>& conn);
    // The connections `only` names: that one, or every one when it is none.
    std::vector<Link*> linksOf(Link* only);
    // Runs `task` after `delay` with the link, if it is still there (and, with `sameAttempt`,
    // still in the connection attempt it is in now).
    TaskLoop::TimerId later(Link& link, std::chrono::milliseconds delay, bool sameAttempt,
                            std::function<void(Link&)> task);

    std::map<std::string, bool>& permissions() { return m_permissions; }
    const std::map<std::string, bool>& permissions() const { return m_permissions; }
    bool granted(const std::string& permission) const;
    nlohmann::ordered_json permissionEvent() const;

    bool connectedWithPictures(const Link& link) const;
    // Whether the link's input acts on the peer.
    bool takesInput(const Link& link) const;

    // Events made from the state.
    void send(Link& link, const nlohmann::ordered_json& event);
    void sendToConnected(const nlohmann::ordered_json& event, bool picturesOnly = false);
    void box(Link& link, const std::string& type, const std::string& title, const std::string& text, bool retry = false,
             const std::string& linkText = {});

  private:
    std::string m_id;
    state::PeerFixture m_fixture;
    TaskLoop m_loop;
    std::vector<std::unique_ptr<Link>> m_links;
    InputSource m_lastLink = kOwnUser;
    std::map<std::string, bool> m_permissions;
};

// Answers a request that carries an answer; a request without one ignores it.
void answer(const Done& done, const std::string& error);
// The text of a flag as the peer writes it into its events.
const char* tf(bool value);
// A number as the peer writes it into a text: whole numbers without a fraction.
std::string numberText(double value);
nlohmann::ordered_json eventNamed(const char* name);

}  // namespace quillmar::core::peer
