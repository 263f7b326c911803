/*
 * Runs HTTP requests through libcurl, each on its own thread, and holds one outcome per URL until
 * it is read. start() checks the headers, registers the URL as pending and launches a worker; the
 * worker runs performHttp() and passes the result to finish(), which stores it as JSON or as a
 * failure; status() polls the entry and removes it on delivery. One mutex guards the entries, the
 * threads and the list of finished thread ids. The atomic closing flag doubles as the cancel
 * signal of running transfers.
 */
#include "host/core/state/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <nlohmann/json.hpp>

#include "host/core/state/net/curl_proxy.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kLogTarget = "quillmar_core::http";

struct Transfer {
    HttpResponse response;
    const std::atomic<bool>* cancelled = nullptr;
};

// libcurl may deliver a body in many pieces, so each one is appended. Returning any other count
// than the one received makes libcurl abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->response.body.append(data, size * count);
    return size * count;
}

// The casts matter: isspace is undefined for negative values, which plain char bytes above 127 can
// be.
std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// libcurl hands over one header line per call, not null-terminated and with its line break, hence
// the sized view and the trimming. The blank line that ends the headers has no colon and is
// skipped.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // A new status line starts the headers of the next response (after a 100 Continue or a proxy's
    // CONNECT answer): only the final response's headers are kept.
    if (line.starts_with("HTTP/")) {
        transfer->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits the line, so "X-Pair: a:b" is stored as "X-Pair" with the
        // value "a:b".
        transfer->response.headers[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    return size * count;
}

// A non-zero return makes libcurl abort the transfer. The flag is read without a null check, so
// Transfer::cancelled must be set before the transfer starts.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void ensureCurl() {
    // C++ runs the initialiser of a local static once even when several threads arrive together;
    // the others wait for it.
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)initialised;
}

vorn_common::Result<HttpResponse> performHttp(const HttpRequest& request, const ProxySettings& proxy,
                                              std::chrono::milliseconds timeout, const std::atomic<bool>& cancelled) {
    ensureCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Error{ErrorKind::Other, "cannot create an HTTP transfer"};
    std::string method = request.method;
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
    // The comparison uses the upper-cased copy, so "get" passes as "GET", while the error quotes
    // the caller's own spelling.
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE")
        return Error{ErrorKind::InvalidInput, "unsupported HTTP method: " + request.method};

    // libcurl keeps only a pointer to this object, so it must stay in place until
    // curl_easy_perform returns.
    Transfer transfer;
    transfer.cancelled = &cancelled;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Transfers run on worker threads, where libcurl must not rely on signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // libcurl calls the progress function only while progress is switched on; without this line
    // cancelling would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (request.body) {
        // libcurl does not copy this buffer, so the request must outlive the transfer. The
        // explicit size on the next line lets a body contain null bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // A line break in a header would start a header the caller did not give.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return Error{ErrorKind::InvalidInput, "invalid HTTP header"};
        std::string line = name + ": " + value;
        // release() lets go of the old list before reset() takes the returned head; with get()
        // instead, reset() would free the list that was just extended.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (auto proxied = useProxy(c, proxy); !proxied.ok()) return proxied.error();
    // Every failure except a timeout, a cancelled transfer included, is reported as
    // ConnectionRefused with libcurl's text. An HTTP status such as 404 is no failure here and
    // comes back as a response.
    if (auto rc = curl_easy_perform(c); rc != CURLE_OK)
        return Error{rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::TimedOut : ErrorKind::ConnectionRefused,
                     curl_easy_strerror(rc)};
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.statusCode);
    return transfer.response;
}

HttpRequests::HttpRequests(ProxySource proxy, std::chrono::milliseconds timeout)
    : m_proxy(std::move(proxy)), m_timeout(timeout) {}

HttpRequests::~HttpRequests() {
    // Set before the joins, so that running transfers abort at their next progress call instead of
    // lasting until their timeout.
    m_closing = true;
    std::map<std::thread::id, std::thread> threads;
    {
        // The threads are taken out under the lock but joined after it is released, because each
        // worker still needs the mutex in finish().
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& [id, t] : threads) t.join();
}

vorn_common::Status HttpRequests::start(const std::string& url, const std::string& method,
                                        std::optional<std::string> body, const std::string& headerJson) {
    HttpRequest request{url, method, std::move(body), {}};
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so fails the next check.
    auto parsed = nlohmann::json::parse(headerJson.empty() ? std::string("{}") : headerJson, nullptr, false);
    if (!parsed.is_object()) return Error{ErrorKind::InvalidInput, "the header is not a JSON object"};
    for (const auto& [name, value] : parsed.items()) {
        if (!value.is_string()) return Error{ErrorKind::InvalidInput, "header " + name + " is not a text"};
        request.headers[name] = value.get<std::string>();
    }
    ensureCurl();
    std::lock_guard lock(m_mutex);
    if (m_closing) return Error{ErrorKind::Other, "the core is closing"};
    // A failed entry blocks its URL as well, until status() has been called once for it.
    if (auto it = m_entries.find(url); it != m_entries.end()) {
        return Error{ErrorKind::AddrInUse, it->second.state == State::Pending
                                               ? "a request to this URL is still pending"
                                               : "the outcome of the previous request to this URL is unread"};
    }
    joinFinishedLocked();
    m_entries[url] = Entry{};
    // The proxy source runs with the mutex held, so it must not call back into this object. Asking
    // for every request lets a changed setting apply to the next one.
    ProxySettings proxy = m_proxy ? m_proxy() : ProxySettings{};
    std::thread worker([this, request = std::move(request), proxy = std::move(proxy)] {
        finish(request.url, performHttp(request, proxy, m_timeout, m_closing));
    });
    auto id = worker.get_id();
    // The mutex is held from registering the entry to this point, so a fast worker cannot record
    // its id in finish() before its thread is in the map.
    m_threads.emplace(id, std::move(worker));
    return {};
}

// The caller must hold m_mutex. Joining under it does not deadlock, because an id enters
// m_finished only from a worker that has already taken the mutex for the last time.
void HttpRequests::joinFinishedLocked() {
    for (auto id : m_finished) {
        auto it = m_threads.find(id);
        if (it == m_threads.end()) continue;
        it->second.join();
        m_threads.erase(it);
    }
    m_finished.clear();
}

void HttpRequests::finish(const std::string& url, const vorn_common::Result<HttpResponse>& outcome) {
    std::lock_guard lock(m_mutex);
    // Recorded before the outcome is examined, so threads of failed requests are joined too.
    m_finished.push_back(std::this_thread::get_id());
    auto& entry = m_entries[url];
    if (!outcome.ok()) {
        // The URL may carry a token in its query; the log shows only the failure.
        VORN_WARN(kLogTarget, "HTTP request failed: {}", outcome.error().text);
        entry.state = State::Failed;
        return;
    }
    nlohmann::ordered_json json;
    json["status_code"] = outcome->statusCode;
    json["headers"] = outcome->headers;
    json["body"] = outcome->body;
    entry.state = State::Done;
    // An invalid UTF-8 body becomes replacement characters rather than failing the request.
    entry.responseJson = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reading a failure also removes its entry, so the URL can be requested again afterwards.
std::optional<std::string> HttpRequests::status(const std::string& url) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(url);
    if (it == m_entries.end()) return std::nullopt;
    switch (it->second.state) {
        case State::Pending:
            return std::string(" ");
        case State::Failed:
            m_entries.erase(it);
            return std::nullopt;
        case State::Done: {
            // The text is moved out first, since erase() destroys the entry.
            std::string json = std::move(it->second.responseJson);
            m_entries.erase(it);
            return json;
        }
    }
    return std::nullopt;
}

}  // namespace quillmar::core::state
