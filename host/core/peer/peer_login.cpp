/*
 * Takes a connection of the peer from the start of an attempt through the login prompts to the
 * connected state, and ends it. An attempt resets the link and, after a wait for acceptance if the
 * fixture asks for one, enters a chain of checks that stops at the first one still open, records
 * it as the link's phase and prompts for it. An answer counts only in the phase that asked for it
 * and leads back into the chain. Passwords, accounts and the session choice stay on the link from
 * one attempt to the next, while trust belongs to the whole peer.
 */
#include "host/core/peer/peer_login.h"

#include <algorithm>

namespace quillmar::core::peer {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kWaitAcceptText = "Please wait for the remote side to accept your session request...";

}  // namespace

PeerLogin::PeerLogin(PeerContext& context, PeerDisplays& displays, PeerFrames& frames, PeerInput& input,
                     PeerSteps& steps)
    : m_context(context), m_displays(displays), m_frames(frames), m_input(input), m_steps(steps) {}

void PeerLogin::startAttempt(Link& link) {
    // The new number marks tasks posted for the previous attempt as stale; the pictures and held
    // input of that attempt are dropped before the new one begins.
    ++link.generation;
    m_frames.stop(link);
    m_input.release(link.id);
    link.phase = Phase::Connecting;
    // Only the check is undone: the password itself stays, so a new attempt compares it again
    // without a prompt.
    link.passwordChecked = false;
    if (link.params.attached) {
        // A further view of a live connection: no login, only the pictures of its displays.
        link.phase = Phase::Connected;
        for (int32_t d : link.params.displays)
            if (m_displays.has(d)) link.viewed.push_back(d);
        m_frames.start(link);
        return;
    }
    // When this answers true the attempt goes no further here: neither the wait for acceptance nor
    // the login follows.
    if (m_steps.trigger(link, "connect")) return;
    const auto& fixture = m_context.fixture();
    if (fixture.acceptAfterMs) {
        link.phase = Phase::Accepting;
        m_context.box(link, "wait-remote-accept-nook", "Prompt", kWaitAcceptText);
        uint64_t generation = link.generation;
        // With `sameAttempt` false the task runs for a later attempt too, so afterAccept()
        // compares the generation caught here.
        m_context.later(link, milliseconds(*fixture.acceptAfterMs), false,
                        [this, generation](Link& l) { afterAccept(l, generation); });
        return;
    }
    authenticate(link);
}

// A connected link gets full pictures again; one still waiting gets its prompt repeated, with its
// phase and stored answers unchanged.
void PeerLogin::startAgain(Link& link) {
    if (link.phase == Phase::Connected) return m_frames.refreshViewed(link);
    announcePrompt(link);
}

void PeerLogin::afterAccept(Link& link, uint64_t generation) {
    if (link.generation != generation || link.phase != Phase::Accepting) return;
    authenticate(link);
}

void PeerLogin::authenticate(Link& link) {
    const auto& fixture = m_context.fixture();
    // A preauthorised link skips the password, the account and the code, but still has to choose a
    // Windows session.
    if (!link.params.preauthorised) {
        if (fixture.password) {
            if (link.password.empty()) {
                link.phase = Phase::Password;
                return announcePrompt(link);
            }
            if (!link.passwordChecked) {
                if (link.password != *fixture.password) {
                    // The phase must be Password for login() to take the next try, which then
                    // replaces the wrong password.
                    link.phase = Phase::Password;
                    return m_context.box(link, "re-input-password", "Wrong Password", "Do you want to enter again?");
                }
                link.passwordChecked = true;
            }
        }
        if (fixture.osLogin && link.osAccount != fixture.osLogin) {
            // Read before the phase is overwritten. A wrong account sent along with the password
            // arrives in phase Password and gets the plain prompt; a wrong one sent from phase
            // OsLogin gets "session-re-login" with the error text.
            bool again = link.phase == Phase::OsLogin;
            link.phase = Phase::OsLogin;
            return m_context.box(link, again ? "session-re-login" : "session-login", "Login",
                                 again ? "Wrong user name or password" : "");
        }
        if (fixture.twoFactor && !m_trusted) {
            link.phase = Phase::TwoFactor;
            return m_context.box(link, "input-2fa", "2FA", "");
        }
    }
    chooseSession(link);
}

void PeerLogin::chooseSession(Link& link) {
    if (!m_context.fixture().windowsSessions.empty() && !link.sessionChosen) {
        link.phase = Phase::WindowsSession;
        return announcePrompt(link);
    }
    connected(link);
}

void PeerLogin::announcePrompt(Link& link) {
    const auto& fixture = m_context.fixture();
    switch (link.phase) {
        case Phase::Password: {
            // While the account is still missing or wrong, one prompt asks for it together with
            // the password.
            bool withAccount = fixture.osLogin && link.osAccount != fixture.osLogin;
            return m_context.box(link, withAccount ? "session-login-password" : "input-password", "Password Required",
                                 "");
        }
        case Phase::OsLogin:
            return m_context.box(link, "session-login", "Login", "");
        case Phase::TwoFactor:
            return m_context.box(link, "input-2fa", "2FA", "");
        case Phase::Accepting:
            return m_context.box(link, "wait-remote-accept-nook", "Prompt", kWaitAcceptText);
        case Phase::WindowsSession: {
            auto sessions = json::array();
            for (const auto& [sid, name] : fixture.windowsSessions) sessions.push_back({{"sid", sid}, {"name", name}});
            auto event = eventNamed("set_multiple_windows_session");
            // The list travels as a JSON text inside a string field, not as a nested array.
            event["windows_sessions"] = sessions.dump();
            return m_context.send(link, event);
        }
        // The other phases wait for no answer from the user, so there is nothing to repeat.
        default:
            return;
    }
}

void PeerLogin::login(Link& link, const request::Login& r) {
    if (link.phase == Phase::Password) {
        link.password = r.password;
        link.passwordChecked = false;
        link.remember = r.remember ? event::Connected::Remember::Store : event::Connected::Remember::Forget;
        // An account sent with the password is kept for the check that follows; two empty fields
        // leave an earlier one in place.
        if (!r.osUsername.empty() || !r.osPassword.empty()) link.osAccount.emplace(r.osUsername, r.osPassword);
        authenticate(link);
    } else if (link.phase == Phase::OsLogin) {
        link.osAccount.emplace(r.osUsername, r.osPassword);
        authenticate(link);
    }
}

void PeerLogin::twoFactor(Link& link, const request::SendTwoFactor& r) {
    if (link.phase != Phase::TwoFactor) return;
    const auto& fixture = m_context.fixture();
    // The phase stays TwoFactor after a wrong code, so the next code is still taken.
    if (!fixture.twoFactor || r.code != *fixture.twoFactor)
        return m_context.box(link, "input-2fa", "2FA", "wrong-2fa-code");
    // Trust needs both the user's wish and a fixture that allows it; from then on no connection of
    // this peer is asked for a code.
    if (r.trust && fixture.trustedDevices) m_trusted = true;
    link.phase = Phase::Connecting;
    // Past the code: what follows it (the session choice) still runs.
    chooseSession(link);
}

void PeerLogin::selectWindowsSession(Link& link, const request::SelectWindowsSession& r) {
    if (link.phase != Phase::WindowsSession) return;
    const auto& sessions = m_context.fixture().windowsSessions;
    // Only a sid the fixture lists counts as a choice; an unknown one also clears an earlier
    // choice.
    link.sessionChosen = std::any_of(sessions.begin(), sessions.end(), [&](const auto& s) { return s.first == r.sid; });
    authenticate(link);
}

void PeerLogin::typeOsPassword(const request::TypeOsPassword& r) {
    if (r.value.empty()) return;
    ++m_osPasswordsTyped;
    const auto& osLogin = m_context.fixture().osLogin;
    // Tells about the latest non-empty password only: a wrong one after a right one turns it back
    // to false, and without an OS login in the fixture it is false.
    m_osPasswordMatched = osLogin && r.value == osLogin->second;
}

void PeerLogin::connected(Link& link) {
    const auto& fixture = m_context.fixture();
    link.phase = Phase::Connected;
    link.conn->deliver(event::Connected{.hostname = fixture.hostname,
                                        .username = fixture.username,
                                        .platform = fixture.platform,
                                        .password = link.password,
                                        .remember = link.remember});
    auto ready = eventNamed("connection_ready");
    ready["secure"] = tf(fixture.secure);
    ready["direct"] = tf(fixture.direct);
    m_context.send(link, ready);
    m_context.send(link, m_context.permissionEvent());
    // A link that views nothing yet starts on the current display; on a peer without displays the
    // list stays empty.
    if (link.viewed.empty() && !m_displays.all().empty()) link.viewed = {m_displays.current()};
    m_context.send(link, m_displays.peerInfo(link.viewed.empty() ? m_displays.current() : link.viewed.front()));
    if (showsPictures(link.params.kind)) {
        m_context.box(link, "success", "Successful", "Connected, waiting for image...");
        m_frames.sendCursors(link);
        m_frames.start(link);
        if (fixture.textureMode) m_frames.setTextures(link, true);
    }
    // Fired last, after the pictures have started, and also for sessions that show none.
    m_steps.trigger(link, "connected");
}

void PeerLogin::end(Link& link, const std::optional<json>& failure) {
    // Work tied to the attempt that ends here must not act on the link afterwards, though the link
    // itself stays in the peer's list.
    ++link.generation;
    m_frames.stop(link);
    m_input.release(link.id);
    link.phase = Phase::Ended;
    link.conn->deliver(event::Disconnected{});
    // Without a failure the connection ends quietly; otherwise the box follows the Disconnected
    // event.
    if (!failure) return;
    const json& f = *failure;
    auto text = [&](const char* key, const char* fallback) {
        return f.contains(key) && f[key].is_string() ? f[key].get<std::string>() : std::string(fallback);
    };
    // Retry is offered unless the failure holds the boolean false: a missing value or the text
    // "false" still gives true.
    bool retry = !f.contains("retry") || !f["retry"].is_boolean() || f["retry"].get<bool>();
    m_context.box(link, text("type", "error"), text("title", "Connection Error"), text("text", "Connection failed"),
                  retry, text("link", ""));
}

void PeerLogin::writeState(json& state) const {
    state["os_passwords_typed"] = m_osPasswordsTyped;
    state["os_password_matched"] = m_osPasswordMatched;
    state["trusted"] = m_trusted;
}

}  // namespace quillmar::core::peer
