/*
 * Checks which window streams an event reaches and how the secret store keeps its values. The
 * fixture registers one callback per window, which records what it is given, so a test can compare
 * the count returned by the router with what arrived. A callback that returns false tells the
 * router that its window is gone.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "host/core/state/event_router.h"
#include "host/core/state/stores/locked_file.h"
#include "host/core/state/stores/secret_store.h"
#include "tests/host/core/state/fake_secret_codec.h"
#include "tests/host/core/state/temp_dir.h"

namespace quillmar::core::state {
namespace {

// Three windows of one process: the main window (0), two session windows (2 and 3).
class EventRouterTest : public ::testing::Test {
  protected:
    EventRouterTest() {
        add(0, "main");
        add(2, "remote,2");
        add(3, "remote,3");
    }
    void add(int64_t window, const std::string& appType) {
        // The callback captures the fixture itself, so a test can close a window later by adding
        // its number to closed.
        router.addStream(window, appType, [this, window](const std::string& e) {
            if (closed.contains(window)) return false;
            received[window].push_back(e);
            return true;
        });
    }
    // Looking up a window that got nothing creates an empty list, so absence reads as "no events".
    std::vector<std::string> at(int64_t window) { return received[window]; }

    EventRouter router;
    std::map<int64_t, std::vector<std::string>> received;
    std::set<int64_t> closed;
};

TEST_F(EventRouterTest, ThemeGoesToEveryWindowButTheMainOne) {
    EXPECT_EQ(router.toAllButMain("theme"), 2);
    EXPECT_TRUE(at(0).empty());
    EXPECT_EQ(at(2), std::vector<std::string>{"theme"});
    EXPECT_EQ(at(3), std::vector<std::string>{"theme"});
}

TEST_F(EventRouterTest, AnswerGoesOnlyToTheCallingWindow) {
    EXPECT_EQ(router.toWindow(2, "load_fav_peers"), 1);
    EXPECT_EQ(at(2), std::vector<std::string>{"load_fav_peers"});
    EXPECT_TRUE(at(3).empty());
    EXPECT_TRUE(at(0).empty());
}

TEST_F(EventRouterTest, RecentPeersFromASessionWindowReachTheMainWindowToo) {
    EXPECT_EQ(router.toWindowAndMain(3, "load_recent_peers"), 2);
    EXPECT_EQ(at(0).size(), 1u);
    EXPECT_EQ(at(3).size(), 1u);
    EXPECT_TRUE(at(2).empty());
    // Asked from the main window itself it arrives once.
    EXPECT_EQ(router.toWindowAndMain(0, "load_recent_peers"), 1);
}

TEST_F(EventRouterTest, UrlSchemeGoesToTheMainWindowOnly) {
    EXPECT_EQ(router.toMain("on_url_scheme_received"), 1);
    EXPECT_EQ(at(0).size(), 1u);
}

TEST_F(EventRouterTest, ClosedStreamIsDroppedAndAReopenedOneReplacesTheOld) {
    closed.insert(2);
    // Windows 0 and 3 take the event; 2 answers false, which also removes its stream and leaves
    // two.
    EXPECT_EQ(router.toAll("x"), 2);
    EXPECT_EQ(router.streamCount(), 2u);
    // Window 3 is registered again under its number. Had the old stream stayed, "y" would be
    // recorded twice.
    add(3, "remote,3");
    EXPECT_EQ(router.streamCount(), 2u);
    EXPECT_EQ(router.toWindow(3, "y"), 1);
    EXPECT_EQ(at(3), (std::vector<std::string>{"x", "y"}));
}

TEST(SecretStore, KeepsLongTokensSealedAndClearsOnEmpty) {
    testing::TempDir dir;
    testing::FakeSecretCodec codec;
    SecretStore store(dir.path() / "secrets", codec);
    std::string token(600, 't');
    ASSERT_TRUE(store.set("access_token", token).ok());
    EXPECT_EQ(store.get("access_token"), token);
    // A new store object has nothing in memory, so the token must come from the file.
    EXPECT_EQ(SecretStore(dir.path() / "secrets", codec).get("access_token"), token);
    auto raw = *readWholeFile(dir.path() / "secrets").value();
    // The fake codec turns each 't' (0x74) into "2e", so no run of the plain text can remain.
    EXPECT_EQ(raw.find("tttt"), std::string::npos);
    EXPECT_EQ(testing::modeOf(dir.path() / "secrets"), 0600u);
    ASSERT_TRUE(store.set("access_token", "").ok());
    EXPECT_EQ(store.get("access_token"), "");
    EXPECT_EQ(store.get("never"), "");
}

}  // namespace
}  // namespace quillmar::core::state
