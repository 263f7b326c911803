/*
 * Drives a provider login over HTTP on a thread per login: it asks the account server for a code
 * and page address, then polls until the server reports a token or an error. Outcomes go to the
 * ProviderLogin under the serial it issued, and that object decides whether they still count. The
 * same serial tells the thread when to stop polling, and m_closing ends the waits at destruction.
 */
#include "host/core/state/account/account_login.h"

#include <curl/curl.h>

#include "host/core/state/net/http_client.h"

namespace quillmar::core::state {
namespace {

using nlohmann::json;

std::string queryValue(const std::string& text) {
    // curl allocates the escaped text, so curl_free must release it. "a b&c" becomes "a%20b%26c",
    // which keeps the "&" from starting another parameter.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

AccountLogin::AccountLogin(ProviderLogin& login, Sources sources, std::chrono::milliseconds poll)
    : m_login(login), m_sources(std::move(sources)), m_poll(poll) {}

AccountLogin::~AccountLogin() {
    // Set before the joins, otherwise they could wait for a login that keeps polling until its
    // time limit.
    m_closing = true;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    // Threads of ended logins also stay in the list until here, since a joinable std::thread must
    // be joined before it is destroyed.
    for (auto& t : threads) t.join();
}

void AccountLogin::begin(const std::string& op) {
    ensureCurl();
    // Taken before the thread starts, so a login begun earlier is already outdated when this one
    // runs.
    uint64_t serial = m_login.begin(op);
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back([this, serial, op] { run(serial, op); });
}

bool AccountLogin::pause(uint64_t serial) {
    // Sleeps in 20 ms slices to notice a cancel or close early. The wait rounds up to whole
    // slices: a poll of 30 ms sleeps twice, 40 ms.
    for (auto waited = std::chrono::milliseconds::zero(); waited < m_poll; waited += std::chrono::milliseconds(20)) {
        if (m_closing || !m_login.running(serial)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !m_closing && m_login.running(serial);
}

void AccountLogin::run(uint64_t serial, const std::string& op) {
    const std::string api = m_sources.apiServer();
    if (api.empty()) return m_login.failed(serial, "No account server is set");
    json identity = m_sources.identity();
    json request = identity;
    request["op"] = op;
    auto started = performHttp({api + "/api/oidc/auth", "post", request.dump(), {{"Content-Type", "application/json"}}},
                               m_sources.proxy(), kHttpTimeout, m_closing);
    if (!started.ok()) return m_login.failed(serial, "Failed to reach the account server");
    // With exceptions off, malformed JSON gives a discarded value, which fails the is_object()
    // test below. That test must come first, as value() throws on anything but an object.
    auto answer = json::parse(started->body, nullptr, false);
    if (started->statusCode != 200 || !answer.is_object() || !answer.value("code", json()).is_string() ||
        !answer.value("url", json()).is_string()) {
        // Without an error text from the server the status is reported, for example "HTTP 503".
        std::string error = answer.is_object() && answer.value("error", json()).is_string()
                                ? answer["error"].get<std::string>()
                                : "HTTP " + std::to_string(started->statusCode);
        return m_login.failed(serial, error);
    }
    const std::string code = answer["code"];
    m_login.urlReceived(serial, answer["url"], false);

    const std::string query = api + "/api/oidc/auth-query?code=" + queryValue(code) +
                              "&id=" + queryValue(identity.value("id", "")) +
                              "&uuid=" + queryValue(identity.value("uuid", ""));
    // Waits before the first poll too, and a `continue` below returns here, so failed requests are
    // also spaced by the poll interval.
    while (pause(serial)) {
        auto polled = performHttp({query, "get", std::nullopt, {}}, m_sources.proxy(), kHttpTimeout, m_closing);
        if (!polled.ok()) continue;  // the server may be back at the next poll; the time limit ends it
        auto body = json::parse(polled->body, nullptr, false);
        if (!body.is_object()) continue;
        // Tested before "error", so a 200 answer holding both keys goes on as a login.
        if (polled->statusCode == 200 && body.contains("access_token")) return m_login.authBodyReceived(serial, body);
        if (auto error = body.find("error"); error != body.end() && error->is_string())
            return m_login.failed(serial, error->get<std::string>());
    }
}

}  // namespace quillmar::core::state
