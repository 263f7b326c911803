#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The one login through an identity provider that the core runs at a time. Its states:
//   Idle       -> Requesting  begin()
//   Requesting -> Waiting     urlReceived(): the provider's page is known
//   Requesting/Waiting -> Done    authBodyReceived() with a body whose access token was stored
//   Requesting/Waiting -> Failed  failed(), a body without a storable token, or no end after
//                                 the time limit (seen by result() and expired())
//   any        -> Idle        cancel()
// A newer begin() replaces the login before it; events of a replaced login carry its old serial
// and are ignored. Done and Failed stay until the next begin() or cancel().
class ProviderLogin {
  public:
    enum class State { Idle, Requesting, Waiting, Done, Failed };
    using Clock = std::function<int64_t()>;  // milliseconds
    // Stores the access token of a finished login; the body is reported only after it succeeded.
    using TokenStore = std::function<vorn_common::Status(const std::string& token)>;

    static constexpr int64_t kTimeLimitMs = 5 * 60 * 1000;

    ProviderLogin(Clock nowMs, TokenStore storeToken, int64_t timeLimitMs = kTimeLimitMs);

    // Starts a login with provider `op`; answers its serial.
    uint64_t begin(const std::string& op);
    void urlReceived(uint64_t serial, const std::string& url, bool launched);
    void authBodyReceived(uint64_t serial, const nlohmann::json& body);
    void failed(uint64_t serial, const std::string& message);
    void cancel();

    // True while the login of `serial` is the current one and has not ended; a login past its
    // time limit has ended (failed).
    bool running(uint64_t serial);

    // The empty text while idle, else {"state_msg", "failed_msg", "url", "url_launched", "auth_body"}.
    std::string result();
    State state();

  private:
    void expireLocked();

    Clock m_now;
    TokenStore m_storeToken;
    int64_t m_timeLimitMs;
    std::mutex m_mutex;
    State m_state = State::Idle;
    uint64_t m_serial = 0;
    int64_t m_startedMs = 0;
    std::string m_op;
    std::string m_stateMsg;
    std::string m_failedMsg;
    std::optional<std::string> m_url;
    bool m_urlLaunched = false;
    std::optional<nlohmann::json> m_authBody;
};

}  // namespace quillmar::core::state
