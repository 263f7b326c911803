// The common channel against a loopback web server: update downloads, the refusal of unsigned
// packages, the printer driver, and HTTP requests through the core (and through its proxy).

#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/host/core/ops/core_test_support.h"
#include "tests/host/core/state/loopback_http_server.h"
#include "tests/support/net/test_proxies.h"

namespace quillmar::core::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using state::testing::LoopbackHttpServer;

// Each test starts with the streams of windows 0, 2 and 3 open on the core that the base
// constructor made. A test that calls remake() gets a new core and has to call openStreams() again
// before it can see that core's events.
class CommonOpsTest : public CoreOpsTest {
  protected:
    CommonOpsTest() { openStreams(); }

    // Takes the value without looking at ok(), so it is for keys expected to answer; a key
    // expected to fail is asked for on core directly.
    std::string common(const std::string& key) { return core->mainGetCommonSync(key).value(); }
    json setCommon(const std::string& key, const std::string& value, int64_t window = 0) {
        // The window becomes part of the reply port, which is how the core can tell the caller's
        // window. In the answer, [0] is 0 for success or 1 for an error, and [1] is then the error
        // code.
        return call<void>([&](auto r) { core->mainSetCommon(std::move(r), key, value); }, window);
    }
    // Polls main_get_http_status like the user interface does, until the request to `url` ended.
    json waitForHttp(const std::string& url) {
        auto status = [&] {
            return call<std::optional<std::string>>([&](auto r) { core->mainGetHttpStatus(std::move(r), url); });
        };
        json outcome;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // A single space as payload means the request is still pending. The assignment in the
        // condition keeps the last answer for use after the loop.
        while ((outcome = status())[1] == " " && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // A payload that is not a string gives a null json instead of going to the parser.
        return outcome[1].is_string() ? json::parse(outcome[1].get<std::string>()) : json();
    }
    // Polls "download-data-<id>" until the download ended.
    json waitForDownload(const std::string& id) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            // Parsing without exceptions matters because the answer may be plain text such as
            // "error:Downloader not found". That gives a discarded value, which is no object, so
            // polling goes on.
            auto data = json::parse(common("download-data-" + id), nullptr, false);
            // A missing size reads as null, and two nulls compare equal, so is_number() keeps a
            // download without a known size from counting as finished. With 20000 of 20000 bytes
            // it has ended.
            bool ended = data.is_object() && (data.contains("error") || (data["total_size"].is_number() &&
                                                                         data["total_size"] == data["downloaded_size"]));
            // At the deadline the last answer is returned even if the download is unfinished, so
            // callers check the fields they rely on.
            if (ended || std::chrono::steady_clock::now() > deadline) return data;
            std::this_thread::sleep_for(10ms);
        }
    }
};

TEST_F(CommonOpsTest, ADownloadAnswersItsIdToTheCallerReportsProgressAndIsForgottenWhenRemoved) {
    std::string package(20000, 'x');
    LoopbackHttpServer server([&](const std::string&) { return LoopbackHttpServer::response(200, package); });
    ASSERT_EQ(setCommon("download-new-version", server.url("/download/1.2.3/pkg.dmg"), 2)[0], 0);
    // Read right after the reply without waiting, so the core has to post the event before it
    // replies.
    ASSERT_EQ(eventNamesOf(2), std::vector<std::string>{"download-new-version"});
    EXPECT_TRUE(eventsOf(3).empty());
    std::string id = eventsOf(2)[0]["id"];
    auto data = waitForDownload(id);
    EXPECT_EQ(data["downloaded_size"], 20000);
    EXPECT_FALSE(data.contains("error"));
    ASSERT_EQ(setCommon("remove-downloader", id)[0], 0);
    // A removed download is no failed call: the getter still succeeds, and the error is the text
    // of its value. The asynchronous getter below has to answer the same.
    EXPECT_EQ(common("download-data-" + id), "error:Downloader not found");
    auto later = call<std::string>([&](auto r) { core->mainGetCommon(std::move(r), "download-data-" + id); });
    EXPECT_EQ(later[1], "error:Downloader not found");

    // The call itself still succeeds for a URL that cannot be downloaded; the refusal comes as an
    // "error" in the event. The first download's event is still in the list, hence back().
    ASSERT_EQ(setCommon("download-new-version", "file:///etc/passwd", 2)[0], 0);
    EXPECT_TRUE(eventsOf(2).back().contains("error"));
}

TEST_F(CommonOpsTest, DownloadsGoToAPrivateDirectoryThatGoesWithTheCore) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::response(200, "pkg"); });
    setCommon("download-new-version", server.url("/pkg.dmg"));
    // The directory is looked for only once the download has ended, so that it exists by then.
    waitForDownload(eventsOf(0).back()["id"]);
    std::filesystem::path dir;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().starts_with(store.app_name().get() + "-downloads-")) dir = entry.path();
    ASSERT_FALSE(dir.empty());
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: all for the owner,
    // none for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Destroying the core is what removes the directory, so this comes before the last check. The
    // fixture's destructor resets it again, which does nothing on an empty pointer.
    core.reset();
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(CommonOpsTest, UpdateMeNeverInstallsAPackageWhoseSignatureDoesNotVerify) {
    // sodium_init() answers 0 the first time, 1 if the library was already set up and -1 on
    // failure, so 1 is fine too.
    ASSERT_GE(sodium_init(), 0);
    state::PackageKey publicKey{};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey.data(), secretKey);
    const std::string package = "the package";
    // Sized in advance because libsodium writes the signature in place. Its length is fixed, so
    // the length output is passed as null.
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(), secretKey);
    // The handler uses signature and package by reference, so both are declared before the server
    // and outlive it.
    LoopbackHttpServer server([&](const std::string& request) {
        // The space after ".sig" is the one that ends the path in the request line, so "GET
        // /pkg.dmg.sig HTTP/1.1" gets the signature and "GET /pkg.dmg HTTP/1.1" the package.
        bool wantsSignature = request.find(".dmg.sig ") != std::string::npos;
        return LoopbackHttpServer::response(200, wantsSignature ? signature : package);
    });
    const std::string url = server.url("/pkg.dmg");

    EXPECT_EQ(setCommon("update-me", url)[1], "BAD_ARGUMENT");  // nothing downloaded yet
    setCommon("download-new-version", url);
    waitForDownload(eventsOf(0).back()["id"]);
    // This build's key is not the one that signed it.
    auto refused = setCommon("update-me", url);
    EXPECT_EQ(refused[1], "INTERNAL");
    // INTERNAL alone could stand for another failure, so the message has to name the signing key.
    EXPECT_NE(refused[2].get<std::string>().find("signing key"), std::string::npos) << refused.dump();

    auto setup = setupWith(service);
    setup.packageKey = publicKey;
    // The first core's downloads go with it, so the package is downloaded again below for the new
    // core.
    remake(std::move(setup));
    openStreams();
    setCommon("download-new-version", url);
    // The new streams use the same ports as the old ones and earlier events stay recorded, so
    // back() picks the id of the newest download.
    waitForDownload(eventsOf(0).back()["id"]);
    // Signed with the build's key: still nothing is run on this platform, and the answer says so whole.
    EXPECT_EQ(call<void>([&](auto r) { core->mainSetCommon(std::move(r), "update-me", url); }, 0, "main_set_common"),
              json::array({1, "NOT_SUPPORTED", "main_set_common: not supported on this platform", nullptr}));
}

TEST_F(CommonOpsTest, PrinterAndPackageKeysAnswerThisPlatformsFacts) {
    EXPECT_EQ(common("is-support-printer-driver"), "false");
    EXPECT_EQ(common("is-printer-installed"), "false");
    EXPECT_TRUE(common("download-file-1.2.3").starts_with(store.app_name().get() + "-1.2.3-"));
    // The request is accepted with 0 although nothing can be installed; the outcome follows as an
    // event to the asking window.
    ASSERT_EQ(setCommon("install-printer", "", 3)[0], 0);
    EXPECT_EQ(eventsOf(3).back(), json({{"name", "install-printer-res"}, {"success", false},
                                        {"msg", "not supported on this platform"}}));
    EXPECT_FALSE(core->mainGetCommonSync("no-such-key").ok());
    EXPECT_EQ(setCommon("no-such-key", "")[1], "BAD_ARGUMENT");
}

TEST_F(CommonOpsTest, HttpThroughTheCoreAnswersTheFirstRequestAndRefusesASecondToThePendingUrl) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::response(200, "hello", "X-A: b\r\n"); });
    // Holding the server keeps the first request pending while the second is made. Otherwise the
    // first could end in between and the second would no longer meet a pending URL.
    server.hold();
    const std::string url = server.url("/api/x");
    auto start = [&] {
        return call<void>([&](auto r) { core->mainHttpRequest(std::move(r), url, "get", std::nullopt, "{}"); });
    };
    ASSERT_EQ(start()[0], 0);
    // Refused because the same URL is still pending; the first request goes on undisturbed and
    // delivers its response below.
    EXPECT_EQ(start()[0], 1);
    auto status = [&] { return call<std::optional<std::string>>([&](auto r) { core->mainGetHttpStatus(std::move(r), url); }); };
    EXPECT_EQ(status()[1], " ");
    server.release();
    json outcome;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((outcome = status())[1] == " " && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // The payload is a string that itself holds JSON, so it is parsed a second time.
    auto response = json::parse(outcome[1].get<std::string>());
    EXPECT_EQ(response["status_code"], 200);
    EXPECT_EQ(response["body"], "hello");
    EXPECT_EQ(response["headers"]["X-A"], "b");
}

TEST_F(CommonOpsTest, WithAnHttpProxySetAPlainHttpRequestGoesThroughItInAbsoluteForm) {
    LoopbackHttpServer origin([](const std::string& request) {
        // The origin answers 200 either way, so only the body shows whether the proxy rewrote the
        // absolute URL to a plain path before passing the request on.
        bool originForm = request.starts_with("POST /api/currentUser HTTP/1.1\r\n");
        return LoopbackHttpServer::response(200, originForm ? "signed in" : "not in origin form");
    });
    quillmar::testing::HttpConnectProxy proxy;
    ASSERT_EQ(call<void>([&](auto r) { core->mainSetSocks(std::move(r), proxy.url(), "", ""); })[0], 0);
    const std::string url = origin.url("/api/currentUser");
    auto started = call<void>([&](auto r) {
        core->mainHttpRequest(std::move(r), url, "post", R"({"id":"1"})", R"({"Content-Type":"application/json"})");
    });
    ASSERT_EQ(started[0], 0);
    auto response = waitForHttp(url);
    EXPECT_EQ(response["status_code"], 200);
    EXPECT_EQ(response["body"], "signed in");
    // libcurl's standard proxy behaviour: no tunnel for plain http, the whole URL in the request line.
    auto requests = proxy.requests();
    // Exactly one request shows that the proxy saw the POST itself and no CONNECT before it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("POST " + url + " HTTP/1.1\r\n")) << requests[0];
}

}  // namespace
}  // namespace quillmar::core::testing
