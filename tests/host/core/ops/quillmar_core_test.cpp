/*
 * Drives one core in the test process and checks what it answers, what it stores and which windows
 * hear of it. A call takes a Reply bound to a port, and the port names the calling window as well
 * as the request, so it decides both where the answer lands and who counts as the caller. Events
 * travel apart from replies, on one stream for each window, and reach a test only after
 * openStreams(). The tests share the fixture's running serial, which must grow with each request
 * so that no two replies share a port.
 */
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/host/core/ops/core_test_support.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

// The fixture's names for the helpers of CoreOpsTest.
class QuillmarCoreTest : public CoreOpsTest {
  protected:
    json replyOn(int64_t port) { return waitForReply(port); }
    // The window number sits above bit 40 of a port and the serial below it, so portOf(2, 1) >> 40
    // is 2.
    std::vector<std::string> eventNames(int64_t port) { return eventNamesOf(port >> 40); }
    // The window must have heard at least one event, since back() on an empty list is undefined.
    // The tests compare the event names first.
    json lastEvent(int64_t port) { return eventsOf(port >> 40).back(); }

    // The main window is 0 and the two others are 2 and 3. Their streams use serial 1.
    int64_t mainStream = portOf(0, 1), window2Stream = portOf(2, 1), window3Stream = portOf(3, 1);
    // Requests count up from 101, well clear of serial 1, so a reply never arrives on a stream's
    // port.
    int64_t serial = 100;
};

TEST_F(QuillmarCoreTest, LocalOptionsRoundTripAndTheAccessTokenNeverReachesTheSettingsFile) {
    // The serial is raised inside the call, so portOf(0, serial) on the next line names the port
    // just used.
    core->mainSetLocalOption(Reply<void>("main_set_local_option", portOf(0, ++serial)), "theme", "dark");
    EXPECT_EQ(replyOn(portOf(0, serial))[0], 0);
    EXPECT_EQ(core->mainGetLocalOption("theme").value(), "dark");
    // The token goes through the same call as any local option and reads back in full. What sets
    // it apart is the form on disk, checked below.
    core->mainSetLocalOption(Reply<void>("main_set_local_option", portOf(0, ++serial)), "access_token", "tok-XYZ");
    EXPECT_EQ(core->mainGetLocalOption("access_token").value(), "tok-XYZ");
    // Every regular file is searched, not just the one for local options, so a copy of the token
    // in another file fails too. Each file must also be readable and writable by its owner alone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.preferences_dir())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content.find("tok-XYZ"), std::string::npos) << entry.path();
        EXPECT_EQ(quillmar::testing::mode_of(entry.path()), 0600) << entry.path();
    }
    // The empty text clears an option, which then reads like one that was never set.
    core->mainSetLocalOption(Reply<void>("main_set_local_option", portOf(0, ++serial)), "theme", "");
    EXPECT_EQ(core->mainGetLocalOption("theme").value(), "");
}

TEST_F(QuillmarCoreTest, UserDefaultAndPeerOptionsRoundTrip) {
    core->mainSetUserDefaultOption(Reply<void>("op", portOf(0, ++serial)), "view_style", "adaptive");
    EXPECT_EQ(core->mainGetUserDefaultOption("view_style").value(), "adaptive");
    core->mainSetPeerOption(Reply<void>("op", portOf(0, ++serial)), "123", "force-always-relay", "Y");
    EXPECT_EQ(core->mainGetPeerOptionSync("123", "force-always-relay").value(), "Y");
    // The value is opaque text: it holds JSON here, but must come back character for character. A
    // peer without an entry, such as 999, gives the empty text.
    ASSERT_TRUE(core->mainSetPeerUiOptionSync("123", "wm_RemoteDesktop", "{\"x\":1}").ok());
    EXPECT_EQ(core->mainGetPeerUiOptionSync("123", "wm_RemoteDesktop").value(), "{\"x\":1}");
    EXPECT_EQ(core->mainGetPeerUiOptionSync("999", "wm_RemoteDesktop").value(), "");
}

TEST_F(QuillmarCoreTest, ThemeReachesEveryWindowButTheMainOneAndFavouritesOnlyTheCaller) {
    openStreams();
    // The theme goes to windows 2 and 3 but is not sent back to the main window, which made the
    // call.
    core->mainChangeTheme(Reply<void>("main_change_theme", portOf(0, ++serial)), "dark");
    EXPECT_TRUE(eventNames(mainStream).empty());
    EXPECT_EQ(eventNames(window2Stream), std::vector<std::string>{"theme"});
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"theme"});

    // The port makes window 2 the caller, so the favourites go to it and window 3 still has just
    // its theme event.
    core->mainStoreFav(Reply<void>("main_store_fav", portOf(2, ++serial)), {"111", "222"});
    core->mainLoadFavPeers(Reply<void>("main_load_fav_peers", portOf(2, ++serial)));
    EXPECT_EQ(eventNames(window2Stream), (std::vector<std::string>{"theme", "load_fav_peers"}));
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"theme"});
    // The "peers" member is itself JSON text inside the event, so it needs a second parse.
    auto peers = json::parse(lastEvent(window2Stream)["peers"].get<std::string>());
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0]["id"], "111");
}

TEST_F(QuillmarCoreTest, RememberedPeerListsInRecentPeersOfCallerAndMainWindow) {
    openStreams();
    // Remembering the password posts its hash to the main window at once, which is why that event
    // comes before the list.
    ASSERT_TRUE(core->rememberPeerLogin("555666777", std::string("peer-secret"), {"box", "ann", "Linux"}).ok());
    core->mainLoadRecentPeers(Reply<void>("main_load_recent_peers", portOf(3, ++serial)));
    EXPECT_EQ(eventNames(mainStream),
              (std::vector<std::string>{"sync_peer_hash_password_to_personal_ab", "load_recent_peers"}));
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"load_recent_peers"});
    EXPECT_TRUE(eventNames(window2Stream).empty());
    auto event = lastEvent(mainStream);
    EXPECT_EQ(event["ids"], "555666777");
    // The whole event is searched, so the password may not turn up under any member name.
    EXPECT_EQ(event.dump().find("peer-secret"), std::string::npos);
    EXPECT_EQ(json::parse(event["peers"].get<std::string>())[0]["hostname"], "box");
    core->mainPeerHasPassword(Reply<bool>("op", portOf(0, ++serial)), "555666777");
    EXPECT_EQ(replyOn(portOf(0, serial))[1], true);
    core->mainGetLastRemoteId(Reply<std::string>("op", portOf(0, ++serial)));
    EXPECT_EQ(replyOn(portOf(0, serial))[1], "555666777");
    // Reading the new peers also empties the list: the first call gives the ID, the second the
    // empty text.
    core->mainGetNewStoredPeers(Reply<std::string>("op", portOf(0, ++serial)));
    EXPECT_EQ(replyOn(portOf(0, serial))[1], "[\"555666777\"]");
    core->mainGetNewStoredPeers(Reply<std::string>("op", portOf(0, ++serial)));
    EXPECT_EQ(replyOn(portOf(0, serial))[1], "");
}

TEST_F(QuillmarCoreTest, TransferJobIdsNeverRepeatAcrossCores) {
    // Both cores work on one store, and the calls below alternate between them. With a counter
    // private to each core, a and b would be the same number.
    QuillmarCore other(store);
    auto a = core->mainGetCommonSync("transfer-job-id").value();
    auto b = other.mainGetCommonSync("transfer-job-id").value();
    auto c = core->mainGetCommonSync("transfer-job-id").value();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    // An unknown key is an error, so a caller can tell it from an empty value.
    EXPECT_FALSE(core->mainGetCommonSync("no-such-key").ok());
}

TEST_F(QuillmarCoreTest, TranslateFollowsTheLangOption) {
    EXPECT_EQ(core->translate("Cancel", "de_DE").value(), "Abbrechen");
    // Until here the locale argument chose the language. A stored "lang" goes before it, so
    // "de_DE" now gives English.
    core->mainSetLocalOption(Reply<void>("op", portOf(0, ++serial)), "lang", "en");
    EXPECT_EQ(core->translate("Cancel", "de_DE").value(), "Cancel");
    // A text without a translation comes back unchanged.
    EXPECT_EQ(core->translate("unknown-key", "de").value(), "unknown-key");
}

TEST_F(QuillmarCoreTest, AChangedLanguageTranslatesAtOnceAndReachesEveryWindowButTheMainOne) {
    openStreams();
    EXPECT_EQ(core->translate("Cancel", "en_US").value(), "Cancel");
    // The option is stored first and announced second, so a window that reacts to the event
    // already finds the new language.
    core->mainSetLocalOption(Reply<void>("op", portOf(0, ++serial)), "lang", "de");
    core->mainChangeLanguage(Reply<void>("main_change_language", portOf(0, ++serial)), "de");
    EXPECT_EQ(replyOn(portOf(0, serial))[0], 0);
    EXPECT_EQ(core->translate("Cancel", "en_US").value(), "Abbrechen");
    EXPECT_TRUE(eventNames(mainStream).empty());
    EXPECT_EQ(eventNames(window2Stream), std::vector<std::string>{"language"});
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"language"});
    EXPECT_EQ(lastEvent(window2Stream)["lang"], "de");
    // "default" hands the choice back to the locale.
    core->mainSetLocalOption(Reply<void>("op", portOf(0, ++serial)), "lang", "default");
    EXPECT_EQ(core->translate("Cancel", "en_US").value(), "Cancel");
}

// Parts compare as numbers, not as text, which would put "1.2.10" before "1.2.9". A missing part
// counts as zero, so "1.2" equals "1.2.0".
TEST(VersionNumber, OrdersLikeVersions) {
    EXPECT_LT(versionNumber("1.2.9"), versionNumber("1.2.10"));
    EXPECT_LT(versionNumber("1.2"), versionNumber("1.2.1"));
    EXPECT_EQ(versionNumber("1.2"), versionNumber("1.2.0"));
    EXPECT_LT(versionNumber("0.9.99"), versionNumber("1.0.0"));
}

}  // namespace
}  // namespace quillmar::core::testing
