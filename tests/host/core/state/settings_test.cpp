/*
 * Checks the settings part of the core's state: options shared with the service, proxy and server
 * addresses, the fixture's JSON and package signatures. FakeService holds the option map that
 * GlobalOptions reads and writes as a whole, while get() answers from a mirror of it. Instances
 * with the same lock file path take turns, so that one's read and write are not split by
 * another's. The address and fixture tests run tables of good and bad texts through plain
 * functions, and the signature test makes its own key pair and files.
 */
#include <sodium.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "host/core/state/fixtures/core_fixture.h"
#include "host/core/state/net/package_signature.h"
#include "host/core/state/net/proxy_settings.h"
#include "host/core/state/service/global_options.h"
#include "host/core/state/stores/locked_file.h"
#include "tests/host/core/state/temp_dir.h"

namespace quillmar::core::state {
namespace {

using testing::TempDir;

// The service's option map as the IPC client reaches it: whole-map reads and writes.
class FakeService : public OptionsLink {
  public:
    // The mutex covers one call, not a read together with the write that follows it. Keeping that
    // pair whole is the task of the lock file in GlobalOptions.
    vorn_common::Result<OptionMap> readOptions() override {
        std::lock_guard lock(mutex);
        if (down) return vorn_common::Error{vorn_common::ErrorKind::ConnectionRefused, "no service"};
        ++reads;
        return options;
    }
    // Replaces the whole map, so a key missing from `map` is gone from the service. A writer that
    // starts from an outdated map would drop other writers' keys this way.
    vorn_common::Status writeOptions(const OptionMap& map) override {
        std::lock_guard lock(mutex);
        if (down) return vorn_common::Error{vorn_common::ErrorKind::ConnectionRefused, "no service"};
        // Widens the window between a writer's read and its write, where a lost update would show.
        std::this_thread::yield();
        options = map;
        return {};
    }
    // Hold this to touch `options` directly while a refresh or writer thread may be running; tests
    // without such a thread do without it.
    std::mutex mutex;
    OptionMap options;
    bool down = false;
    int reads = 0;
};

TEST(GlobalOptions, SetIsReadBackAtOnceAndEmptyClears) {
    TempDir dir;
    FakeService service;
    GlobalOptions options(service, dir.path() / "options.lock");
    ASSERT_TRUE(options.load());
    EXPECT_EQ(options.get("never-set"), "");
    ASSERT_TRUE(options.set("access-mode", "full").ok());
    EXPECT_EQ(options.get("access-mode"), "full");
    EXPECT_EQ(service.options.at("access-mode"), "full");
    ASSERT_TRUE(options.set("access-mode", "").ok());
    EXPECT_EQ(options.get("access-mode"), "");
    // get() gives "" for a key that is absent and for one that is stored empty, so only the
    // service's own map shows that the key was removed.
    EXPECT_FALSE(service.options.contains("access-mode"));
}

TEST(GlobalOptions, WriteKeepsKeysTheServiceGotElsewhere) {
    TempDir dir;
    FakeService service;
    GlobalOptions options(service, dir.path() / "options.lock");
    ASSERT_TRUE(options.load());
    service.options["set-by-another-client"] = "1";  // the cache has not seen it yet
    // set() has to start from a fresh read of the service: a map built from the cache would hold
    // "mine" alone and erase the other key. What was read also reaches the cache, as the get()
    // below shows.
    ASSERT_TRUE(options.set("mine", "2").ok());
    EXPECT_EQ(service.options, (OptionMap{{"mine", "2"}, {"set-by-another-client", "1"}}));
    EXPECT_EQ(options.get("set-by-another-client"), "1");
}

TEST(GlobalOptions, RefreshBringsChangesMadeElsewhere) {
    TempDir dir;
    FakeService service;
    GlobalOptions options(service, dir.path() / "options.lock");
    ASSERT_TRUE(options.load());
    service.options["k"] = "v";
    // get() does not ask the service, so the change stays unseen until refresh().
    EXPECT_EQ(options.get("k"), "");
    options.refresh();
    EXPECT_EQ(options.get("k"), "v");
}

TEST(GlobalOptions, PeriodicRefreshArrivesWithinABoundedPoll) {
    TempDir dir;
    FakeService service;
    GlobalOptions options(service, dir.path() / "options.lock");
    ASSERT_TRUE(options.load());
    options.startRefreshing(std::chrono::milliseconds(20));
    {
        // The refresh may be reading the map on another thread by now.
        std::lock_guard lock(service.mutex);
        service.options["k"] = "v";
    }
    // Polls up to a deadline instead of sleeping for a fixed time: the loop ends as soon as the
    // value arrives, and the five seconds pass in full only when it does not.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (options.get("k") != "v" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(options.get("k"), "v");
}

TEST(GlobalOptions, NoServiceMeansNotSyncedAndWritesFail) {
    TempDir dir;
    FakeService service;
    service.down = true;
    GlobalOptions options(service, dir.path() / "options.lock");
    EXPECT_FALSE(options.load());
    EXPECT_FALSE(options.synced());
    EXPECT_FALSE(options.set("k", "v").ok());
    // A failed load() is not final: the same object must recover once the service answers.
    service.down = false;
    EXPECT_TRUE(options.load());
}

TEST(GlobalOptions, ConcurrentWritersOfTwoCoresLoseNoKey) {
    TempDir dir;
    FakeService service;
    constexpr int kKeys = 30;
    std::vector<std::thread> writers;
    for (int core = 0; core < 2; ++core) {
        writers.emplace_back([&, core] {
            // Each thread has its own instance and so its own cache, and the shared lock path is
            // what makes their updates take turns. Neither calls load(), so set() must also work
            // on an instance that has not been loaded.
            GlobalOptions options(service, dir.path() / "options.lock");  // one per process
            for (int k = 0; k < kKeys; ++k)
                ASSERT_TRUE(options.set("c" + std::to_string(core) + "-" + std::to_string(k), "Y").ok());
        });
    }
    for (auto& t : writers) t.join();
    // Key names carry the core's number, so the two threads share none and 2 * 30 = 60 keys must
    // remain. A lost update shows as a smaller count.
    EXPECT_EQ(service.options.size(), size_t{2 * kKeys});
}

// The last three members are compared only when `ok` is true; in refused rows they are filler.
struct ProxyCase {
    const char* text;
    bool ok;
    ProxyKind kind;
    const char* host;
    int port;
};

class ProxyAddress : public ::testing::TestWithParam<ProxyCase> {};

// The rows fix the defaults: no scheme means Socks5, and a missing port becomes 1080, 80 or 443 by
// kind. Schemes match in either case, and a closing slash is dropped. An IPv6 host needs brackets,
// which are taken off the result; in a bare "::1" the colons could not be told from the one before
// a port. 0 and 70000 fall outside the ports 1 to 65535.
INSTANTIATE_TEST_SUITE_P(
    Forms, ProxyAddress,
    ::testing::Values(
        ProxyCase{"127.0.0.1:1080", true, ProxyKind::Socks5, "127.0.0.1", 1080},
        ProxyCase{"socks5://proxy.lan:9050", true, ProxyKind::Socks5, "proxy.lan", 9050},
        ProxyCase{"http://127.0.0.1:3128", true, ProxyKind::Http, "127.0.0.1", 3128},
        ProxyCase{"HTTPS://proxy.example", true, ProxyKind::Https, "proxy.example", 443},
        ProxyCase{"http://proxy.example/", true, ProxyKind::Http, "proxy.example", 80},
        ProxyCase{"proxy.example", true, ProxyKind::Socks5, "proxy.example", 1080},
        ProxyCase{"[::1]:8080", true, ProxyKind::Socks5, "::1", 8080},
        ProxyCase{"ftp://x:1", false, ProxyKind::Socks5, "", 0}, ProxyCase{"host:0", false, ProxyKind::Socks5, "", 0},
        ProxyCase{"host:70000", false, ProxyKind::Socks5, "", 0}, ProxyCase{"host:", false, ProxyKind::Socks5, "", 0},
        ProxyCase{"::1", false, ProxyKind::Socks5, "", 0}, ProxyCase{"bad host:1", false, ProxyKind::Socks5, "", 0},
        ProxyCase{"", false, ProxyKind::Socks5, "", 0}));

TEST_P(ProxyAddress, Parses) {
    auto parsed = parseProxyAddress(GetParam().text);
    ASSERT_EQ(parsed.ok(), GetParam().ok) << GetParam().text;
    if (!parsed.ok()) return;
    EXPECT_EQ(parsed->kind, GetParam().kind);
    EXPECT_EQ(parsed->host, GetParam().host);
    EXPECT_EQ(parsed->port, GetParam().port);
}

TEST(ProxyAddress, CurlFormResolvesNamesAtTheSocksProxy) {
    // With socks5h curl leaves the name lookup to the proxy, while plain socks5 looks the name up
    // locally. An IPv6 host gets its brackets back, or its colons would run into the port.
    EXPECT_EQ(curlProxyUrl({ProxyKind::Socks5, "p", 1}), "socks5h://p:1");
    EXPECT_EQ(curlProxyUrl({ProxyKind::Https, "::1", 443}), "https://[::1]:443");
}

TEST(ServerAddress, EmptyTextMeansValid) {
    for (const char* good : {"rs.example.com", "rs.example.com:21116", "10.0.0.1", "[::1]:21116"})
        EXPECT_EQ(checkServerAddress(good), "") << good;
    // Unlike a proxy address, a server address may not carry a scheme.
    for (const char* bad : {"", "http://rs.example.com", "rs example", "host:port", "a..b", "[::1"})
        EXPECT_EQ(checkServerAddress(bad), "Invalid server address") << bad;
}

TEST(Fixture, ReadsEveryMember) {
    auto fixture = parseFixture(R"({"permissions":{"screen_recording":false,"accessibility":true},
        "installed":true,"connect_status":{"status_num":1,"video_conn_count":2},
        "lan_peers":[{"id":"1"}],"online":["1","2"],"languages":[["en","English"]],
        "plugins":[],"release_url":"https://x/tag/1.2.3"})");
    ASSERT_TRUE(fixture.ok());
    EXPECT_EQ(fixture->screenRecording, false);
    EXPECT_EQ(fixture->accessibility, true);
    // The text does not mention this permission, so it stays unset, which differs from the
    // explicit false of screen_recording.
    EXPECT_FALSE(fixture->inputMonitoring.has_value());
    EXPECT_EQ(fixture->installed, true);
    EXPECT_EQ((*fixture->connectStatus)["video_conn_count"], 2);
    ASSERT_TRUE(fixture->lanPeers.has_value());
    EXPECT_EQ(fixture->lanPeers->size(), 1u);
    EXPECT_EQ(fixture->onlineIds, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(fixture->releaseUrl, "https://x/tag/1.2.3");
}

TEST(Fixture, WrongTypesAreRefusedWithTheirName) {
    // Each text breaks one rule: a member of the wrong type, a language without its name, or a top
    // level that is no object. Text that is not JSON must come back as an error as well, not as an
    // exception.
    for (const char* text : {R"({"installed":"yes"})", R"({"permissions":{"accessibility":1}})",
                             R"({"connect_status":{"status_num":"1"}})", R"({"lan_peers":[{"id":1}]})",
                             R"({"online":[1]})", R"({"languages":[["en"]]})", R"([1])", "not json"}) {
        EXPECT_FALSE(parseFixture(text).ok()) << text;
    }
}

TEST(PackageSignature, OnlyAnIntactSignedPackageWithTheBuildKeyVerifies) {
    // sodium_init() returns 1 when the library is already set up, so only a negative value is a
    // failure. It has to come before the other sodium calls.
    ASSERT_GE(sodium_init(), 0);
    TempDir dir;
    PackageKey publicKey;
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey.data(), secretKey);
    std::string package = "package bytes";
    unsigned char signature[crypto_sign_BYTES];
    // A detached signature holds the signature bytes without the message, so it can lie in a file
    // beside the package.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         secretKey);
    auto pkg = dir.path() / "pkg", sig = dir.path() / "pkg.sig";
    ASSERT_TRUE(replaceFile(pkg, package).ok());
    // The signature is raw bytes and may contain zeros, so its length is given; a string built
    // from the pointer alone would end at the first zero.
    ASSERT_TRUE(replaceFile(sig, std::string(reinterpret_cast<char*>(signature), sizeof signature)).ok());
    EXPECT_TRUE(verifyPackageSignature(pkg, sig, publicKey).ok());

    EXPECT_FALSE(verifyPackageSignature(pkg, sig, PackageKey{}).ok());  // a build without a key
    PackageKey otherKey = publicKey;
    otherKey[0] ^= 1;
    EXPECT_FALSE(verifyPackageSignature(pkg, sig, otherKey).ok());
    // The length is the same and one letter differs, so the content has to be what gives the
    // change away.
    ASSERT_TRUE(replaceFile(pkg, "package byteS").ok());
    EXPECT_FALSE(verifyPackageSignature(pkg, sig, publicKey).ok());
    // The package is restored first, so that the short signature is the only thing wrong.
    ASSERT_TRUE(replaceFile(pkg, package).ok());
    ASSERT_TRUE(replaceFile(sig, "short").ok());
    EXPECT_FALSE(verifyPackageSignature(pkg, sig, publicKey).ok());
    EXPECT_FALSE(verifyPackageSignature(pkg, dir.path() / "none", publicKey).ok());
}

TEST(PackageSignature, KeyFromHex) {
    // Two hex digits make one byte, so 64 digits fill a 32-byte key and "aa" becomes 0xaa. A text
    // of the wrong length or with other letters gives PackageKey{} instead of an error.
    std::string hex(64, 'a');
    EXPECT_EQ(packageKeyFromHex(hex)[0], 0xaa);
    EXPECT_EQ(packageKeyFromHex("abc"), PackageKey{});
    EXPECT_EQ(packageKeyFromHex(std::string(64, 'z')), PackageKey{});
}

}  // namespace
}  // namespace quillmar::core::state
