#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/account/provider_login.h"
#include "host/core/state/net/proxy_settings.h"

namespace quillmar::core::state {

// Runs the login through an identity provider against the account server, driving a
// ProviderLogin. The account server's side:
//   POST <api>/api/oidc/auth {"op", "id", "uuid", "deviceInfo"} answers {"code", "url"}: the
//        login's code and the provider page the user opens;
//   GET  <api>/api/oidc/auth-query?code=&id=&uuid= answers, once the user logged in at the
//        provider, the login answer (an object with "access_token"); {"error": text} ends the
//        login; anything else means "not yet" and is asked again every `poll`.
// Each login runs on a thread of its own that ends with the login (done, failed, replaced,
// cancelled or past its time limit).
class AccountLogin {
  public:
    struct Sources {
        std::function<std::string()> apiServer;  // without a trailing "/"; empty when there is none
        std::function<ProxySettings()> proxy;
        std::function<nlohmann::json()> identity;  // {"id", "uuid", "deviceInfo"}
    };

    AccountLogin(ProviderLogin& login, Sources sources, std::chrono::milliseconds poll = std::chrono::seconds(1));
    // Stops the running logins and waits for their threads.
    ~AccountLogin();

    void begin(const std::string& op);
    void cancel() { m_login.cancel(); }

  private:
    void run(uint64_t serial, const std::string& op);
    // Waits one poll; false when the login ended or the driver closes meanwhile.
    bool pause(uint64_t serial);

    ProviderLogin& m_login;
    Sources m_sources;
    std::chrono::milliseconds m_poll;
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar::core::state
