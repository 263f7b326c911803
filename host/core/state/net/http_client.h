#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/state/net/proxy_settings.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

struct HttpRequest {
    std::string url;
    std::string method;  // "get", "post", "put" or "delete", any case
    std::optional<std::string> body;
    std::map<std::string, std::string> headers;
};

struct HttpResponse {
    long statusCode = 0;
    std::map<std::string, std::string> headers;  // of the final response; a repeated name keeps the last value
    std::string body;
};

inline constexpr std::chrono::milliseconds kHttpTimeout{30'000};

// Initialises libcurl once per process; every user of libcurl calls it before its first transfer,
// on the thread that starts the transfer's worker (never in the worker): the TLS library's start-up on a worker thread
// that then ends leaves that thread's error state allocated for ever.
void ensureCurl();

// One blocking request through libcurl, through `proxy` when its address is not empty. Gives up
// after `timeout`, and early when `cancelled` becomes true.
vorn_common::Result<HttpResponse> performHttp(const HttpRequest& request, const ProxySettings& proxy,
                                              std::chrono::milliseconds timeout, const std::atomic<bool>& cancelled);

// The requests of the user interface, one per URL text, each run on a thread of its own. A URL
// whose request is pending, or whose outcome has not been read yet, takes no second request: it
// would share or overwrite the other caller's outcome. The outcome is handed out once.
class HttpRequests {
  public:
    using ProxySource = std::function<ProxySettings()>;

    explicit HttpRequests(ProxySource proxy, std::chrono::milliseconds timeout = kHttpTimeout);
    // Cancels what still runs and waits for the threads.
    ~HttpRequests();

    // `headerJson` is a JSON object of header name to text; anything else is refused.
    vorn_common::Status start(const std::string& url, const std::string& method, std::optional<std::string> body,
                              const std::string& headerJson);

    // " " while the request runs; the JSON {"status_code", "headers", "body"} once it finished
    // (and the entry is forgotten); nothing when it failed or there is no request to the URL.
    std::optional<std::string> status(const std::string& url);

  private:
    enum class State { Pending, Done, Failed };
    struct Entry {
        State state = State::Pending;
        std::string responseJson;
    };

    void finish(const std::string& url, const vorn_common::Result<HttpResponse>& outcome);
    // Joins the threads whose requests finished, so a long run keeps no dead threads.
    void joinFinishedLocked();

    ProxySource m_proxy;
    std::chrono::milliseconds m_timeout;
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread::id> m_finished;
};

}  // namespace quillmar::core::state
