/*
 * Turns a test's typed calls into JSON commands for the core's single C entry and unpacks the
 * answers. The typed methods build an object with "cmd" and its target and pass it through
 * checked(), which throws when the answer has an "error" key. checked() relies on command() for
 * the symbol lookup, the call and the parse. Between calls the object keeps only the lookup
 * function, so results are read from the core anew each time.
 */
#include "tests/ui/support/peer_control.h"

#include <stdexcept>

#include "host/core/abi/peer_control.h"

namespace quillmar::testing {

using nlohmann::json;

namespace {

// Without a session the key is left out altogether rather than sent as null.
json withSession(json command, const std::optional<std::string>& session) {
    if (session) command["session"] = *session;
    return command;
}

}  // namespace

PeerControl::PeerControl(bridge::SymbolLookup lookup) : m_lookup(std::move(lookup)) {}

json PeerControl::command(const json& command) {
    // The symbol is looked up on each call. An empty lookup function and a symbol that is not
    // found both end as null here, which the next line turns into an error answer instead of a
    // call through a null pointer.
    auto control = reinterpret_cast<QuillmarPeerControlFn>(m_lookup ? m_lookup(QUILLMAR_SYMBOL_PEER_CONTROL) : nullptr);
    if (!control) return {{"error", "the core has no peer test control"}};
    std::string text = command.dump();
    // With exceptions off, unreadable text parses to a discarded value. That is no object, so it
    // takes the same error path as an array or a plain number.
    auto answer = json::parse(control(text.c_str()), nullptr, false);
    return answer.is_object() ? answer : json{{"error", "the core answered no JSON object"}};
}

json PeerControl::checked(const json& command) {
    auto answer = this->command(command);
    // The presence of the key counts, whatever its value is, so an answer with "error": null
    // throws too.
    if (answer.contains("error"))
        throw std::runtime_error("peer control " + command.value("cmd", "") + ": " + answer["error"].dump());
    return answer;
}

json PeerControl::state(const std::string& peer) { return checked({{"cmd", "state"}, {"peer", peer}})["state"]; }

void PeerControl::sendEvent(const std::string& peer, const json& event, const std::optional<std::string>& session) {
    checked(withSession({{"cmd", "emit"}, {"peer", peer}, {"event", event}}, session));
}

void PeerControl::box(const std::string& peer, const json& box, const std::optional<std::string>& session) {
    checked(withSession({{"cmd", "box"}, {"peer", peer}, {"box", box}}, session));
}

void PeerControl::pauseFrames(const std::string& peer, bool paused) {
    checked({{"cmd", "pause_frames"}, {"peer", peer}, {"paused", paused}});
}

void PeerControl::setFrames(const std::string& peer, std::optional<int> fps, std::optional<bool> unthrottled) {
    // The JSON library reads a list of pairs that start with a string as an object. An unset
    // option adds no key, so the command names only the settings the caller gave.
    json command{{"cmd", "frames"}, {"peer", peer}};
    if (fps) command["fps"] = *fps;
    if (unthrottled) command["unthrottled"] = *unthrottled;
    checked(command);
}

void PeerControl::setPermissions(const std::string& peer, const json& permissions) {
    checked({{"cmd", "permissions"}, {"peer", peer}, {"permissions", permissions}});
}

void PeerControl::setTextureMode(const std::string& peer, bool on) {
    checked({{"cmd", "texture_mode"}, {"peer", peer}, {"on", on}});
}

void PeerControl::drop(const std::string& peer, const std::optional<std::string>& session) {
    checked(withSession({{"cmd", "drop"}, {"peer", peer}}, session));
}

void PeerControl::act(const std::string& peer, const json& actions, const std::optional<std::string>& session) {
    checked(withSession({{"cmd", "act"}, {"peer", peer}, {"actions", actions}}, session));
}

std::vector<PeerCall> PeerControl::calls(const std::string& peer, bool clear) {
    std::vector<PeerCall> out;
    auto answer = checked({{"cmd", "calls"}, {"peer", peer}, {"clear", clear}});
    // "op" and "session" must be JSON strings: the conversion into PeerCall throws the library's
    // type error for another type.
    for (const auto& call : answer["calls"]) out.push_back(PeerCall{call["op"], call["session"], call["args"]});
    return out;
}

std::vector<PeerCall> PeerControl::input(const std::string& peer, const std::optional<std::string>& session,
                                         bool clear) {
    std::vector<PeerCall> out;
    auto answer = checked(withSession({{"cmd", "input"}, {"peer", peer}, {"clear", clear}}, session));
    for (const auto& row : answer["input"]) out.push_back(PeerCall{row["op"], row["session"], row["args"]});
    return out;
}

json PeerControl::clientState(const std::string& client) {
    return checked({{"cmd", "client"}, {"client", client}})["client"];
}

// Shares the "act" command with act(); the key "client" in place of "peer" tells the two apart.
void PeerControl::clientAct(const std::string& client, const json& actions) {
    checked({{"cmd", "act"}, {"client", client}, {"actions", actions}});
}

std::string PeerControl::currentSession() { return checked({{"cmd", "current_session"}})["session"]; }

// Each comparison adds 0 or 1. The list is read without clearing it, so a later count includes the
// calls counted before.
int PeerControl::countCalls(const std::string& peer, const std::string& op) {
    int n = 0;
    for (const auto& call : calls(peer)) n += call.op == op;
    return n;
}

// Sends whole milliseconds: a caller's 2 s converts to 2000.
void PeerControl::advance(std::chrono::milliseconds by) { checked({{"cmd", "advance"}, {"ms", by.count()}}); }

void PeerControl::drain() { checked({{"cmd", "drain"}}); }

}  // namespace quillmar::testing
