// The peer's description and displays: the records' getters, and the handlers that fill them
// from "peer_info", "sync_peer_info", "sync_platform_additions", "switch_display" and
// "follow_current_display"; the quality monitor's figures.

#include "ui/models/peer_info.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <string>

#include "tests/ui/models/support/peer_events.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/quality_monitor_model.h"

namespace {

using namespace quillmar;
using model::Display;
using model::FfiModel;
using model::PeerInfo;
using quillmar::testing::kTwoDisplays;
using quillmar::testing::peerInfo;
using quillmar::testing::SessionTest;

// Drives the session models with JSON events and reads the outcome in three places: the model
// objects under ffi, the bridge calls recorded by script, and the window requests recorded by
// window. The first tests need no session and work on bare Display and PeerInfo values. The
// session tests call start() before sending events, and set the answers of script and window
// before the event that reads them. Many handlers work on the displays stored by an earlier peer
// info event, so that event usually goes first. Text holding no JSON object becomes an empty
// object in the helper below.
QJsonObject json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// The object is raw JSON text, so a case can tell the number 1 from the text "1": only the number
// sets cursorEmbedded in evtToDisplay.
struct DisplayCase {
    std::string label;
    std::string object;
    Display expected;
};

class DisplayObject : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayObject, ReadsItsValues) {
    // The scale arrives as a percentage and is stored as a factor: 150 becomes 1.5 and 200 becomes
    // 2.0, while 80 would be below one and is raised to 1.0.
    const Display d = FfiModel::evtToDisplay(json(GetParam().object));
    const Display& e = GetParam().expected;
    EXPECT_EQ(d, e);
    // The scale and the original size are compared one by one as well, so the test doesn't depend
    // on which members the equality operator covers.
    EXPECT_EQ(d.scale, e.scale);
    EXPECT_EQ(d.originalWidth, e.originalWidth);
    EXPECT_EQ(d.originalHeight, e.originalHeight);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DisplayObject, ::testing::Values(
    DisplayCase{"defaults", "{}", Display{}},
    DisplayCase{"scale 150", R"({"scale":150})", Display{.scale = 1.5}},
    DisplayCase{"scale 80 counts as 1", R"({"scale":80})", Display{.scale = 1.0}},
    DisplayCase{"every value", R"({"x":-1920.5,"y":10,"width":1920,"height":1080,"cursor_embedded":1,"original_width":3840,"original_height":2160,"scale":200})",
                Display{.x = -1920.5, .y = 10, .width = 1920, .height = 1080, .cursorEmbedded = true,
                        .originalWidth = 3840, .originalHeight = 2160, .scale = 2.0}},
    DisplayCase{"cursor_embedded only for the integer 1", R"({"cursor_embedded":"1"})", Display{}}),
    quillmar::testing::ByLabel());
// clang-format on

TEST(DisplayRecord, OriginalResolutionCountsTheScale) {
    // The original size is multiplied by the scale before it is compared: 1440 x 2.0 is 2880 and
    // 900 x 2.0 is 1800, which match the current size. With scale 1.0 the same numbers no longer
    // match.
    Display d{.width = 2880, .height = 1800, .originalWidth = 1440, .originalHeight = 900, .scale = 2.0};
    EXPECT_TRUE(d.isOriginalResolution());
    d.scale = 1.0;
    EXPECT_FALSE(d.isOriginalResolution());
}

TEST(PeerInfoRecord, DisplayGettersByCurrentDisplay) {
    PeerInfo pi;
    pi.setDisplays({Display{.width = 100}, Display{.width = 200}});
    // Index 5 is past the two displays. tryGetDisplay then falls back to display 0, while
    // tryGetDisplayIfNotAllDisplay gives nothing, so callers must be ready for an empty result
    // from the second.
    pi.currentDisplay = 5;
    EXPECT_EQ(pi.tryGetDisplay()->width, 100);
    EXPECT_FALSE(pi.tryGetDisplayIfNotAllDisplay());
    pi.setDisplays({Display{}, Display{}, Display{}});
    // The value -1 stands for all displays together and is not an invalid index.
    pi.currentDisplay = -1;
    EXPECT_EQ(pi.getCurDisplays().size(), 3);
    // With three displays the last index is 2. An index one past the end yields an empty list
    // here, without the fallback to display 0 that tryGetDisplay has.
    pi.currentDisplay = 3;
    EXPECT_TRUE(pi.getCurDisplays().isEmpty());
    EXPECT_EQ(pi.displaysCount.value(), 3);
}

TEST(PeerInfoRecord, ScaleOfADisplayIsAtLeastOne) {
    PeerInfo pi;
    pi.setDisplays({Display{.scale = 0.5}, Display{.scale = 2.0}});
    // A stored factor of 0.5 is raised to 1.0 on reading, and an index without a display also
    // gives 1.0, so a caller can divide by the result.
    EXPECT_EQ(pi.scaleOfDisplay(0), 1.0);
    EXPECT_EQ(pi.scaleOfDisplay(1), 2.0);
    EXPECT_EQ(pi.scaleOfDisplay(7), 1.0);
}

TEST(PeerInfoRecord, PlatformAdditions) {
    PeerInfo pi;
    pi.platform = "Linux";
    pi.platformAdditions =
        json(R"({"is_installed":false,"idd_impl":"quillmar_idd","quillmar_virtual_displays":[2,3]})");
    // The additions say is_installed is false, but that counts for a Windows peer only; the same
    // record reports true while the platform is Linux.
    EXPECT_TRUE(pi.isInstalled());
    pi.platform = "Windows";
    EXPECT_FALSE(pi.isInstalled());
    EXPECT_TRUE(pi.isQuillmarIdd());
    EXPECT_FALSE(pi.isCountedIdd());
    EXPECT_EQ(pi.QuillmarVirtualDisplays(), (QList<int>{2, 3}));
    // The additions hold no count of this kind, and a missing count reads as zero.
    EXPECT_EQ(pi.countedVirtualDisplayCount(), 0);
    EXPECT_EQ((model::Resolution{1920, 1080}).toString(), "Resolution(1920,1080)");
}

class PeerInfoTest : public SessionTest {};

TEST_F(PeerInfoTest, PeerInfoFillsTheRecordAndReportsTheViewSize) {
    start();
    // The event carries its values as text, even the display index and the flag, and the handler
    // converts them: "1" becomes the index 1 and "true" sets sasEnabled.
    event(peerInfo(kTwoDisplays, "1", R"("sas_enabled":"true","platform":"Windows")"));
    const PeerInfo& pi = *ffi->ffiModel->pi;
    EXPECT_EQ(pi.platform, "Windows");
    EXPECT_TRUE(pi.sasEnabled);
    EXPECT_EQ(pi.currentDisplay, 1);
    EXPECT_EQ(pi.primaryDisplay, 1);
    EXPECT_TRUE(pi.features.privacyMode);
    EXPECT_TRUE(pi.isSet.value());
    EXPECT_FALSE(ffi->elevationModel->canElevate);  // Windows with SAS enabled
    // The current display is also published in a shared state looked up by instance and peer ID,
    // which has to agree with the record.
    EXPECT_EQ(shared_state::CurrentDisplayState::find(*instance, peerId).value(), 1);
    EXPECT_EQ(ffi->ffiModel->rect, QRectF(1920, 0, 2880, 1800));
    // With one display in view, one size is reported: session ID, display index, width and height
    // of display 1.
    const auto sizes = script.callsOf("session_set_size");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].args, (std::vector<std::string>{sid(), "1", "2880", "1800"}));
    EXPECT_EQ(script.count("main_load_recent_peers"), 1);
    EXPECT_FALSE(ffi->ffiModel->cachedPeerData.peerInfo.contains("resolutions"));
}

TEST_F(PeerInfoTest, WithSeveralSessionsOfTheKindTheWindowKeepsItsDisplay) {
    // With two sessions counted, the display named by the peer is stored as the primary one, but
    // this window stays on display 0.
    script.sessionsCount = 2;
    start();
    event(peerInfo(kTwoDisplays, "1"));
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 0);
    EXPECT_EQ(ffi->ffiModel->pi->primaryDisplay, 1);
}

TEST_F(PeerInfoTest, TwoDisplaysSideBySideMakeTheirRectangles) {
    start();
    event(peerInfo(kTwoDisplays, "-1"));
    // The displays stand side by side in peer pixels: the second begins at x 1920 and is 2880
    // wide, so the right edge is 4800. The height is that of the taller one, 1800.
    EXPECT_EQ(ffi->ffiModel->displaysRect(), QRectF(QPointF(0, 0), QPointF(4800, 1800)));
    // Here the sizes are divided by the scale but the origins are not. The second display has
    // scale 2.0 and shrinks to 1440 x 900, so the right edge is 1920 + 1440 = 3360 and the first
    // display's 1080 is now the greater height.
    EXPECT_EQ(ffi->ffiModel->globalDisplaysRect(), QRectF(QPointF(0, 0), QPointF(3360, 1080)));
    // All displays in view: each is reported with its own size.
    const auto sizes = script.callsOf("session_set_size");
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1].args, (std::vector<std::string>{sid(), "1", "2880", "1800"}));
}

TEST_F(PeerInfoTest, PeerInfoWithDisplaysResetsTheWaitingFlags) {
    start();
    // All three members get values other than the expected ones, so that the checks below can't
    // pass on leftovers. The reconnect counter goes back to 1, not to 0.
    ffi->ffiModel->reconnects = 16;
    ffi->ffiModel->waitForFirstImage.set(false);
    ffi->ffiModel->rendererSwitched = true;
    event(peerInfo(kTwoDisplays));
    EXPECT_EQ(ffi->ffiModel->reconnects, 1);
    EXPECT_TRUE(ffi->ffiModel->waitForFirstImage.value());
    EXPECT_FALSE(ffi->ffiModel->rendererSwitched);
}

TEST_F(PeerInfoTest, TouchModeFromAnAndroidPeerOrTheOption) {
    start();
    event(peerInfo(kTwoDisplays));
    EXPECT_FALSE(ffi->ffiModel->touchMode);
    // The option is read while peer info is handled, so the same event sent again now turns touch
    // mode on.
    script.options["touch-mode"] = "Y";
    event(peerInfo(kTwoDisplays));
    EXPECT_TRUE(ffi->ffiModel->touchMode);
}

TEST_F(PeerInfoTest, ResolutionsAreKeptWhenBothSidesArePositiveAndSortedLargestFirst) {
    start();
    // The entry with width 0 is dropped. Sorting goes by width first and then by height, which
    // puts 1920 x 1200 before 1920 x 1080.
    ffi->ffiModel->handleResolutions(
        R"([{"width":1920,"height":1080},{"width":1920,"height":1200},{"width":0,"height":600},{"width":2560,"height":1440}])");
    EXPECT_EQ(ffi->ffiModel->pi->resolutions, (QList<model::Resolution>{{2560, 1440}, {1920, 1200}, {1920, 1080}}));
    // The list may also come inside an object under "resolutions". It replaces the earlier list
    // instead of adding to it, and the entry with the fractional width 1.5 is dropped.
    ffi->ffiModel->handleResolutions(R"({"resolutions":[{"width":800,"height":600},{"width":1.5,"height":2}]})");
    EXPECT_EQ(ffi->ffiModel->pi->resolutions, (QList<model::Resolution>{{800, 600}}));
    // Text that can't be parsed is logged and leaves the last good list in place.
    ffi->ffiModel->handleResolutions("not json");
    EXPECT_EQ(ffi->ffiModel->pi->resolutions, (QList<model::Resolution>{{800, 600}}));
    EXPECT_TRUE(loggedPart("Failed to parse resolutions:"));
}

TEST_F(PeerInfoTest, AnUnpluggedDisplayFallsBackToThePrimaryDisplay) {
    start();
    event(peerInfo(R"([{"width":800},{"width":800},{"width":800}])", "2"));
    // The displays travel as JSON text inside the JSON event, hence the escaped quotes. Two
    // displays remain, with indexes 0 and 1, so the current index 2 has lost its display.
    event(R"({"name":"sync_peer_info","displays":"[{\"width\":800},{\"width\":640}]"})");
    const auto* box = window.last("msgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->args,
              (QStringList{"custom-nook-nocancel-hasclose-info", "Prompt", "display_is_plugged_out_msg", ""}));
    // The primary display (2) is gone too: display 0.
    EXPECT_EQ(script.callsOf("session_switch_display").back().args[2], "[0]");
    // The cached peer info takes over the new displays text as well, so it agrees with the live
    // record.
    EXPECT_EQ(ffi->ffiModel->cachedPeerData.peerInfo.value("displays").toString(), R"([{"width":800},{"width":640}])");
}

TEST_F(PeerInfoTest, AnUnpluggedDisplayUsesThePrimaryDisplayWhenItIsStillThere) {
    script.sessionsCount = 2;  // keeps currentDisplay at 0 while the primary display is 1
    start();
    event(peerInfo(R"([{"width":800},{"width":800},{"width":800}])", "1"));
    // The current display is moved by hand to the one about to vanish. Index 1, the primary
    // display, is still among the two that remain, so the switch goes there and not to 0.
    ffi->ffiModel->pi->currentDisplay = 2;
    event(R"({"name":"sync_peer_info","displays":"[{\"width\":800},{\"width\":640}]"})");
    EXPECT_EQ(script.callsOf("session_switch_display").back().args[2], "[1]");
}

TEST_F(PeerInfoTest, NoDisplaysLeft) {
    start();
    event(peerInfo(kTwoDisplays));
    // An empty array is accepted as an answer. No display is left to fall back to, so the box is
    // an error and not the unplugged notice.
    event(R"({"name":"sync_peer_info","displays":"[]"})");
    const auto* box = window.last("msgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->args, (QStringList{"nocancel-error", "Prompt", "No Displays", ""}));
}

TEST_F(PeerInfoTest, ASwitchOfAnotherDisplayIsIgnoredWithTwoSessionsOfTheKind) {
    script.sessionsCount = 2;
    start();
    event(peerInfo(kTwoDisplays, "0"));
    event(R"({"name":"switch_display","display":"1","x":"0","y":"0","width":"640","height":"480","resolutions":"[]"})");
    // The event announced a width of 640 for display 1. The old 2880 shows that it was dropped
    // before the display record was touched, not just before the current index changed.
    EXPECT_EQ(ffi->ffiModel->pi->displays.value()[1].width, 2880);
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 0);
}

TEST_F(PeerInfoTest, ASwitchReplacesTheDisplayAndFollowsIt) {
    start();
    event(peerInfo(kTwoDisplays, "0"));
    event(R"({"name":"switch_display","display":"1","x":"1920","y":"0","width":"1280","height":"720",)"
          R"("cursor_embedded":"1","original_width":"x","resolutions":"[{\"width\":1280,\"height\":720}]"})");
    const Display d = ffi->ffiModel->pi->displays.value()[1];
    EXPECT_EQ(d.width, 1280);
    // In this event the text "1" does count as set, unlike in evtToDisplay, which wants the
    // number.
    EXPECT_TRUE(d.cursorEmbedded);
    // A text that is no number reads as -1 and doesn't stop the rest of the switch.
    EXPECT_EQ(d.originalWidth, -1);
    EXPECT_EQ(d.scale, 2.0);  // kept from the display it replaces
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 1);
    // The shared state and the view rectangle move together with the record; updating one without
    // the others would leave the window showing the wrong area.
    EXPECT_EQ(shared_state::CurrentDisplayState::find(*instance, peerId).value(), 1);
    EXPECT_EQ(ffi->ffiModel->rect, QRectF(1920, 0, 1280, 720));
    EXPECT_EQ(ffi->ffiModel->pi->resolutions, (QList<model::Resolution>{{1280, 720}}));
}

TEST_F(PeerInfoTest, FollowingTheCurrentDisplayDoesNothingWhileAllAreShown) {
    start();
    event(peerInfo(kTwoDisplays, "-1"));
    // The index names a real display, but following it would narrow a view of all displays to one,
    // so neither the record nor the core is told to switch.
    event(R"({"name":"follow_current_display","display_idx":"1"})");
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, -1);
    EXPECT_EQ(script.count("session_switch_display"), 0);
}

TEST_F(PeerInfoTest, EmptyPlatformAdditionsRemoveOnlyTheVirtualDisplays) {
    start();
    ffi->ffiModel->pi->platformAdditions =
        json(R"({"quillmar_virtual_displays":[1],"counted_virtual_displays":2,"headless":true})");
    // An empty text clears the two virtual display members and leaves others such as headless
    // alone.
    event(R"({"name":"sync_platform_additions","platform_additions":""})");
    EXPECT_EQ(ffi->ffiModel->pi->platformAdditions, json(R"({"headless":true})"));
    // A text with members is merged into what is there: the count is added and headless survives.
    event(R"({"name":"sync_platform_additions","platform_additions":"{\"counted_virtual_displays\":3}"})");
    EXPECT_EQ(ffi->ffiModel->pi->platformAdditions, json(R"({"headless":true,"counted_virtual_displays":3})"));
    // The cached copy holds the merged result as compact text. Qt keeps object members sorted by
    // key, so the count stands before headless whatever the order of insertion.
    EXPECT_EQ(ffi->ffiModel->cachedPeerData.peerInfo.value("platform_additions").toString(),
              R"({"counted_virtual_displays":3,"headless":true})");
}

TEST_F(PeerInfoTest, TheKeyboardModeStaysWhenThePeerSupportsIt) {
    start();
    event(peerInfo(kTwoDisplays));
    EXPECT_EQ(script.count("session_set_keyboard_mode"), 0);
    script.keyboardMode = "legacy";
    // Modes are matched by their whole name, so legacy2 doesn't stand in for legacy. The current
    // mode is therefore unsupported and is replaced by translate, the first one listed.
    script.supportedKeyboardModes = {"translate", "legacy2"};
    event(peerInfo(kTwoDisplays));
    EXPECT_EQ(script.callsOf("session_set_keyboard_mode").at(0).args[1], "translate");
}

TEST_F(PeerInfoTest, AllMyDisplaysSpreadThePeersDisplaysOverTheLocalScreens) {
    // Spreading needs the setting, a multi-session UI and more than one local screen, so all of
    // them are in place before the event arrives.
    script.useAllMyDisplays = "Y";
    script.multiUiSession = true;
    window.screens = {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)};
    start();
    event(peerInfo(kTwoDisplays, "1"));
    // The peer names display 1 as current, yet this window takes display 0 and moves to the first
    // screen. Display 1 is then opened separately for the same peer on the second screen, so that
    // display index and screen index run in step.
    EXPECT_EQ(script.callsOf("session_switch_display").at(0).args[2], "[0]");
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 0);
    const auto* moved = window.last("moveToScreenAndSetFullscreen");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->screen, QRectF(0, 0, 1920, 1080));
    const auto* opened = window.last("openMonitorInNewTabOrWindow");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->display, 1);
    EXPECT_EQ(opened->args, QStringList{"123"});
    EXPECT_EQ(opened->screen, QRectF(1920, 0, 1280, 1024));
}

TEST_F(PeerInfoTest, AllMyDisplaysNeedTheSettingAndSeveralScreens) {
    script.multiUiSession = true;
    window.screens = {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)};
    start();
    event(peerInfo(kTwoDisplays, "1"));
    // The setting is still off here. The second half turns it on but leaves one screen; calls are
    // counted from the start, so the zero at the end covers both events.
    EXPECT_EQ(script.count("session_switch_display"), 0);
    script.useAllMyDisplays = "Y";
    window.screens = {QRectF(0, 0, 1920, 1080)};
    event(peerInfo(kTwoDisplays, "1"));
    EXPECT_EQ(script.count("session_switch_display"), 0);
}

TEST_F(PeerInfoTest, StartingARecordingAsksForFullPicturesFirst) {
    start();
    event(peerInfo(R"([{},{},{}])", "-1"));
    quillmar::testing::runTask(ffi->recordingModel->toggle());
    settle();
    std::vector<std::string> order;
    for (const auto& call : script.calls)
        if (call.op == "session_refresh" || call.op == "session_record_screen") order.push_back(call.op + call.args[1]);
    EXPECT_EQ(order, (std::vector<std::string>{"session_refresh0", "session_refresh1", "session_refresh2",
                                               "session_record_screentrue"}));
    EXPECT_FALSE(ffi->recordingModel->start);  // the core reports the state
    // The second toggle reads the state set by this report. Without it, start would still be false
    // and toggling would ask for another recording instead of a stop.
    event(R"({"name":"record_status","start":"true"})");
    quillmar::testing::runTask(ffi->recordingModel->toggle());
    settle();
    EXPECT_EQ(script.callsOf("session_record_screen").back().args[1], "false");
    // Still the three refreshes from the start: stopping asks for no full pictures.
    EXPECT_EQ(script.count("session_refresh"), 3);
}

TEST_F(PeerInfoTest, TheQualityMonitorFollowsItsToggle) {
    start();
    // Notifications are compared with a count taken here, because opening the session may already
    // have caused some. A check that finds the toggle unchanged adds none, and a changed one adds
    // exactly one.
    const int before = ffi->qualityMonitorModel->notifications();
    quillmar::testing::runTask(ffi->qualityMonitorModel->checkShowQualityMonitor(ffi->sessionId));
    EXPECT_FALSE(ffi->qualityMonitorModel->show);
    EXPECT_EQ(ffi->qualityMonitorModel->notifications(), before);
    script.toggles["show-quality-monitor"] = true;
    quillmar::testing::runTask(ffi->qualityMonitorModel->checkShowQualityMonitor(ffi->sessionId));
    EXPECT_TRUE(ffi->qualityMonitorModel->show);
    EXPECT_EQ(ffi->qualityMonitorModel->notifications(), before + 1);
}

TEST_F(PeerInfoTest, QualityFiguresOfAllDisplays) {
    start();
    event(peerInfo(R"([{},{},{}])", "-1"));
    // The frame rates are keyed by display index. Display 1 has no entry and gets 0, so its place
    // is kept and the text reads 30 0 25.
    event(R"({"name":"update_quality_status","speed":"1kb/s","fps":"{\"0\":30,\"2\":25}","delay":"20"})");
    EXPECT_EQ(ffi->qualityMonitorModel->data.fps, "30 0 25");
    // An empty text leaves the earlier speed standing, while the delay in the same event is still
    // taken.
    event(R"({"name":"update_quality_status","speed":"","delay":"30"})");
    EXPECT_EQ(ffi->qualityMonitorModel->data.speed, "1kb/s");
    EXPECT_EQ(ffi->qualityMonitorModel->data.delay, "30");
}

TEST_F(PeerInfoTest, AMalformedQualityFigureStopsTheRest) {
    start();
    event(peerInfo(kTwoDisplays, "1"));
    const int before = ffi->qualityMonitorModel->notifications();
    // The delay is a number where a text is expected. Speed and frame rate were already stored by
    // then and stay, the chroma is no longer reached, and listeners are not notified. With display
    // 1 alone in view, the frame rate is just its own figure, 60.
    event(R"({"name":"update_quality_status","speed":"2kb/s","fps":"{\"1\":60}","delay":7,"chroma":"444"})");
    EXPECT_EQ(ffi->qualityMonitorModel->data.speed, "2kb/s");
    EXPECT_EQ(ffi->qualityMonitorModel->data.fps, "60");
    EXPECT_FALSE(ffi->qualityMonitorModel->data.chroma);
    EXPECT_EQ(ffi->qualityMonitorModel->notifications(), before);
}

}  // namespace
