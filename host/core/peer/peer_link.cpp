/*
 * Keeps a peer's connections in one list, runs delayed work against them and turns the peer's
 * events into the JSON texts they receive. A link gets its number when it is added, and its phase,
 * together with the session kind and the permissions, decides which broadcasts reach it and
 * whether its input counts. Delayed work finds its link again through the connection object, since
 * the link may be gone by then. Message boxes and broadcasts both leave through send().
 */
#include "host/core/peer/peer_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillmar::core::peer {

using nlohmann::json;
using nlohmann::ordered_json;

// The enum's number indexes the table, so the names must stay in the order of Phase: Connected is
// 7 and gives "connected".
const char* phaseName(Phase phase) {
    static const char* kNames[] = {"idle",       "connecting",      "accepting", "password", "os_login",
                                   "two_factor", "windows_session", "connected", "ended"};
    return kNames[int(phase)];
}

PeerContext::PeerContext(std::string id, state::PeerFixture fixture, Clock& clock)
    : m_id(std::move(id)), m_fixture(std::move(fixture)), m_loop(clock, "peer " + m_id) {
    m_permissions = state::defaultPeerPermissions();
    // The fixture is laid over the defaults, so a permission it does not name keeps its default.
    for (const auto& [name, granted] : m_fixture.permissions) m_permissions[name] = granted;
}

Link& PeerContext::addLink(std::unique_ptr<Link> link) {
    // Counting starts after kOwnUser, so the first link gets 1 and its held input stays apart from
    // that of the peer's own user.
    link->id = ++m_lastLink;
    m_links.push_back(std::move(link));
    return *m_links.back();
}

void PeerContext::removeLink(Link& link) {
    std::erase_if(m_links, [&](const std::unique_ptr<Link>& l) { return l.get() == &link; });
}

Link* PeerContext::linkOf(const std::shared_ptr<PeerConnection>& conn) {
    for (auto& link : m_links)
        if (link->conn == conn) return link.get();
    return nullptr;
}

std::vector<Link*> PeerContext::linksOf(Link* only) {
    std::vector<Link*> targets;
    for (auto& link : m_links)
        if (!only || link.get() == only) targets.push_back(link.get());
    return targets;
}

TaskLoop::TimerId PeerContext::later(Link& link, std::chrono::milliseconds delay, bool sameAttempt,
                                     std::function<void(Link&)> task) {
    // The task holds the connection, not the link, and the generation as it was when posted. If
    // the link has been removed or, with `sameAttempt`, a newer attempt has begun, it does
    // nothing.
    return m_loop.postAfter(
        delay, [this, conn = link.conn, generation = link.generation, sameAttempt, task = std::move(task)] {
            Link* l = linkOf(conn);
            if (l && (!sameAttempt || l->generation == generation)) task(*l);
        });
}

bool PeerContext::granted(const std::string& permission) const {
    auto it = m_permissions.find(permission);
    return it != m_permissions.end() && it->second;
}

ordered_json PeerContext::permissionEvent() const {
    auto event = eventNamed("permission");
    for (const auto& [name, granted] : m_permissions) event[name] = tf(granted);
    return event;
}

bool PeerContext::connectedWithPictures(const Link& link) const {
    return link.phase == Phase::Connected && showsPictures(link.params.kind);
}

bool PeerContext::takesInput(const Link& link) const {
    // A camera or file session carries no control; without the keyboard permission the peer
    // ignores what the user sends.
    return link.phase == Phase::Connected && link.params.kind == SessionKind::Desktop && granted("keyboard");
}

void PeerContext::send(Link& link, const ordered_json& event) {
    // Bytes that are not valid UTF-8 become replacement characters; the default handler would
    // throw.
    link.conn->deliver(event::Ui{event.dump(-1, ' ', false, json::error_handler_t::replace)});
}

void PeerContext::sendToConnected(const ordered_json& event, bool picturesOnly) {
    for (auto& link : m_links) {
        bool wanted = picturesOnly ? connectedWithPictures(*link) : link->phase == Phase::Connected;
        if (wanted) send(*link, event);
    }
}

void PeerContext::box(Link& link, const std::string& type, const std::string& title, const std::string& text,
                      bool retry, const std::string& linkText) {
    auto event = eventNamed("msgbox");
    event["type"] = type;
    event["title"] = title;
    event["text"] = text;
    event["link"] = linkText;
    event["hasRetry"] = tf(retry);
    send(link, event);
}

void answer(const Done& done, const std::string& error) {
    if (done) done(error);
}

const char* tf(bool value) { return value ? "true" : "false"; }

std::string numberText(double value) {
    // 3.0 gives "3" and 2.5 gives "2.5". The bound keeps the cast within int64_t; larger values,
    // infinities and NaN go to %g.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<int64_t>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

ordered_json eventNamed(const char* name) {
    ordered_json event;
    event["name"] = name;
    return event;
}

}  // namespace quillmar::core::peer
