/*
 * Checks the parts that speak HTTP: requests that are started and then polled by URL, downloads
 * into a private directory, and the account login. Servers on the loopback address play the
 * origin, the proxy and the account server, and their handlers turn what they saw in a request
 * into the status they answer. The work goes on in the background, so the helpers poll until an
 * outcome appears or a deadline of ten seconds passes. Where order matters, a server is held so
 * that a request stays pending until the test lets it go.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/state/account/account_login.h"
#include "host/core/state/net/downloads.h"
#include "host/core/state/net/http_client.h"
#include "tests/host/core/state/loopback_http_server.h"
#include "tests/host/core/state/temp_dir.h"
#include "tests/support/net/test_proxies.h"

namespace quillmar::core::state {
namespace {

using namespace std::chrono_literals;
using testing::closedLoopbackPort;
using testing::LoopbackHttpServer;
using testing::modeOf;
using testing::TempDir;

// Polls like the user interface does, up to a deadline.
std::optional<std::string> waitForOutcome(HttpRequests& requests, const std::string& url,
                                          std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // An outcome is gone from requests once it has been handed out, so the value is kept and
        // returned rather than asked for again.
        auto status = requests.status(url);
        // A single space means still pending and no value means the request failed. At the
        // deadline the space itself is returned, so a test that expects null still fails.
        if (!status || *status != " " || std::chrono::steady_clock::now() > deadline) return status;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(HttpRequests, AnswersStatusHeadersAndBody) {
    LoopbackHttpServer server([](const std::string& request) {
        bool isPost = request.starts_with("POST /api/login ");
        bool hasBody = request.ends_with("{\"u\":1}");
        bool hasHeader = request.find("X-Test: yes\r\n") != std::string::npos;
        // The status carries the verdict back: 201 needs the upper-case method, the body and the
        // header to have arrived together, and a single miss gives 400.
        return LoopbackHttpServer::response(isPost && hasBody && hasHeader ? 201 : 400, "{\"ok\":true}",
                                            "X-Reply: r1\r\n");
    });
    HttpRequests requests(nullptr);
    auto url = server.url("/api/login");
    ASSERT_TRUE(requests.start(url, "post", std::string("{\"u\":1}"), R"({"X-Test":"yes"})").ok());
    auto outcome = waitForOutcome(requests, url);
    ASSERT_TRUE(outcome);
    auto json = nlohmann::json::parse(*outcome);
    EXPECT_EQ(json["status_code"], 201);
    EXPECT_EQ(json["headers"]["X-Reply"], "r1");
    EXPECT_EQ(json["body"], "{\"ok\":true}");
    // The outcome is handed out once; the URL is free for the next request.
    EXPECT_FALSE(requests.status(url).has_value());
    // Nobody waits for this request. requests is declared after server and so is destroyed first,
    // while the server still exists.
    EXPECT_TRUE(requests.start(url, "get", std::nullopt, "{}").ok());
}

TEST(HttpRequests, SecondRequestToAPendingUrlFailsAndTheFirstGetsItsOwnAnswer) {
    LoopbackHttpServer server([](const std::string& request) {
        return LoopbackHttpServer::response(200, request.starts_with("GET") ? "first" : "second");
    });
    // Holding the answer keeps the first request pending for certain, so the checks below do not
    // depend on timing.
    server.hold();
    HttpRequests requests(nullptr);
    auto url = server.url("/x");
    ASSERT_TRUE(requests.start(url, "get", std::nullopt, "{}").ok());
    EXPECT_EQ(requests.status(url), " ");
    auto second = requests.start(url, "post", std::string("b"), "{}");
    EXPECT_FALSE(second.ok());
    server.release();
    auto outcome = waitForOutcome(requests, url);
    ASSERT_TRUE(outcome);
    // The refused POST would have been answered with "second", so "first" shows that it neither
    // replaced nor disturbed the pending GET.
    EXPECT_EQ(nlohmann::json::parse(*outcome)["body"], "first");
}

TEST(HttpRequests, UnreadOutcomeBlocksANewRequestToTheSameUrl) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::response(200, "a"); });
    HttpRequests requests(nullptr);
    auto url = server.url("/y");
    ASSERT_TRUE(requests.start(url, "get", std::nullopt, "{}").ok());
    // First wait until the server has seen the request, then leave a moment for the answer to come
    // back, so that the outcome is most likely finished but unread.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    // Done or still running: either way the first caller has not read it, so the URL is taken.
    EXPECT_FALSE(requests.start(url, "get", std::nullopt, "{}").ok());
    EXPECT_TRUE(waitForOutcome(requests, url).has_value());
}

TEST(HttpRequests, DifferentUrlsRunIndependently) {
    // In "GET /a HTTP/1.1" the two characters from index 4 are "/a", so each answer names the path
    // it belongs to.
    LoopbackHttpServer server(
        [](const std::string& request) { return LoopbackHttpServer::response(200, request.substr(4, 2)); });
    HttpRequests requests(nullptr);
    ASSERT_TRUE(requests.start(server.url("/a"), "get", std::nullopt, "{}").ok());
    ASSERT_TRUE(requests.start(server.url("/b"), "get", std::nullopt, "{}").ok());
    // Read in the reverse order of starting: the outcome for "/b" must not depend on someone
    // collecting "/a" first.
    EXPECT_EQ(nlohmann::json::parse(*waitForOutcome(requests, server.url("/b")))["body"], "/b");
    EXPECT_EQ(nlohmann::json::parse(*waitForOutcome(requests, server.url("/a")))["body"], "/a");
}

TEST(HttpRequests, UnreachableUrlAnswersNull) {
    HttpRequests requests(nullptr);
    // Nothing listens on this port, so the connection is refused and the request ends without an
    // HTTP status to report.
    auto url = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
    ASSERT_TRUE(requests.start(url, "get", std::nullopt, "{}").ok());
    EXPECT_FALSE(waitForOutcome(requests, url).has_value());
}

TEST(HttpRequests, ServerThatNeverAnswersTimesOutToNull) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::response(200, "late"); });
    server.hold();
    // The client gives up after 300 ms, far below the ten seconds the helper polls, so the null
    // comes from the request's own limit.
    HttpRequests requests(nullptr, 300ms);
    auto url = server.url("/slow");
    ASSERT_TRUE(requests.start(url, "get", std::nullopt, "{}").ok());
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitForOutcome(requests, url).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
    server.release();
}

TEST(HttpRequests, RefusesBadHeadersAndMethods) {
    HttpRequests requests(nullptr);
    // "[1]" is valid JSON but not an object, and in the next case the header's value is a number
    // instead of a string. Both are turned down by start itself, before any outcome could be
    // polled.
    EXPECT_FALSE(requests.start("http://127.0.0.1:1/", "get", std::nullopt, "[1]").ok());
    EXPECT_FALSE(requests.start("http://127.0.0.1:1/", "get", std::nullopt, R"({"A":1})").ok());
    // Sent as it stands, this value would end the line and add a second header "B: y". performHttp
    // is called directly here, so the check must hold there too and not only in the parsing of the
    // header text.
    HttpRequest injected{"http://127.0.0.1:1/", "get", std::nullopt, {{"A", "x\r\nB: y"}}};
    std::atomic<bool> cancelled{false};
    EXPECT_FALSE(performHttp(injected, {}, 1s, cancelled).ok());
    HttpRequest badMethod{"http://127.0.0.1:1/", "trace", std::nullopt, {}};
    EXPECT_FALSE(performHttp(badMethod, {}, 1s, cancelled).ok());
}

TEST(HttpRequests, GoesThroughTheConfiguredHttpProxy) {
    // The proxy sees the absolute URL in the request line; it answers for the origin itself.
    LoopbackHttpServer proxy([](const std::string& request) {
        // Names under .invalid never resolve, so a 200 can only come from the proxy. A client that
        // asked it for the bare path, or sent no credentials, would get 502.
        bool absolute = request.starts_with("GET http://origin.invalid/path ");
        bool authorised = request.find("Proxy-Authorization: Basic ") != std::string::npos;
        return LoopbackHttpServer::response(absolute && authorised ? 200 : 502, "via proxy");
    });
    // The settings come from a callback, which a null function replaces in the tests that use no
    // proxy.
    HttpRequests requests([&] { return ProxySettings{"http://127.0.0.1:" + std::to_string(proxy.port()), "u", "p"}; });
    std::string url = "http://origin.invalid/path";
    ASSERT_TRUE(requests.start(url, "get", std::nullopt, "{}").ok());
    auto outcome = waitForOutcome(requests, url);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(nlohmann::json::parse(*outcome)["status_code"], 200);
    EXPECT_EQ(nlohmann::json::parse(*outcome)["body"], "via proxy");
}

std::string waitForDownload(Downloads& downloads, const std::string& id) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto data = downloads.data(id);
        // Parsing without exceptions turns a plain text such as "error:Downloader not found" into
        // a discarded value, which is not an object, so polling goes on until the deadline.
        auto json = nlohmann::json::parse(data, nullptr, false);
        // The total must be a number before it is compared: while both sizes are still unset they
        // could be equal, and the download would look complete.
        bool done = json.is_object() && (json.contains("error") || (json["total_size"].is_number() &&
                                                                    json["total_size"] == json["downloaded_size"]));
        // All bytes may be counted before the file is offered as finished, so success needs both.
        // An error ends the wait at once, since no file will follow.
        if (done && (json.contains("error") || downloads.finishedFile(id))) return data;
        if (std::chrono::steady_clock::now() > deadline) return data;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(Downloads, DownloadsIntoAPrivateDirectoryWithProgress) {
    std::string payload(100000, 'p');
    LoopbackHttpServer server([&](const std::string&) { return LoopbackHttpServer::response(200, payload); });
    TempDir dir;
    Downloads downloads(dir.path() / "downloads", nullptr);
    // The query "?x=1" must not end up in the file name, which is checked below.
    auto id = downloads.start(server.url("/releases/quillmar-1.2.3.dmg?x=1"));
    auto data = nlohmann::json::parse(waitForDownload(downloads, id));
    EXPECT_EQ(data["total_size"], 100000);
    EXPECT_EQ(data["downloaded_size"], 100000);
    EXPECT_FALSE(data.contains("error"));
    auto file = downloads.finishedFile(id);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename(), "quillmar-1.2.3.dmg");
    EXPECT_EQ(std::filesystem::file_size(*file), payload.size());
    EXPECT_EQ(modeOf(dir.path() / "downloads"), 0700u);
    // The directory holding the file is private as well, so each level below the temporary
    // directory is checked.
    EXPECT_EQ(modeOf(file->parent_path()), 0700u);
    EXPECT_EQ(modeOf(*file), 0600u);
    // Removing a download forgets its id and also deletes its file from the disk.
    downloads.remove(id);
    EXPECT_EQ(downloads.data(id), "error:Downloader not found");
    EXPECT_FALSE(std::filesystem::exists(*file));
}

TEST(Downloads, FailedAndCancelledDownloadsReportAnError) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::response(404, "no"); });
    TempDir dir;
    Downloads downloads(dir.path(), nullptr);
    auto missing = downloads.start(server.url("/missing"));
    // A 404 has a body, "no", but it must count as a failure and not be kept as the downloaded
    // file.
    EXPECT_TRUE(nlohmann::json::parse(waitForDownload(downloads, missing)).contains("error"));
    EXPECT_FALSE(downloads.finishedFile(missing));

    // The held server cannot answer, so the download is surely unfinished when it is cancelled; a
    // quick answer could otherwise win the race.
    server.hold();
    auto held = downloads.start(server.url("/held"));
    downloads.cancel(held);
    EXPECT_TRUE(nlohmann::json::parse(waitForDownload(downloads, held)).contains("error"));
    server.release();
    EXPECT_EQ(downloads.data("no-such-id"), "error:Downloader not found");
}

TEST(Downloads, GoThroughTheConfiguredSocks5ProxyWithItsLogin) {
    std::string payload(5000, 'd');
    LoopbackHttpServer server([&](const std::string&) { return LoopbackHttpServer::response(200, payload); });
    quillmar::testing::Socks5Proxy proxy(quillmar::testing::Socks5Proxy::Script{.user = "u", .password = "p"});
    TempDir dir;
    Downloads downloads(dir.path(), [&] { return ProxySettings{proxy.url(), "u", "p"}; });
    auto id = downloads.start(server.url("/pkg.dmg"));
    auto data = nlohmann::json::parse(waitForDownload(downloads, id));
    EXPECT_FALSE(data.contains("error")) << data.dump();
    EXPECT_EQ(data["downloaded_size"], 5000);
    // Greeting, login with the configured credentials, then the request.
    auto steps = proxy.received();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_NE(steps[1].find("u"), std::string::npos);

    // This proxy scheme is not supported. start still returns an id, and the failure is reported
    // through the download's data, so the caller has one place to look for errors.
    Downloads badProxy(dir.path() / "bad", [] { return ProxySettings{"ftp://127.0.0.1:1", "", ""}; });
    auto refused = badProxy.start(server.url("/pkg.dmg"));
    EXPECT_TRUE(nlohmann::json::parse(waitForDownload(badProxy, refused)).contains("error"));
}

// A provider login against a loopback account server: the page, then the login answer.
class AccountLoginTest : public ::testing::Test {
  protected:
    AccountLogin::Sources sources(const LoopbackHttpServer& server) {
        // The lambda keeps its own copy of the address, as this local string is gone when the
        // driver asks for it.
        std::string api = server.url("");
        return {[api] { return api; }, [] { return ProxySettings{}; },
                [] { return nlohmann::json{{"id", "123456789"}, {"uuid", "u-1"}, {"deviceInfo", {{"os", "linux"}}}}; }};
    }
    nlohmann::json waitForResult(const std::function<bool(const nlohmann::json&)>& done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            auto text = login.result();
            // The result is empty text before a login has one, and parsing that would throw. It
            // becomes a JSON null instead, which is why the conditions passed in test is_object()
            // first.
            auto result = text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
            if (done(result) || std::chrono::steady_clock::now() > deadline) return result;
            std::this_thread::sleep_for(5ms);
        }
    }

    // Protects storedToken, since the login may deliver the token on another thread than the
    // test's.
    std::mutex mutex;
    std::string storedToken;
    // A clock moved by hand, so that the time limit can pass without waiting for it.
    std::atomic<int64_t> now{0};
    // Declared last because its callbacks use the mutex, the token and the clock; it is destroyed
    // before them.
    ProviderLogin login{[this] { return now.load(); },
                        [this](const std::string& token) -> vorn_common::Status {
                            std::lock_guard lock(mutex);
                            storedToken = token;
                            return {};
                        }};
};

TEST_F(AccountLoginTest, StoresTheTokenBeforeItReportsTheLoginAnswer) {
    std::atomic<int> queries{0};
    LoopbackHttpServer server([&](const std::string& request) {
        if (request.starts_with("POST /api/oidc/auth ")) {
            // The page is only granted if the request names the provider and carries the uuid from
            // sources, so a missing identity shows up as a 400 and a login without a URL.
            bool carriesIdentity = request.find("\"op\":\"github\"") != std::string::npos &&
                                   request.find("\"uuid\":\"u-1\"") != std::string::npos;
            return LoopbackHttpServer::response(carriesIdentity ? 200 : 400,
                                                R"({"code":"c-1","url":"https://idp.example/login"})");
        }
        if (request.starts_with("GET /api/oidc/auth-query?code=c-1&id=123456789&uuid=u-1 "))
            return ++queries < 3 ? LoopbackHttpServer::response(202, "{}")
                                 : LoopbackHttpServer::response(200, R"({"access_token":"tok-9","type":"access_token"})");
        return LoopbackHttpServer::response(404, "{}");
    });
    AccountLogin driver(login, sources(server), 20ms);
    driver.begin("github");
    // The URL must be available while the login is still open, as the user needs it to go on.
    // Indexing a const JSON object requires the key to exist, so "url" has to be present even
    // before it is filled.
    auto waiting = waitForResult([](const nlohmann::json& r) { return r.is_object() && r["url"].is_string(); });
    EXPECT_EQ(waiting["url"], "https://idp.example/login");
    EXPECT_EQ(waiting["url_launched"], false);
    auto done = waitForResult([](const nlohmann::json& r) { return r.is_object() && r["auth_body"].is_object(); });
    EXPECT_EQ(done["auth_body"]["access_token"], "tok-9");
    EXPECT_EQ(done["failed_msg"], "");
    // No further wait is needed: the token is stored before the answer becomes visible, so a
    // reader who sees auth_body can rely on it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(storedToken, "tok-9");
    EXPECT_GE(queries.load(), 3);
}

TEST_F(AccountLoginTest, TheServersErrorOrTheTimeLimitEndsTheLoginWithAFailure) {
    LoopbackHttpServer refusing([](const std::string& request) {
        if (request.starts_with("POST")) return LoopbackHttpServer::response(200, R"({"code":"c","url":"https://i/x"})");
        return LoopbackHttpServer::response(200, R"({"error":"No authed oidc is found"})");
    });
    {
        // The scope ends this driver before the next one starts to use the same login.
        AccountLogin driver(login, sources(refusing), 20ms);
        driver.begin("github");
        auto failed = waitForResult([](const nlohmann::json& r) { return r.is_object() && r["failed_msg"] != ""; });
        EXPECT_EQ(failed["failed_msg"], "No authed oidc is found");
    }
    LoopbackHttpServer neverDone([](const std::string& request) {
        if (request.starts_with("POST")) return LoopbackHttpServer::response(200, R"({"code":"c","url":"https://i/x"})");
        return LoopbackHttpServer::response(202, "{}");
    });
    AccountLogin driver(login, sources(neverDone), 20ms);
    driver.begin("github");
    // The clock may only jump once the login is under way. Moved earlier, the start would be taken
    // at the later time and the limit would not have passed.
    waitForResult([](const nlohmann::json& r) { return r.is_object() && r["url"].is_string(); });
    now += ProviderLogin::kTimeLimitMs;  // five minutes later
    auto expired = waitForResult([](const nlohmann::json& r) { return r.is_object() && r["failed_msg"] != ""; });
    EXPECT_NE(expired["failed_msg"], "");
    // Neither the refused nor the expired login may leave a token behind.
    EXPECT_TRUE(storedToken.empty());

    AccountLogin noServer(login, {[] { return std::string(); }, [] { return ProxySettings{}; }, [] { return nlohmann::json::object(); }});
    noServer.begin("github");
    // The condition accepts whatever failure it finds first, so begin must already have cleared
    // the message of the expired login; otherwise the old text would be returned here.
    EXPECT_EQ(waitForResult([](const nlohmann::json& r) { return r.is_object() && r["failed_msg"] != ""; })["failed_msg"],
              "No account server is set");
}

TEST(DownloadFileName, KeepsOnlyASafeLastSegment) {
    // The query and the fragment are cut off before the last segment is taken.
    EXPECT_EQ(downloadFileName("https://h/a/b/pkg-1.0.dmg?t=1#f"), "pkg-1.0.dmg");
    // ".." would point to the parent directory, and an address ending in a slash has no name at
    // all; both fall back to "download".
    EXPECT_EQ(downloadFileName("https://h/a/.."), "download");
    EXPECT_EQ(downloadFileName("https://h/"), "download");
    // The percent signs are dropped, not decoded, so "%2F" becomes "2F" and never a slash that
    // would split the name into a path.
    EXPECT_EQ(downloadFileName("https://h/x%2F..%2Fy"), "x2F..2Fy");
}

}  // namespace
}  // namespace quillmar::core::state
