#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/generated_bridge/symbol.h"

// The test control of the core's simulated peers, for tests that drive a session from the peer's
// side: what the peer sends (events, boxes, permissions, pictures, a dropped connection) and what
// it received. Every call goes through the core's one entry quillmar_core_peer_control; a command
// the core refuses throws std::runtime_error with the core's text.
namespace quillmar::testing {

struct PeerCall {
    std::string op;       // the operation the peer received ("session_login", ...)
    std::string session;  // the session's ID as text
    nlohmann::json args;  // its arguments, secrets as "***"
};

class PeerControl {
  public:
    // The control of the core linked into the test program (with quillmar_bridge_test_support).
    PeerControl();
    // The control of the core whose symbols `lookup` finds (AppHarness::coreSymbols() for the
    // core of a test installation).
    explicit PeerControl(bridge::SymbolLookup lookup);

    // One raw command; answers the core's JSON answer (with "ok" or "error") without throwing.
    nlohmann::json command(const nlohmann::json& command);

    // The peer's whole state: displays, permissions, cursor, privacy, blocked input, the
    // connections with their phase, displays in view and frames ("state" of the core).
    nlohmann::json state(const std::string& peer);
    // Sends an event (an object with "name") to every session of the peer, or to one.
    void sendEvent(const std::string& peer, const nlohmann::json& event,
                   const std::optional<std::string>& session = {});
    // Shows a message box {"type", "title", "text", "link", "hasRetry"}.
    void box(const std::string& peer, const nlohmann::json& box, const std::optional<std::string>& session = {});
    // Stops (true) or resumes the pictures.
    void pauseFrames(const std::string& peer, bool paused);
    // The frame rate (1..120) and whether a frame follows as soon as the last one is released.
    void setFrames(const std::string& peer, std::optional<int> fps, std::optional<bool> unthrottled);
    void setPermissions(const std::string& peer, const nlohmann::json& permissions);
    void setTextureMode(const std::string& peer, bool on);
    // Ends the peer's connections with "Connection reset by peer" (one session's, when given).
    void drop(const std::string& peer, const std::optional<std::string>& session = {});
    // Runs actions of a fixture step now ({"cursor_position": {...}, "displays": [...], ...}).
    void act(const std::string& peer, const nlohmann::json& actions, const std::optional<std::string>& session = {});
    // What the peer received so far (the frames released excepted); `clear` empties the list.
    std::vector<PeerCall> calls(const std::string& peer, bool clear = false);
    int countCalls(const std::string& peer, const std::string& op);
    // The input rows the peer received (keys, mouse and pointer texts as sent, enter and leave,
    // the current session, print-job answers), in order; of one session when given.
    std::vector<PeerCall> input(const std::string& peer, const std::optional<std::string>& session = {},
                                bool clear = false);
    // A simulated client that dials in to this machine ("client": its fixture ID): its state
    // {"connected", "ended_by", "authorized", "permissions", "voice_call", "heard"}, and the
    // actions of a client's step run now ({"dial_in": {...}}, {"chat": {"text"}}, ...).
    nlohmann::json clientState(const std::string& client);
    void clientAct(const std::string& client, const nlohmann::json& actions);
    // The session the core made current last (its ID as text; empty before any).
    std::string currentSession();
    // The peers' manual clock (fixture "peer_time": "manual") moves on; what falls due runs.
    void advance(std::chrono::milliseconds by);
    // Waits until no peer has anything left to do now.
    void drain();

  private:
    nlohmann::json checked(const nlohmann::json& command);

    bridge::SymbolLookup m_lookup;
};

}  // namespace quillmar::testing
