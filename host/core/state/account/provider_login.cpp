/*
 * Holds the state of the current login and lets only events with its serial move it forward. There
 * is no timer: the time limit is applied lazily, whenever an event or query arrives and calls
 * expireLocked() under the mutex. UI code polls result() for a JSON picture of the login, while
 * the driver uses running() to learn when to stop.
 */
#include "host/core/state/account/provider_login.h"

#include <utility>

namespace quillmar::core::state {

ProviderLogin::ProviderLogin(Clock nowMs, TokenStore storeToken, int64_t timeLimitMs)
    : m_now(std::move(nowMs)), m_storeToken(std::move(storeToken)), m_timeLimitMs(timeLimitMs) {}

uint64_t ProviderLogin::begin(const std::string& op) {
    std::lock_guard lock(m_mutex);
    m_state = State::Requesting;
    m_startedMs = m_now();
    m_op = op;
    m_stateMsg = "Requesting account auth";
    m_failedMsg.clear();
    m_url.reset();
    m_urlLaunched = false;
    m_authBody.reset();
    // Serials start at 1, and the increment is what cuts off the events of the login before.
    return ++m_serial;
}

// The caller must hold m_mutex. The limit itself counts as expired: with the default 300000 ms, a
// login begun at 1000 fails from 301000 on. Ended logins are left alone, so a Done never turns
// into a timeout.
void ProviderLogin::expireLocked() {
    if ((m_state == State::Requesting || m_state == State::Waiting) && m_now() - m_startedMs >= m_timeLimitMs) {
        m_state = State::Failed;
        m_failedMsg = "Timeout";
    }
}

void ProviderLogin::urlReceived(uint64_t serial, const std::string& url, bool launched) {
    std::lock_guard lock(m_mutex);
    // Expiry runs before the state check, so an event that arrives past the limit is refused even
    // if nobody had asked for the state meanwhile.
    expireLocked();
    if (serial != m_serial || m_state != State::Requesting) return;
    m_state = State::Waiting;
    m_stateMsg = "Waiting account auth";
    m_url = url;
    m_urlLaunched = launched;
}

void ProviderLogin::authBodyReceived(uint64_t serial, const nlohmann::json& body) {
    std::lock_guard lock(m_mutex);
    expireLocked();
    if (serial != m_serial || (m_state != State::Requesting && m_state != State::Waiting)) return;
    auto token = body.find("access_token");
    // find() answers end() on a JSON value that is not an object, so the lookup above is valid
    // before this type check.
    if (!body.is_object() || token == body.end() || !token->is_string() || token->get<std::string>().empty()) {
        m_state = State::Failed;
        m_failedMsg = "No access token in the login answer";
        return;
    }
    // The callback runs with m_mutex held, so it must not call back into this object. Done is set
    // only afterwards, so no reader sees a finished login whose token was not stored.
    if (auto stored = m_storeToken(token->get<std::string>()); !stored.ok()) {
        m_state = State::Failed;
        m_failedMsg = "Failed to store the access token";
        return;
    }
    m_state = State::Done;
    m_stateMsg = "Login account auth";
    m_authBody = body;
}

void ProviderLogin::failed(uint64_t serial, const std::string& message) {
    std::lock_guard lock(m_mutex);
    expireLocked();
    if (serial != m_serial || (m_state != State::Requesting && m_state != State::Waiting)) return;
    m_state = State::Failed;
    m_failedMsg = message.empty() ? std::string("Login failed") : message;
}

void ProviderLogin::cancel() {
    std::lock_guard lock(m_mutex);
    ++m_serial;  // events of the cancelled login no longer match
    // The old texts and body stay in their members, but result() answers empty while Idle and
    // begin() resets them.
    m_state = State::Idle;
}

bool ProviderLogin::running(uint64_t serial) {
    std::lock_guard lock(m_mutex);
    expireLocked();
    return serial == m_serial && (m_state == State::Requesting || m_state == State::Waiting);
}

ProviderLogin::State ProviderLogin::state() {
    std::lock_guard lock(m_mutex);
    expireLocked();
    return m_state;
}

std::string ProviderLogin::result() {
    std::lock_guard lock(m_mutex);
    expireLocked();
    if (m_state == State::Idle) return {};
    // The ordered type keeps the keys in the order inserted here, where plain json would sort
    // them.
    nlohmann::ordered_json out;
    out["state_msg"] = m_stateMsg;
    out["failed_msg"] = m_state == State::Failed ? m_failedMsg : std::string();
    out["url"] = m_url ? nlohmann::ordered_json(*m_url) : nlohmann::ordered_json(nullptr);
    // Null together with the url, so "not launched" is told apart from "no page known yet".
    out["url_launched"] = m_url ? nlohmann::ordered_json(m_urlLaunched) : nlohmann::ordered_json(nullptr);
    out["auth_body"] = m_authBody ? nlohmann::ordered_json(*m_authBody) : nlohmann::ordered_json(nullptr);
    return out.dump();
}

}  // namespace quillmar::core::state
