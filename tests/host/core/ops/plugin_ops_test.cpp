// The simulated plugins of the core: installs with lasting state, the reactions of a plugin to
// the events of its controls, where their answers go, and the plugins' native-UI requests with
// the handles the user interface answers through.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/task_loop.h"
#include "host/core/runtime/trace.h"
#include "tests/host/core/ops/core_test_support.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Two plugins: "p1" installs, "bad" fails with its fixture's error; "p1" answers its "about"
// button with a message box and keeps its "k" check box as an option.
constexpr const char* kPlugins = R"({"plugins":[
    {"source":{"name":"s"},"meta":{"id":"p1","name":"Grüße","version":"1.2","author":"a"},"installed_version":"",
     "reactions":{"about":{"msgbox":{"type":"info","title":"About","text":"Hello from P1","link":"","hasRetry":false}},
                  "k":{"toggle":true}}},
    {"source":{"name":"s"},"meta":{"id":"bad","name":"Bad","version":"2.0","author":"a"},"installed_version":"1.0",
     "install_error":"the package is damaged"}]})";

// Drives the simulated plugins through the core's public calls and reads the results from the
// events posted to the windows. withFixture remakes the core over the test's lasting files and a
// hand-driven clock, so calling it a second time acts as a restart. The helpers then send installs
// and control messages, and turn the posted events into version maps and report lists. Later
// fixtures build on this one: the option routes add parameters, and the native-UI tests add a
// trace file from which the plugins' callbacks are read back.
class PluginOpsTest : public CoreOpsTest {
  protected:
    // The core goes before the clock it runs on.
    ~PluginOpsTest() override { core.reset(); }

    // The home directory is kept between calls, so whatever the earlier core saved is found by the
    // next one, while the fixture's own values start afresh.
    void withFixture(const std::string& text) {
        auto fixture = state::parseFixture(text);
        ASSERT_TRUE(fixture.ok()) << fixture.error().text;
        auto setup = setupWith(service);
        setup.fixture = std::move(fixture.value());
        // The core holds a pointer to this clock, so its time moves only when a test advances it.
        setup.peerClock = &clock;
        remake(std::move(setup));
        // Events of the previous core are dropped before the new streams open, so counts and
        // indexes taken later refer to the new core alone.
        clearPosted();
        openStreams();
    }
    // The installed versions of the plugin list that window 0 is sent, by id.
    std::map<std::string, std::string> listedVersions() {
        // The reload is asked for on each use, so the map shows the state at this moment and not
        // that of an earlier event. It also adds an event to window 0, which matters to a test
        // that counts them.
        call<void>([&](auto r) { core->pluginListReload(std::move(r)); }, 0);
        std::map<std::string, std::string> versions;
        for (const auto& plugin : json::parse(eventsOf(0).back()["plugin_list"].get<std::string>()))
            versions[plugin["meta"]["id"]] = plugin["installed_version"];
        return versions;
    }
    // The "plugin_manager" reports of window 0 since `from` as [kind, text] pairs.
    std::vector<std::pair<std::string, std::string>> reportsSince(size_t from) {
        // Callers note the number of events before an action and pass it as `from`. Events that
        // carry neither kind are skipped, and the order of posting is kept.
        std::vector<std::pair<std::string, std::string>> reports;
        auto events = eventsOf(0);
        for (size_t i = from; i < events.size(); ++i)
            for (const char* kind : {"plugin_install", "plugin_uninstall"})
                if (events[i].contains(kind)) reports.emplace_back(kind, events[i][kind]);
        return reports;
    }
    // True installs and false uninstalls; both are asked from window 0, where the reports are then
    // read.
    void install(const std::string& id, bool b) {
        call<void>([&](auto r) { core->pluginInstall(std::move(r), id, b); }, 0);
    }
    // The message goes over as raw bytes, as the user interface sends it. The returned reply has 0
    // at index 0 when the core accepted the message.
    json event(const std::string& id, const std::string& peer, const std::string& message, int64_t window) {
        return call<void>(
            [&](auto r) {
                core->pluginEvent(std::move(r), id, peer, {message.begin(), message.end()});
            },
            window);
    }

    // As a member of the derived class this is destroyed before the base's core, which is why the
    // destructor resets the core itself.
    peer::ManualClock clock;
};

TEST_F(PluginOpsTest, AnInstallReportsProgressThenFinishedAndLastsAcrossARestart) {
    withFixture(kPlugins);
    size_t before = eventsOf(0).size();
    install("p1", true);
    auto reports = reportsSince(before);
    // At least one progress report must come before the final one, so a lone "finished" is not
    // enough.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back(), std::make_pair(std::string("plugin_install"), std::string("finished")));
    // The last report is left out of the loop; writing i + 1 < size also avoids the wrap-around
    // that size - 1 would have on an empty list.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].first, "plugin_install");
        EXPECT_NE(reports[i].second, "finished");
        EXPECT_NE(reports[i].second, "");  // a progress text is never read as a success
    }
    EXPECT_EQ(eventsOf(0).back()["id"], "p1");
    EXPECT_EQ(listedVersions()["p1"], "1.2");

    // The fixture still says that "p1" is not installed, so getting "1.2" back shows that the
    // saved state outranks the fixture's installed_version.
    withFixture(kPlugins);
    EXPECT_EQ(listedVersions()["p1"], "1.2");
    // Another process of the core over the same files sees it too.
    vorn_common::config::Store other;
    home.share_with(other);
    auto fixture = state::parseFixture(kPlugins);
    ASSERT_TRUE(fixture.ok());
    CoreSetup setup = setupWith(service);
    setup.fixture = std::move(fixture.value());
    QuillmarCore third(other, std::move(setup));
    // The third core is not the one the helpers use, so its stream and its reply are set up by
    // hand on ports of window 7.
    third.startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", portOf(7, 1)), "main");
    int64_t port = portOf(7, 2);
    third.pluginListReload(Reply<void>("plugin_list_reload", port));
    // The events are read only after the reply has arrived; before that the list may not have been
    // posted.
    waitForReply(port);
    std::vector<json> events;
    for (const auto& message : postedOn(portOf(7, 1))) events.push_back(json::parse(message[1].get<std::string>()));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(json::parse(events.back()["plugin_list"].get<std::string>())[0]["installed_version"], "1.2");
}

TEST_F(PluginOpsTest, AnUninstallReportsAnEmptyTextAndLastsAcrossARestart) {
    withFixture(kPlugins);
    size_t before = eventsOf(0).size();
    install("bad", false);
    // Success of an uninstall is an empty text and exactly one report, unlike an install, which
    // reports progress and ends in "finished".
    EXPECT_EQ(reportsSince(before), (std::vector<std::pair<std::string, std::string>>{{"plugin_uninstall", ""}}));
    EXPECT_EQ(listedVersions()["bad"], "");
    withFixture(kPlugins);
    EXPECT_EQ(listedVersions()["bad"], "");
    EXPECT_EQ(listedVersions()["p1"], "");  // the other plugin keeps the fixture's version
}

TEST_F(PluginOpsTest, AFailingInstallEndsInItsErrorAndChangesNothing) {
    withFixture(kPlugins);
    size_t before = eventsOf(0).size();
    install("bad", true);
    auto reports = reportsSince(before);
    ASSERT_FALSE(reports.empty());
    // The error text of the fixture closes the sequence, in the place where "finished" would
    // stand.
    EXPECT_EQ(reports.back().second, "the package is damaged");
    for (const auto& [kind, text] : reports) EXPECT_NE(text, "finished");
    // The plugin is offered as 2.0 with 1.0 installed; a failed install must keep 1.0 now and, as
    // the next lines check, after a restart.
    EXPECT_EQ(listedVersions()["bad"], "1.0");
    withFixture(kPlugins);
    EXPECT_EQ(listedVersions()["bad"], "1.0");
}

TEST_F(PluginOpsTest, AnUnknownPluginIsAnsweredWithAnErrorText) {
    withFixture(kPlugins);
    for (bool b : {true, false}) {
        // Counted anew in each round, so the second round does not see the report of the first.
        size_t before = eventsOf(0).size();
        install("nobody", b);
        auto reports = reportsSince(before);
        ASSERT_EQ(reports.size(), 1u) << b;
        EXPECT_EQ(reports[0].first, b ? "plugin_install" : "plugin_uninstall");
        EXPECT_NE(reports[0].second.find("nobody"), std::string::npos) << reports[0].second;
        EXPECT_EQ(eventsOf(0).back()["id"], "nobody");
    }
    // Comparing the whole map also shows that the unknown id was not added to the list.
    EXPECT_EQ(listedVersions(), (std::map<std::string, std::string>{{"p1", ""}, {"bad", "1.0"}}));
}

TEST_F(PluginOpsTest, TheFixturesSimulationMembersAreChecked) {
    // The refused texts cover an install_error that is no string or is empty, reactions and
    // options of the wrong shape, a toggle that is not true, a message box that is no object, and
    // native-UI steps with a negative or missing delay, an unknown action or a title that is no
    // string.
    for (const char* wrong :
         {R"({"plugins":[{"meta":{"id":"x"},"install_error":1}]})",
          R"({"plugins":[{"meta":{"id":"x"},"install_error":""}]})",
          R"({"plugins":[{"meta":{"id":"x"},"reactions":[]}]})", R"({"plugins":[{"meta":{"id":"x"},"options":["k"]}]})",
          R"({"plugins":[{"meta":{"id":"x"},"options":{"k":1}}]})",
          R"({"plugins":[{"meta":{"id":"x"},"reactions":{"k":{"toggle":false}}}]})",
          R"({"plugins":[{"meta":{"id":"x"},"reactions":{"k":{"msgbox":"hi"}}}]})",
          R"({"native_ui":[{"after_ms":-1,"action":"select_peers"}]})",
          R"({"native_ui":[{"after_ms":5,"action":"open_door"}]})", R"({"native_ui":[{"action":"select_peers"}]})",
          R"({"native_ui":[{"after_ms":5,"action":"register_ui_entry","title":3}]})"})
        EXPECT_FALSE(state::parseFixture(wrong).ok()) << wrong;
    // Entries the plugin manager refuses are its to judge: they stay in the list as given.
    EXPECT_TRUE(state::parseFixture(R"({"plugins":[{"source":{"name":"s"}}, 7]})").ok());
}

// "v" has a check box in the settings and one in the toolbar, and a default for the first.
constexpr const char* kViewPlugin = R"({"plugins":[
    {"source":{"name":"s"},"meta":{"id":"v","name":"V","version":"1.0","author":"a"},"installed_version":"1.0",
     "options":{"k":"1"},
     "ui":[{"location":"host|main|settings|plugin","ui":[{"t":"Checkbox","c":{"key":"k","text":"K"}}]},
           {"location":"client|remote|toolbar|display","ui":[{"t":"Checkbox","c":{"key":"t","text":"T"}}]}]}]})";

TEST_F(PluginOpsTest, EnablingAPluginSendsItsViewsToTheWindowsThatShowThem) {
    withFixture(kViewPlugin);
    // The request tells the core which kind of window is asking. The plugin is still disabled, so
    // this only registers the windows that later receive its views.
    for (auto [window, kind] : {std::pair<int64_t, const char*>{0, "main"}, {2, "remote"}})
        call<void>([&](auto r) { core->pluginSyncUi(std::move(r), kind); }, window);
    // Cleared here so that the counts below hold only what enabling the plugin posts.
    clearPosted();
    ASSERT_TRUE(core->pluginEnable("v", true).ok());
    struct Shown {
        int64_t window;
        const char* location;
    };
    for (Shown shown : {Shown{0, "host|main|settings|plugin"}, Shown{2, "client|remote|toolbar|display"}}) {
        auto events = eventsOf(shown.window);
        // Exactly one event for each window: the main window must not get the toolbar view, nor
        // the remote window the settings view.
        ASSERT_EQ(events.size(), 1u) << "window " << shown.window;
        EXPECT_EQ(events[0]["name"], "plugin_reload");
        EXPECT_EQ(events[0]["id"], "v");
        EXPECT_EQ(events[0]["location"], shown.location);
    }
    clearPosted();
    ASSERT_TRUE(core->pluginEnable("v", false).ok());
    EXPECT_TRUE(eventsOf(0).empty());
    EXPECT_TRUE(eventsOf(2).empty());
}

TEST_F(PluginOpsTest, AnOptionNotSetYetIsThePluginsDefault) {
    withFixture(kViewPlugin);
    // The default "1" from the fixture's options answers both the shared and the session lookup as
    // long as nothing has been stored.
    EXPECT_EQ(core->pluginGetSharedOption("v", "k").value(), "1");
    EXPECT_EQ(core->pluginGetSessionOption("v", "555", "k").value(), "1");
    // A control alone gives no value: "t" has a check box but no default, so the answer is empty
    // and not "0".
    EXPECT_EQ(core->pluginGetSharedOption("v", "t").value(), std::nullopt);
    std::string message = R"({"id":"v","name":"V","location":"host|main|settings|plugin","key":"k","value":"0"})";
    // The empty peer id makes this a shared option, and the stored "0" then hides the default "1".
    // The message has no "action" member and is accepted all the same.
    ASSERT_EQ(event("v", "", message, 0)[0], 0);
    EXPECT_EQ(core->pluginGetSharedOption("v", "k").value(), "0");
}

// The windows: 0 the main window (shows the settings' location), 2 and 3 remote windows (show the
// toolbar's location); each asked for its views at its start.
struct OptionRoute {
    // Used both as the suffix of the generated test name and as the printed form, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    const char* location;
    // The window that sends the control's message. It is in the expected set of each row, even
    // when it does not show the location.
    int64_t caller;
    // The windows expected to receive the plugin_option event, out of 0, 2 and 3.
    std::set<int64_t> told;

    // GoogleTest finds this by argument lookup and prints the row's name in failures instead of
    // the raw bytes of the struct.
    friend void PrintTo(const OptionRoute& row, std::ostream* out) { *out << row.name; }
};

class PluginOptionRouteTest : public PluginOpsTest, public ::testing::WithParamInterface<OptionRoute> {};

TEST_P(PluginOptionRouteTest, AnOptionGoesToEveryWindowThatShowsItsLocation) {
    // "p1" has no views in this fixture, so the routing under test depends on the location's text
    // and the kind of window, not on what the plugin declares.
    withFixture(kPlugins);
    for (auto [window, kind] : {std::pair<int64_t, const char*>{0, "main"}, {2, "remote"}, {3, "remote"}})
        call<void>([&](auto r) { core->pluginSyncUi(std::move(r), kind); }, window);
    const auto& row = GetParam();
    std::string message = R"({"id":"p1","name":"Grüße","location":")" + std::string(row.location) +
                          R"(","key":"k","value":"1","action":""})";
    ASSERT_EQ(event("p1", "555", message, row.caller)[0], 0);
    for (int64_t window : {0, 2, 3}) {
        auto names = eventNamesOf(window);
        bool told = std::find(names.begin(), names.end(), "plugin_option") != names.end();
        // For example, "host|main|elsewhere" sent from window 3 reaches 0, because it is a
        // main-window place, and 3, because it asked; window 2 hears nothing. For "nowhere" only
        // the caller is left.
        EXPECT_EQ(told, row.told.contains(window)) << "window " << window;
        if (told) {
            EXPECT_EQ(eventsOf(window).back()["location"], row.location);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Locations, PluginOptionRouteTest, ::testing::Values(
    OptionRoute{"Toolbar",        "client|remote|toolbar|display", 2, {2, 3}},
    OptionRoute{"Settings",       "host|main|settings|plugin",     0, {0}},
    OptionRoute{"ToolbarFromMain", "client|remote|toolbar|display", 0, {0, 2, 3}},
    OptionRoute{"OtherMainPlace", "host|main|elsewhere",           3, {0, 3}},
    OptionRoute{"Unknown",        "nowhere",                       2, {2}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(PluginOpsTest, AMessageBoxReactionAnswersTheCallerAndKeepsNoOption) {
    withFixture(kPlugins);
    std::string button = R"({"id":"p1","name":"Grüße","location":"host|main|settings|plugin","key":"about",)"
                         R"("value":"","action":""})";
    // The reaction for "about" is a message box, so the core answers with a plugin_event and
    // stores nothing under that key.
    ASSERT_EQ(event("p1", "", button, 0)[0], 0);
    std::vector<json> boxes;
    for (const auto& e : eventsOf(0))
        if (e["name"] == "plugin_event") boxes.push_back(e);
    ASSERT_EQ(boxes.size(), 1u);
    // The content is JSON text in which the fixture's box is wrapped as a "MsgBox" control. The
    // empty default makes a missing member fail at the parse.
    EXPECT_EQ(json::parse(boxes[0].value("content", "")),
              json::parse(R"({"t":"MsgBox","c":{"type":"info","title":"About","text":"Hello from P1","link":"",
                              "hasRetry":false}})"));
    EXPECT_EQ(core->pluginGetSharedOption("p1", "about").value(), std::nullopt);
    for (int64_t window : {2, 3}) EXPECT_TRUE(eventsOf(window).empty()) << window;

    // A check box of the same plugin keeps its state, as the plugin's "toggle" says.
    std::string box = R"({"id":"p1","name":"Grüße","location":"host|main|settings|plugin","key":"k",)"
                      R"("value":"0","action":""})";
    ASSERT_EQ(event("p1", "", box, 0)[0], 0);
    EXPECT_EQ(eventsOf(0).back()["name"], "plugin_option");
    // The sent "0" is kept as it is; the "toggle" reaction stores the box's state and does not
    // invert it.
    EXPECT_EQ(core->pluginGetSharedOption("p1", "k").value(), "0");
}

TEST_F(PluginOpsTest, TheMessageFromTheUserInterfaceIsReadAsUtf8) {
    withFixture(kPlugins);
    // "Grüße" as the user interface sends it: the UTF-8 bytes of the JSON text.
    std::string message = R"({"id":"p1","name":"Grüße","location":"host|main|settings|plugin","key":"Grüße",)"
                          R"("value":"1","action":""})";
    ASSERT_EQ(event("p1", "", message, 0)[0], 0);
    EXPECT_EQ(eventsOf(0).back()["key"], "Grüße");
    // The fixture has no reaction for this key, and its value is kept as an option all the same.
    EXPECT_EQ(core->pluginGetSharedOption("p1", "Grüße").value(), "1");
    // One byte per character (Latin-1) is not UTF-8: refused, nothing kept.
    std::vector<uint8_t> latin1;
    for (unsigned char c : std::string(R"({"id":"p1","location":"l","key":"Gr)")) latin1.push_back(c);
    // These are "ü" and "ß" in Latin-1. 0xFC can start no UTF-8 character, so decoding has to fail
    // at this byte.
    for (unsigned char c : {0xFC, 0xDF}) latin1.push_back(c);
    for (unsigned char c : std::string(R"(e","value":"1","action":""})")) latin1.push_back(c);
    EXPECT_EQ(call<void>([&](auto r) { core->pluginEvent(std::move(r), "p1", "", latin1); })[1], "BAD_ARGUMENT");
}

// Adds a trace file to the plugin tests, because the callbacks run inside the core and only its
// trace shows what they were called with.
class NativeUiTest : public PluginOpsTest {
  protected:
    NativeUiTest() {
        tracePath = home.path() / "trace.jsonl";
        // The variable is set before the reopen, so that the trace goes to this test's own file
        // from then on.
        setenv(trace::kEnvironmentVariable, tracePath.c_str(), 1);
        trace::reopen();
    }
    ~NativeUiTest() override {
        // Unset and reopened in the same order, so that later tests do not go on writing to this
        // test's file.
        unsetenv(trace::kEnvironmentVariable);
        trace::reopen();
    }
    // The "native_ui" events of a window.
    std::vector<json> nativeUiOf(int64_t window) {
        std::vector<json> events;
        for (const auto& e : eventsOf(window))
            if (e["name"] == "native_ui") events.push_back(e);
        return events;
    }
    // Moving the clock only makes steps due; draining lets the core post them before the test
    // looks at the events.
    void advance(milliseconds by) {
        clock.advance(by);
        core->drainNativeUi();
    }
    // What the simulated plugins' callbacks were called with, from the core's trace.
    std::vector<json> callbacks() {
        std::vector<json> calls;
        std::ifstream in(tracePath);
        for (std::string line; std::getline(in, line);) {
            // Parsing without exceptions turns an incomplete or foreign line into a discarded
            // value, which is no object and is skipped.
            auto parsed = json::parse(line, nullptr, false);
            if (parsed.is_object() && parsed["op"] == "native_ui_callback") calls.push_back(parsed["args"]);
        }
        return calls;
    }
    // Returns whether the handle was accepted; a used-up or unknown handle gives false.
    int64_t invoke(int64_t handle, int32_t code, const std::string& text, int64_t userData) {
        return core->nativeUiInvoke(handle, code, text, userData);
    }

    std::filesystem::path tracePath;
};

// The delays count from one common start and not from the step before: the two selections fall due
// together at 250 ms. The last step has no user_data.
constexpr const char* kTimeline = R"({"native_ui":[
    {"after_ms":100,"action":"register_ui_entry","title":"Grüße entry","user_data":7},
    {"after_ms":250,"action":"select_peers","user_data":9},
    {"after_ms":250,"action":"select_peers"}]})";

TEST_F(NativeUiTest, TheTimelinePostsToTheMainWindowWhenItsStepsFallDue) {
    withFixture(kTimeline);
    advance(milliseconds(99));
    EXPECT_TRUE(nativeUiOf(0).empty());
    advance(milliseconds(1));
    auto events = nativeUiOf(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["action"], "register_ui_entry");
    EXPECT_EQ(events[0]["title"], "Grüße entry");
    EXPECT_EQ(events[0]["user_data"], 7);
    EXPECT_TRUE(events[0]["on_tap_cb"].is_number_integer());
    // The total is now 249 ms, one short of the two selections; the next millisecond releases both
    // at once.
    advance(milliseconds(149));
    EXPECT_EQ(nativeUiOf(0).size(), 1u);
    advance(milliseconds(1));
    events = nativeUiOf(0);
    ASSERT_EQ(events.size(), 3u);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(events[i]["action"], "select_peers");
        EXPECT_TRUE(events[i]["cb"].is_number_integer());
    }
    EXPECT_EQ(events[1]["user_data"], 9);
    // A step without user_data is posted with 0, so the member is there in either case.
    EXPECT_EQ(events[2]["user_data"], 0);
    for (int64_t window : {2, 3}) EXPECT_TRUE(nativeUiOf(window).empty()) << window;
}

TEST_F(NativeUiTest, WithoutAMainWindowTheTimelineWaits) {
    // The setup is built by hand because withFixture would open the main window's stream at once,
    // and this test has to delay it.
    auto fixture = state::parseFixture(kTimeline);
    ASSERT_TRUE(fixture.ok());
    auto setup = setupWith(service);
    setup.fixture = std::move(fixture.value());
    setup.peerClock = &clock;
    remake(std::move(setup));
    clearPosted();
    core->startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", portOf(2, 1)), "remote,2");
    // A full second passes with only a remote window open, longer than the whole timeline.
    advance(milliseconds(1000));
    core->startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", portOf(0, 1)), "main");
    // The delays start when the main window opens: nothing is caught up from the second before,
    // and the first step still needs its full 100 ms.
    advance(milliseconds(99));
    EXPECT_TRUE(nativeUiOf(0).empty());
    advance(milliseconds(1));
    EXPECT_EQ(nativeUiOf(0).size(), 1u);
}

TEST_F(NativeUiTest, HandlesAreRandomAndRunTheirCallbacks) {
    withFixture(kTimeline);
    advance(milliseconds(250));
    auto events = nativeUiOf(0);
    ASSERT_EQ(events.size(), 3u);
    int64_t tap = events[0]["on_tap_cb"], first = events[1]["cb"], second = events[2]["cb"];
    // A set drops duplicates, so a size of three proves that the handles differ.
    const std::set<int64_t> handles{tap, first, second};
    EXPECT_EQ(handles.size(), 3u);
    for (int64_t h : handles) {
        EXPECT_GT(h, 0);
        // Not counters: no two handles of one run are neighbours.
        for (int64_t other : handles)
            if (other != h) {
                EXPECT_GT(std::abs(h - other), 1000) << h << " " << other;
            }
    }

    // A tap runs the entry's callback every time; the selection's answers once.
    EXPECT_TRUE(invoke(tap, 0, "", 7));
    EXPECT_TRUE(invoke(tap, 0, "", 7));
    std::string peers = R"({"peers":[{"id":"123","alias":"Grüße"}]})";
    EXPECT_TRUE(invoke(first, 0, peers, 9));
    // The selection's handle is used up by its first answer, so the same call is now refused.
    EXPECT_FALSE(invoke(first, 0, peers, 9));
    EXPECT_TRUE(invoke(second, 0, R"({"peers":[]})", 0));
    // This cannot be a valid handle, since the gaps checked above are larger than 1000. Zero is
    // refused too, in line with handles being positive.
    EXPECT_FALSE(invoke(tap + 1, 0, "", 0));
    EXPECT_FALSE(invoke(0, 0, "", 0));

    auto calls = callbacks();
    // Two taps and one answer for each selection make four; the refused calls must leave no
    // callback in the trace.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], json({{"action", "register_ui_entry"}, {"code", 0}, {"text", ""}, {"user_data", 7}}));
    EXPECT_EQ(calls[1], calls[0]);
    EXPECT_EQ(calls[2], json({{"action", "select_peers"}, {"code", 0}, {"text", peers}, {"user_data", 9}}));
    EXPECT_EQ(calls[3]["text"], R"({"peers":[]})");

    // Another run of the core hands out other handles.
    withFixture(kTimeline);
    advance(milliseconds(250));
    auto again = nativeUiOf(0);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_FALSE(handles.contains(again[0]["on_tap_cb"].get<int64_t>()));
    EXPECT_FALSE(handles.contains(again[1]["cb"].get<int64_t>()));
    // The old core's handles mean nothing to the new one.
    EXPECT_FALSE(invoke(second, 0, "", 0));
    // The tap handle could be run repeatedly in the old core, so its refusal here shows that a
    // handle ends with the core that made it.
    EXPECT_FALSE(invoke(tap, 0, "", 0));
}

}  // namespace
}  // namespace quillmar::core::testing
