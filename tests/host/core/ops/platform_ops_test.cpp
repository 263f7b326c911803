// This platform's facts, the fixture that overrides them, the local network, plugins and the
// common channel.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/state/translations.h"
#include "tests/host/core/ops/core_test_support.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

// Checks what the core answers about its platform, first from built-in answers and then with facts
// handed in by a test. withFixture parses a JSON text, puts it into a setup and remakes the core,
// so only calls made after it see the new facts. Operations that answer through a reply run inside
// `call`, whose result is read by index: [0] is 0 on success and [1] holds the value or the error
// code. What the core posts to a window is read back with eventsOf, by window number, and values
// such as lists often arrive as JSON text inside the event, which has to be parsed again.
class PlatformOpsTest : public CoreOpsTest {
  protected:
    // The host facts source is a callable and may be left empty; the tests that pass only a text
    // rely on that default and get no screen data.
    void withFixture(const std::string& text, state::HostFactsSource host = {}) {
        auto fixture = state::parseFixture(text);
        // A failed ASSERT returns from this helper only: the test is marked as failed, but its
        // body goes on with the core it had before.
        ASSERT_TRUE(fixture.ok()) << fixture.error().text;
        auto setup = setupWith(service);
        setup.fixture = std::move(fixture.value());
        setup.hostFacts = std::move(host);
        remake(std::move(setup));
        // The streams belong to the core that was just made, so they are opened after remake; the
        // events the tests read arrive over them.
        openStreams();
    }
};

// With no fixture, permissions count as granted, installation as absent, lists are empty, and the
// network and wallpaper operations refuse with NOT_SUPPORTED.
TEST_F(PlatformOpsTest, WithoutAFixtureThePlatformsOwnFactsAnswer) {
    EXPECT_TRUE(core->mainIsCanScreenRecording(false).value());
    EXPECT_TRUE(core->mainIsProcessTrusted(true).value());
    EXPECT_TRUE(core->mainIsCanInputMonitoring(false).value());
    EXPECT_FALSE(core->mainIsInstalled().value());
    EXPECT_FALSE(core->mainIsInstalledDaemon(false).value());
    // With no host facts the display answers are an empty text, not an empty JSON list, so a
    // caller must test for empty before parsing. The privacy modes below do answer with "[]".
    EXPECT_EQ(core->mainGetDisplays().value(), "");
    EXPECT_EQ(core->mainGetMainDisplay().value(), "");
    EXPECT_EQ(core->getDoubleClickTime().value(), 500);
    EXPECT_EQ(core->mainSupportedPrivacyModeImpls().value(), "[]");
    EXPECT_EQ(json::parse(core->mainSupportedHwdecodings().value()), json({{"h264", false}, {"h265", false}}));
    EXPECT_EQ(core->mainGetPrinterNames().value(), "");
    EXPECT_EQ(call<bool>([&](auto r) { core->mainCheckSuperUserPermission(std::move(r)); })[1], false);
    EXPECT_EQ(call<void>([&](auto r) { core->mainDiscover(std::move(r)); })[1], "NOT_SUPPORTED");
    EXPECT_EQ(call<void>([&](auto r) { core->queryOnlines(std::move(r), {"1"}); })[1], "NOT_SUPPORTED");
    EXPECT_EQ(call<void>([&](auto r) { core->mainWol(std::move(r), "1"); })[1], "NOT_SUPPORTED");
    EXPECT_EQ(call<void>([&](auto r) { core->mainTestWallpaper(std::move(r), 5); })[1], "NOT_SUPPORTED");
    // This operation has a text as its result, so the refusal comes back as a readable sentence in
    // the value and not as an error code. The same sentence is a translation key checked further
    // down.
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainVerifyBot(std::move(r), "tok"); })[1],
              "not supported on this platform");
    EXPECT_FALSE(core->pluginFeatureIsEnabled().value());
}

TEST_F(PlatformOpsTest, TheFixtureOverridesTheFactsItNames) {
    withFixture(R"({"permissions":{"screen_recording":false,"accessibility":false,"input_monitoring":false},
                    "installed":true,"installed_daemon":true,"connect_status":{"status_num":1},
                    "languages":[["en","English"],["fr","Français"]],"release_url":"https://r.example/tag/9.8.7"})");
    EXPECT_FALSE(core->mainIsCanScreenRecording(false).value());
    EXPECT_FALSE(core->mainIsProcessTrusted(false).value());
    EXPECT_FALSE(core->mainIsCanInputMonitoring(false).value());
    EXPECT_TRUE(core->mainIsInstalled().value());
    EXPECT_TRUE(core->mainIsInstalledDaemon(false).value());
    auto status = call<std::string>([&](auto r) { core->mainGetConnectStatus(std::move(r)); });
    // The fixture names only status_num, yet video_conn_count is still in the answer: the
    // fixture's members are laid over the status and do not replace the whole object.
    EXPECT_EQ(json::parse(status[1].get<std::string>()), json({{"status_num", 1}, {"video_conn_count", 2}}));
    auto langs = call<std::string>([&](auto r) { core->mainGetLangs(std::move(r)); });
    EXPECT_EQ(json::parse(langs[1].get<std::string>()), json::parse(R"([["en","English"],["fr","Français"]])"));
    // Window 0 makes the call, so the finish event is expected there and window 2 must stay
    // without events.
    call<void>([&](auto r) { core->mainGetSoftwareUpdateUrl(std::move(r)); }, 0);
    EXPECT_EQ(eventsOf(0).back(),
              json({{"name", "check_software_update_finish"}, {"url", "https://r.example/tag/9.8.7"}}));
    EXPECT_TRUE(eventsOf(2).empty());
    // The version is the last path segment of the fixture's release_url, here "9.8.7".
    EXPECT_EQ(core->mainGetNewVersion().value(), "9.8.7");
}

TEST_F(PlatformOpsTest, DisplaysComeFromTheHostsScreens) {
    auto facts = state::parseHostFacts(
        R"({"screens":[{"x":0,"y":0,"w":1440,"h":900,"scale":2},{"x":1440,"y":0,"w":1920,"h":1080,"scale":1}],
            "double_click_ms":350})");
    ASSERT_TRUE(facts);
    // An empty JSON object is a valid fixture that overrides nothing, so the screens and the
    // double-click time can only come from the host facts source.
    withFixture("{}", [facts] { return facts; });
    // The list keeps the sizes as the host gave them and leaves out the scale.
    EXPECT_EQ(json::parse(core->mainGetDisplays().value()),
              json::parse(R"([{"x":0,"y":0,"w":1440,"h":900},{"x":1440,"y":0,"w":1920,"h":1080}])"));
    // The main display is the first screen with its scale applied: 1440 x 900 at scale 2 gives
    // 2880 x 1800.
    EXPECT_EQ(json::parse(core->mainGetMainDisplay().value()), json({{"w", 2880}, {"h", 1800}}));
    EXPECT_EQ(core->getDoubleClickTime().value(), 350);
    // Host facts are refused as a whole when the text is empty, is not an object, has a screen
    // without its size, or gives the double-click time as a string.
    for (const char* bad : {"", "[]", R"({"screens":[{"x":0}]})", R"({"double_click_ms":"1"})"})
        EXPECT_FALSE(state::parseHostFacts(bad).has_value()) << bad;
}

TEST_F(PlatformOpsTest, LanPeersAndOnlineStatesComeFromTheFixtureToTheCallingWindow) {
    withFixture(R"({"lan_peers":[{"id":"111","hostname":"a"},{"id":"222","hostname":"b"}],"online":["111"]})");
    call<void>([&](auto r) { core->mainLoadLanPeers(std::move(r)); }, 2);
    // Asserted, not just expected, because the first event is indexed right below. Window 2 asked,
    // so window 3 gets nothing.
    ASSERT_EQ(eventNamesOf(2), std::vector<std::string>{"load_lan_peers"});
    EXPECT_TRUE(eventsOf(3).empty());
    EXPECT_EQ(eventsOf(2)[0]["ids"], "111,222");
    call<void>([&](auto r) { core->mainRemoveDiscovered(std::move(r), "111"); }, 2);
    // Discovery after the removal must not bring "111" back from the fixture; only "222", with
    // host name "b", is left.
    call<void>([&](auto r) { core->mainDiscover(std::move(r)); }, 2);
    auto peers = json::parse(eventsOf(2).back()["peers"].get<std::string>());
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0]["hostname"], "b");

    // The answer covers just the ids asked for: "111" is in the fixture's online list, "333" is
    // not and so counts as offline, and "222" appears in neither text.
    call<void>([&](auto r) { core->queryOnlines(std::move(r), {"111", "333"}); }, 3);
    auto onlines = eventsOf(3).back();
    EXPECT_EQ(onlines["name"], "callback_query_onlines");
    EXPECT_EQ(onlines["onlines"], "111");
    EXPECT_EQ(onlines["offlines"], "333");
}

TEST_F(PlatformOpsTest, PluginStateIsKeptAndChecksBoxesComeBackAsOptions) {
    withFixture(R"({"plugins":[{"source":{"name":"s"},"meta":{"id":"p1","name":"P","version":"1"},
        "installed_version":"1","ui":[{"location":"host|main|settings|plugin","ui":[{"t":"Checkbox","c":{"key":"k"}}]},
                                     {"location":"client|remote|toolbar|display","ui":[]}]}]})");
    EXPECT_TRUE(core->pluginFeatureIsEnabled().value());
    call<void>([&](auto r) { core->pluginListReload(std::move(r)); }, 0);
    auto list = json::parse(eventsOf(0).back()["plugin_list"].get<std::string>());
    ASSERT_EQ(list.size(), 1u);
    // The list event leaves the "ui" member out; views travel separately, in plugin_reload events.
    EXPECT_FALSE(list[0].contains("ui"));

    call<void>([&](auto r) { core->pluginSyncUi(std::move(r), "main"); }, 0);
    EXPECT_EQ(eventNamesOf(0), std::vector<std::string>{"plugin_manager"});  // disabled: no views
    ASSERT_TRUE(core->pluginEnable("p1", true).ok());
    EXPECT_FALSE(core->pluginEnable("unknown", true).ok());
    EXPECT_TRUE(core->pluginIsEnabled("p1").value());
    // The same request as before, now with the plugin enabled, yields a view. A "main" window ends
    // with the settings location, not with the toolbar one.
    call<void>([&](auto r) { core->pluginSyncUi(std::move(r), "main"); }, 0);
    auto view = eventsOf(0).back();
    EXPECT_EQ(view["name"], "plugin_reload");
    EXPECT_EQ(view["location"], "host|main|settings|plugin");

    std::string message =
        R"({"id":"p1","name":"P","location":"client|remote|toolbar|display","key":"k","value":"1","action":""})";
    // A message with a peer id stores the option for that peer's session only: the session lookup
    // finds "1" while the shared lookup stays empty.
    call<void>([&](auto r) { core->pluginEvent(std::move(r), "p1", "555", {message.begin(), message.end()}); }, 2);
    EXPECT_EQ(core->pluginGetSessionOption("p1", "555", "k").value(), "1");
    EXPECT_EQ(core->pluginGetSharedOption("p1", "k").value(), std::nullopt);
    EXPECT_EQ(eventsOf(2).back(), json({{"name", "plugin_option"},
                                        {"location", "client|remote|toolbar|display"},
                                        {"id", "p1"},
                                        {"peer", "555"},
                                        {"key", "k"},
                                        {"value", "1"}}));
    // Text from the user interface is UTF-8; bytes that are not are refused, not truncated.
    std::string wide = R"({"id":"p1","location":"l","key":"é€","value":"0","action":""})";
    // An empty peer id stores a shared option instead. The key mixes a two-byte and a three-byte
    // UTF-8 character, so a conversion that cuts or widens bytes would lose it.
    ASSERT_EQ(call<void>([&](auto r) { core->pluginEvent(std::move(r), "p1", "", {wide.begin(), wide.end()}); })[0], 0);
    EXPECT_EQ(core->pluginGetSharedOption("p1", "é€").value(), "0");
    // 0xE9 is "é" in Latin-1. In UTF-8 it opens a three-byte sequence, and the quote after it is
    // no continuation byte, so the text is malformed.
    std::vector<uint8_t> latin1 = {'{', '"', 'k', 'e', 'y', '"', ':', '"', 0xE9, '"', '}'};
    EXPECT_EQ(call<void>([&](auto r) { core->pluginEvent(std::move(r), "p1", "", latin1); })[1], "BAD_ARGUMENT");

    call<void>([&](auto r) { core->pluginInstall(std::move(r), "p1", true); }, 0);
    EXPECT_EQ(eventsOf(0).back()["plugin_install"], "finished");
}

TEST_F(PlatformOpsTest, EveryTextTheCoreAnswersForTheUserHasReadableEnglish) {
    // These keys are looked up in the built-in table directly, so a missing entry shows even where
    // a translation would fall back to the key itself.
    for (const char* key :
         {"not supported on this platform", "Failed to set the PIN", "Failed to change the ID",
          "Service is not running", "Invalid server address", "input_source_1_tip", "input_source_2_tip"}) {
        EXPECT_TRUE(state::Translations::builtIn().hasKey(key, "en")) << key;
    }
    auto sources = json::parse(core->mainSupportedInputSource().value());
    // An entry of the list is a pair of name and translation key, so index 1 is what gets
    // translated.
    EXPECT_EQ(core->translate(sources[0][1], "en").value(), "Input source 1");
    EXPECT_EQ(core->translate(sources[1][1], "en").value(), "Input source 2");
}

TEST_F(PlatformOpsTest, TheUserInterfacesInputSourceHoldsUntilAnotherIsSet) {
    EXPECT_EQ(json::parse(core->mainSupportedInputSource().value()),
              json::parse(R"([["Input source 1","input_source_1_tip"],["Input source 2","input_source_2_tip"]])"));
    // The second source is the one in force before anything is set.
    EXPECT_EQ(core->mainGetInputSource().value(), "Input source 2");
    EXPECT_TRUE(core->mainInitInputSource().ok());
    const SessionId any{};
    EXPECT_EQ(call<void>([&](auto r) { core->mainSetInputSource(std::move(r), any, "Input source 1"); })[0], 0);
    EXPECT_EQ(core->mainGetInputSource().value(), "Input source 1");
    // One that is not offered changes nothing.
    EXPECT_EQ(call<void>([&](auto r) { core->mainSetInputSource(std::move(r), any, "Input source 3"); })[1],
              "BAD_ARGUMENT");
    EXPECT_EQ(core->mainGetInputSource().value(), "Input source 1");
    // Setting the second source again shows that the refused value did not block later changes.
    EXPECT_EQ(call<void>([&](auto r) { core->mainSetInputSource(std::move(r), any, "Input source 2"); })[0], 0);
    EXPECT_EQ(core->mainGetInputSource().value(), "Input source 2");
}

TEST_F(PlatformOpsTest, ThePrintersAreTheFixturesAsAJsonList) {
    withFixture(R"({"printers": ["Office", "Label \"L2\""]})");
    // The quotation marks in the second name must survive being written as JSON and parsed again.
    EXPECT_EQ(json::parse(core->mainGetPrinterNames().value()), json({"Office", "Label \"L2\""}));
    withFixture(R"({"printers": []})");
    // An empty printer list gives an empty text, the same answer as with no fixture, and not "[]".
    EXPECT_EQ(core->mainGetPrinterNames().value(), "");
    for (const char* wrong : {R"({"printers": "Office"})", R"({"printers": [1]})"})
        EXPECT_FALSE(state::parseFixture(wrong).ok()) << wrong;
}

}  // namespace
}  // namespace quillmar::core::testing
