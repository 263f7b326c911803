/*
 * Checks how window frames are written, judged, restored and saved, without a real window. A frame
 * travels as JSON text under a key made of a prefix and the window kind, held in the local options
 * or per peer. Restoring reads that text from FakeShellCore and acts through RecordingWindows,
 * whose calls the tests compare in order; session windows get their fullscreen or maximise step
 * later, from ManualTimers. Saving goes the other way, from the windows' answers to the stored
 * text. The last tests cover screen rectangles read from JSON and the frame set before going
 * fullscreen.
 */
#include "ui/common/window_frame.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"
#include "tests/ui/support/run_task.h"

namespace quillmar::common {
namespace {

using testing::FakeShellCore;
using utils::WindowType;
using vorn_common::log::Level;

constexpr const char* kTarget = "ui::window_frame";

// Records what the frame functions do to windows, as "operation(arguments)".
class RecordingWindows : public WindowFrameControl {
  public:
    QList<QRectF> screens;
    // A delayed fullscreen for this id goes to ownFullscreen, for another id to set_fullscreen.
    std::optional<int> ownId;
    bool fullscreen = false;
    bool mainMaximized = false;
    QRectF bounds;
    bool windowMaximized = false;
    // Empty stands for a window that gives no frame, which saving reports as possibly hidden.
    std::optional<QRectF> frame;
    std::optional<QString> remotes;
    // Operations that change a window are written here and queries are not, so an empty list means
    // that no window was touched.
    QStringList calls;

    QList<QRectF> screenVisibleFrames() override { return screens; }
    std::optional<int> ownWindowId() override { return ownId; }
    bool ownFullscreen() override { return fullscreen; }
    void setOwnFullscreen() override { calls << "ownFullscreen"; }
    void mainCentre() override { calls << "mainCentre"; }
    void mainMoveTo(QPointF c) override { calls << QString("mainMoveTo(%1,%2)").arg(c.x()).arg(c.y()); }
    void mainSetSize(QSizeF s) override { calls << QString("mainSetSize(%1,%2)").arg(s.width()).arg(s.height()); }
    void mainMaximize() override { calls << "mainMaximize"; }
    bool mainIsMaximized() override { return mainMaximized; }
    QRectF mainBounds() override { return bounds; }
    void windowCentre(int id) override { calls << QString("centre(%1)").arg(id); }
    void windowSetFrame(int id, QRectF f) override {
        calls << QString("setFrame(%1,%2,%3,%4,%5)").arg(id).arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
    }
    void windowMaximize(int id) override { calls << QString("maximize(%1)").arg(id); }
    void sendSetFullscreen(int id) override { calls << QString("set_fullscreen(%1)").arg(id); }
    // These coroutines await nothing, so their answers are ready at once and a save can finish
    // within the call that starts it.
    QCoro::Task<bool> windowIsMaximized(int) override { co_return windowMaximized; }
    QCoro::Task<std::optional<QRectF>> windowFrame(int) override { co_return frame; }
    QCoro::Task<std::optional<QString>> remoteList(int) override {
        std::optional<QString> copy = remotes;  // GCC 12 moves from a member named in co_return
        co_return copy;
    }
};

// Takes the corner first, while the record lists the size first, so the arguments change places
// here: frameText(10, 20, 800, 600) has width 800 and offsetWidth 10.
QString frameText(double x, double y, double w, double h, bool maximized = false, bool fullscreen = false) {
    return LastWindowPosition{w, h, x, y, maximized, fullscreen}.toJsonText();
}

// The text is compared literally, so key order counts and an unset flag is written as null and not
// left out. Whole numbers must keep their .0, because loading refuses integers.
TEST(LastWindowPosition, WritesTheSixKeysInOrderWithFractions) {
    EXPECT_EQ((LastWindowPosition{1280.0, 720.5, 10.0, 20.0, true, std::nullopt}.toJsonText()),
              QStringLiteral(R"({"width":1280.0,"height":720.5,"offsetWidth":10.0,"offsetHeight":20.0,)"
                             R"("isMaximized":true,"isFullscreen":null})"));
    const auto back = LastWindowPosition::loadFromString(frameText(1, 2, 3, 4, false, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (LastWindowPosition{3.0, 4.0, 1.0, 2.0, false, true}));
}

struct LoadCase {
    const char* text;
    bool loads;
};

class LoadFromStringTest : public ::testing::TestWithParam<LoadCase> {};

// Missing keys and nulls are fine, so even an empty object loads, but one value of the wrong type
// loses the whole record. Numbers must be written as floats: 1280.0 and 1e3 pass, 1280 does not.
TEST_P(LoadFromStringTest, AcceptsOnlyFloatsBooleansAndNull) {
    quillmar::testing::LogCapture capture;
    const QString text = QString::fromUtf8(GetParam().text);
    const auto loaded = LastWindowPosition::loadFromString(text);
    EXPECT_EQ(loaded.has_value(), GetParam().loads);
    const auto lines = capture.lines(kTarget, Level::Debug);
    // An empty text fails to load as well but logs nothing, so having nothing saved is not
    // reported as a broken record.
    if (GetParam().loads || text.isEmpty()) {
        EXPECT_TRUE(lines.empty());
    } else {
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check. The reason that follows the quoted text is left open.
        EXPECT_EQ(lines[0].rfind("Failed to load LastWindowPosition \"" + text.toStdString() + "\" ", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LoadFromStringTest,
                         ::testing::Values(LoadCase{"", false}, LoadCase{R"({"width":1280.0})", true},
                                           LoadCase{R"({"width":null,"isMaximized":null})", true}, LoadCase{"{}", true},
                                           LoadCase{R"({"width":1e3})", true},
                                           // The integer 1280 rejects the whole record.
                                           LoadCase{R"({"width":1280,"height":720.0})", false},
                                           LoadCase{R"({"isMaximized":"true"})", false},
                                           LoadCase{R"({"isFullscreen":1})", false},
                                           LoadCase{R"({"offsetWidth":"10.0"})", false}, LoadCase{"[1.0]", false},
                                           LoadCase{"not json", false}));

struct SizeCase {
    std::optional<double> width, height;
    double expectedWidth, expectedHeight;
};

class AdjustSizeTest : public ::testing::TestWithParam<SizeCase> {};

// A side outside its range falls back to its default, 1280 wide or 720 high, while the other side
// is kept. A width of 1.0 and a height of 6480.0 still pass; 0.5 and 6480.5 do not.
TEST_P(AdjustSizeTest, JudgesEachSideOnItsOwn) {
    const QSizeF size = adjustRestoreWindowSize(GetParam().width, GetParam().height);
    EXPECT_DOUBLE_EQ(size.width(), GetParam().expectedWidth);
    EXPECT_DOUBLE_EQ(size.height(), GetParam().expectedHeight);
}

INSTANTIATE_TEST_SUITE_P(Sides, AdjustSizeTest,
                         ::testing::Values(SizeCase{0.5, 500.0, 1280, 500}, SizeCase{7000.0, 500.0, 1280, 500},
                                           SizeCase{1.0, 6480.0, 1, 6480}, SizeCase{800.0, 6480.5, 800, 720},
                                           SizeCase{std::nullopt, std::nullopt, 1280, 720},
                                           SizeCase{800.0, 0.0, 800, 720}));

struct OffsetCase {
    double left, top, width;
    bool accepted;
};

class AdjustOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(AdjustOffsetTest, KeepsOnlyCornersThatStayVisible) {
    // Two screens side by side; their visible frames leave the menu bar out at the top.
    const QList<QRectF> screens{QRectF(0, 25, 1920, 1055), QRectF(1920, 25, 1280, 999)};
    const auto corner = adjustRestoreWindowOffset(GetParam().left, GetParam().top, GetParam().width, screens);
    EXPECT_EQ(corner.has_value(), GetParam().accepted);
    if (corner) {
        EXPECT_EQ(*corner, QPointF(GetParam().left, GetParam().top));
    }
}

// Fewer than ten visible pixels are refused. The right edge lies at 1920 + 1280 = 3200, so 3190
// passes and 3195 fails. The first screen ends at 25 + 1055 = 1080, so a top of 1071 leaves nine
// and fails. A left of -790 with width 800 ends at 10 and passes.
INSTANTIATE_TEST_SUITE_P(Corners, AdjustOffsetTest,
                         ::testing::Values(OffsetCase{100, 100, 800, true},
                                           // Five pixels left of the rightmost edge: not enough shows.
                                           OffsetCase{3195, 100, 800, false}, OffsetCase{3190, 100, 800, true},
                                           // Above every screen's visible top.
                                           OffsetCase{100, 24, 800, false}, OffsetCase{100, 25, 800, true},
                                           OffsetCase{100, 1071, 800, false},
                                           // Hanging off the left edge by all but ten pixels.
                                           OffsetCase{-790, 100, 800, true}, OffsetCase{-791, 100, 800, false}));

// Without screens the limits are fixed: 3830 still passes and 3831 does not. One missing edge is
// enough to refuse, even when the other is fine.
TEST(AdjustOffset, UsesWideBoundsWithoutScreensAndNeedsBothEdges) {
    EXPECT_TRUE(adjustRestoreWindowOffset(3830.0, 3830.0, 100, {}).has_value());
    EXPECT_FALSE(adjustRestoreWindowOffset(3831.0, 0.0, 100, {}).has_value());
    EXPECT_FALSE(adjustRestoreWindowOffset(std::nullopt, 10.0, 100, {}).has_value());
}

TEST(WindowFramePrefix, NamesTheDirectionOfTheBuild) {
    EXPECT_EQ(windowFramePrefix(false, false), QStringLiteral("wm_"));
    EXPECT_EQ(windowFramePrefix(true, false), QStringLiteral("wm_incoming_"));
    EXPECT_EQ(windowFramePrefix(false, true), QStringLiteral("wm_outgoing_"));
    // With both flags set, incoming wins.
    EXPECT_EQ(windowFramePrefix(true, true), QStringLiteral("wm_incoming_"));
}

class RestoreTest : public ::testing::Test {
  protected:
    testing::ManualTimers timers;
    FakeShellCore core;
    // Shared because delayed steps can come due after the restore call has returned; one test
    // drops this owner to see what they do then.
    std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();

    bool restore(RestoreTarget target) { return restoreWindowPosition(core, windows, target, timers); }
};

// A valid frame is stored, so only the variable can explain that no window is touched and nothing
// is logged.
TEST_F(RestoreTest, TheEnvironmentVariableSwitchesRestoringOff) {
    quillmar::testing::LogCapture capture;
    core.env.insert("DISABLE_QUILLMAR_RESTORE_WINDOW_POSITION", "1");
    core.localUiOptions.insert("wm_Main", frameText(10, 20, 800, 600));
    EXPECT_FALSE(restore({WindowType::Main, {}, {}, {}}));
    EXPECT_TRUE(windows->calls.isEmpty());
    EXPECT_TRUE(capture.lines(kTarget).empty());
}

TEST_F(RestoreTest, MainWindowGetsItsSizeThenItsCorner) {
    quillmar::testing::LogCapture capture;
    core.localUiOptions.insert("wm_Main", frameText(10, 20, 800, 600));
    EXPECT_TRUE(restore({WindowType::Main, {}, {}, {}}));
    EXPECT_EQ(windows->calls, QStringList({"mainSetSize(800,600)", "mainMoveTo(10,20)"}));
    EXPECT_EQ(capture.lines(kTarget, Level::Debug),
              std::vector<std::string>{
                  "restore lpos: 800.0/600.0, offset:10.0/20.0, isMaximized: false, isFullscreen: false"});
}

// The corner is applied before maximising, and the stored 800 by 600 is not applied at all.
TEST_F(RestoreTest, MaximisedMainWindowIsPlacedWithoutItsSize) {
    core.localUiOptions.insert("wm_Main", frameText(10, 20, 800, 600, true));
    EXPECT_TRUE(restore({WindowType::Main, {}, {}, {}}));
    EXPECT_EQ(windows->calls, QStringList({"mainMoveTo(10,20)", "mainMaximize"}));
}

// The first record is maximised and the second is not, yet both lead to a move alone: the flag is
// ignored and the window's size is left as it is.
TEST_F(RestoreTest, SingleDirectionBuildsNeverMaximiseAndIncomingOnlyKeepsItsSize) {
    core.incomingOnly = true;
    core.localUiOptions.insert("wm_incoming_Main", frameText(10, 20, 800, 600, true));
    EXPECT_TRUE(restore({WindowType::Main, {}, {}, {}}));
    core.localUiOptions.insert("wm_incoming_Main", frameText(10, 20, 800, 600));
    EXPECT_TRUE(restore({WindowType::Main, {}, {}, {}}));
    EXPECT_EQ(windows->calls, QStringList({"mainMoveTo(10,20)", "mainMoveTo(10,20)"}));
}

TEST_F(RestoreTest, AnOffScreenCornerIsCentred) {
    windows->screens = {QRectF(0, 0, 1920, 1080)};
    // Only 1920 - 1915 = 5 pixels would show, so the corner is refused, while the size is still
    // applied.
    core.localUiOptions.insert("wm_Main", frameText(1915, 20, 800, 600));
    EXPECT_TRUE(restore({WindowType::Main, {}, {}, {}}));
    EXPECT_EQ(windows->calls, QStringList({"mainSetSize(800,600)", "mainCentre"}));
}

// Two failed restores give three lines: the missing record logs one, and the integer width logs
// its load failure and then the same closing line.
TEST_F(RestoreTest, NothingSavedOrAnUnreadableFrameLeavesTheWindow) {
    quillmar::testing::LogCapture capture;
    EXPECT_FALSE(restore({WindowType::Main, {}, {}, {}}));
    core.localUiOptions.insert("wm_Main", R"({"width":1280})");
    EXPECT_FALSE(restore({WindowType::Main, {}, {}, {}}));
    EXPECT_TRUE(windows->calls.isEmpty());
    const auto lines = capture.lines(kTarget, Level::Debug);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "no window position saved, ignoring position restoration");
    EXPECT_EQ(lines[2], "no window position saved, ignoring position restoration");
}

TEST_F(RestoreTest, ASessionWindowWithoutIdIsRefused) {
    quillmar::testing::LogCapture capture;
    core.localUiOptions.insert("wm_FileTransfer", frameText(10, 20, 800, 600));
    EXPECT_FALSE(restore({WindowType::FileTransfer, {}, {}, {}}));
    EXPECT_TRUE(windows->calls.isEmpty());
    EXPECT_EQ(capture.lines(kTarget, Level::Debug),
              std::vector<std::string>{"Error: windowId cannot be null when saving positions for sub window"});
}

struct CascadeCase {
    int windowId;
    std::optional<int> display;
    bool peerFrame;
    double x, y;
};

// Adds parameters through WithParamInterface, because TestWithParam would bring in a second Test
// base beside the one from RestoreTest.
class CascadeTest : public RestoreTest, public ::testing::WithParamInterface<CascadeCase> {};

// Window 3 moves the shared frame by 90 each way, from 100 to 190, and display 1 adds 30 more,
// giving 220; display 0 adds nothing. A peer's own frame takes precedence and skips the window
// step, so it stays at 200, or goes to 230 with display 1.
TEST_P(CascadeTest, SharedFramesCascadeByWindowAndEveryFrameByDisplay) {
    core.localUiOptions.insert("wm_RemoteDesktop", frameText(100, 100, 800, 600));
    if (GetParam().peerFrame) {
        core.peerUiOptions.insert({"123", "wm_RemoteDesktop"}, frameText(200, 200, 800, 600));
    }
    // False comes back although the frame is set, unlike for the main window, so the calls list is
    // what proves the restore.
    EXPECT_FALSE(restore({WindowType::RemoteDesktop, GetParam().windowId, QStringLiteral("123"), GetParam().display}));
    EXPECT_EQ(windows->calls,
              QStringList{
                  QString("setFrame(%1,%2,%3,800,600)").arg(GetParam().windowId).arg(GetParam().x).arg(GetParam().y)});
}

INSTANTIATE_TEST_SUITE_P(Windows, CascadeTest,
                         ::testing::Values(CascadeCase{3, std::nullopt, false, 190, 190},
                                           CascadeCase{3, 1, false, 220, 220}, CascadeCase{3, 0, false, 190, 190},
                                           CascadeCase{3, std::nullopt, true, 200, 200},
                                           CascadeCase{3, 1, true, 230, 230}));

// The id, peer and display that would shift a remote desktop window leave this one at the stored
// 100, 100, and the peer's record at 200 is not used.
TEST_F(RestoreTest, FileTransferWindowsIgnorePeersAndDoNotCascade) {
    core.localUiOptions.insert("wm_FileTransfer", frameText(100, 100, 800, 600));
    core.peerUiOptions.insert({"123", "wm_FileTransfer"}, frameText(200, 200, 800, 600));
    restore({WindowType::FileTransfer, 3, QStringLiteral("123"), 1});
    EXPECT_EQ(windows->calls, QStringList{"setFrame(3,100,100,800,600)"});
}

// Window 2 is the own one and goes fullscreen directly, while window 4 is sent a message. Both
// wait until the manual clock reaches 300, which the steps of 299 and 1 pin down, and no setFrame
// happens at any point.
TEST_F(RestoreTest, AFullscreenSessionWindowIsNotFramedAndGoesFullscreenLater) {
    core.localUiOptions.insert("wm_ViewCamera", frameText(100, 100, 800, 600, false, true));
    windows->ownId = 2;
    restore({WindowType::ViewCamera, 2, {}, {}});
    restore({WindowType::ViewCamera, 4, {}, {}});
    timers.advance(299);
    EXPECT_TRUE(windows->calls.isEmpty());
    timers.advance(1);
    EXPECT_EQ(windows->calls, QStringList({"ownFullscreen", "set_fullscreen(4)"}));
}

// Here the frame goes out at once, and only the maximise waits for the timer.
TEST_F(RestoreTest, AMaximisedSessionWindowIsFramedThenMaximisedLater) {
    core.localUiOptions.insert("wm_PortForward", frameText(100, 100, 800, 600, true));
    restore({WindowType::PortForward, 5, {}, {}});
    EXPECT_EQ(windows->calls, QStringList{"setFrame(5,100,100,800,600)"});
    timers.advance(300);
    EXPECT_EQ(windows->calls, QStringList({"setFrame(5,100,100,800,600)", "maximize(5)"}));
}

TEST_F(RestoreTest, DelayedStepsAreDroppedWhenTheWindowsAreGone) {
    core.localUiOptions.insert("wm_PortForward", frameText(100, 100, 800, 600, true));
    restore({WindowType::PortForward, 5, {}, {}});
    // Watches the windows without owning them, so that the reset below drops the fixture's share.
    // If anything still held a share once the delay is over, this would not expire.
    std::weak_ptr<RecordingWindows> weak = windows;
    windows.reset();
    timers.advance(300);
    EXPECT_TRUE(weak.expired());
}

class SaveTest : public RestoreTest {
  protected:
    // Tells whether the coroutine ran to its end, not whether anything was stored: the tests that
    // expect no write also expect true here.
    bool save(WindowType type, std::optional<int> id) {
        return testing::start(saveWindowPosition(core, windows, type, id))->done;
    }
};

TEST_F(SaveTest, MainWindowStoresItsBounds) {
    quillmar::testing::LogCapture capture;
    windows->bounds = QRectF(10, 20, 800, 600);
    ASSERT_TRUE(save(WindowType::Main, {}));
    EXPECT_EQ(core.localUiOptions.value("wm_Main"), frameText(10, 20, 800, 600));
    EXPECT_EQ(capture.lines(kTarget, Level::Debug),
              std::vector<std::string>{
                  "Saving frame: null: 800.0/600.0, offset:10.0/20.0, isMaximized:false, isFullscreen:false"});
}

// The bounds reported while maximised are not stored; the earlier frame is written again with only
// its flag changed to true, so the normal size is not lost.
TEST_F(SaveTest, AMaximisedMainWindowKeepsTheEarlierFrame) {
    core.localUiOptions.insert("wm_Main", frameText(10, 20, 800, 600));
    windows->mainMaximized = true;
    windows->bounds = QRectF(0, 0, 1920, 1080);
    ASSERT_TRUE(save(WindowType::Main, {}));
    EXPECT_EQ(core.localUiOptions.value("wm_Main"), frameText(10, 20, 800, 600, true));
}

// The maximised state is disregarded here, so the bounds are stored as they are and the flag stays
// false.
TEST_F(SaveTest, IncomingOnlyBuildsSaveUnderTheirPrefixAndNeverMaximised) {
    core.incomingOnly = true;
    windows->mainMaximized = true;
    windows->bounds = QRectF(1, 2, 282, 338);
    ASSERT_TRUE(save(WindowType::Main, {}));
    EXPECT_EQ(core.localUiOptions.value("wm_incoming_Main"), frameText(1, 2, 282, 338));
}

// With no earlier frame to carry over there is nothing to set the flag on, so the core gets no
// write at all.
TEST_F(SaveTest, AMaximisedKindWithoutAnEarlierFrameStoresNothing) {
    windows->windowMaximized = true;
    ASSERT_TRUE(save(WindowType::RemoteDesktop, 1));
    EXPECT_TRUE(core.calls.isEmpty());
}

// The windows give no frame here, which is logged and skips the write. The second save has no id
// at all and writes nothing either.
TEST_F(SaveTest, AHiddenSessionWindowIsNotSaved) {
    quillmar::testing::LogCapture capture;
    ASSERT_TRUE(save(WindowType::FileTransfer, 2));
    EXPECT_TRUE(core.calls.isEmpty());
    EXPECT_EQ(capture.lines(kTarget, Level::Debug),
              std::vector<std::string>{"Failed to get frame of window 2, it may be hidden"});
    ASSERT_TRUE(save(WindowType::FileTransfer, {}));
    EXPECT_TRUE(core.calls.isEmpty());
}

// The kind's shared record is written once and first, then one record for each id in the
// comma-joined list, all with the same text.
TEST_F(SaveTest, RemoteWindowsStoreTheKindOnceAndEveryPeer) {
    windows->frame = QRectF(10, 20, 800, 600);
    windows->remotes = QStringLiteral("A,B");
    ASSERT_TRUE(save(WindowType::RemoteDesktop, 1));
    const QString frame = frameText(10, 20, 800, 600);
    EXPECT_EQ(core.calls, QStringList({"set_local_ui_option(wm_RemoteDesktop, " + frame + ")",
                                       "main_set_peer_ui_option_sync(A, wm_RemoteDesktop, " + frame + ")",
                                       "main_set_peer_ui_option_sync(B, wm_RemoteDesktop, " + frame + ")"}));
}

// Peer A's record lacks height and offsetHeight, so these come from the kind's frame: 500 and 5
// are its own, 600 and 20 are filled in. Peer B has no record and gets the kind's frame whole. The
// windows report no live frame, as a maximised save works from the stored records.
TEST_F(SaveTest, AMaximisedRemoteWindowKeepsEachPeersOwnFrame) {
    core.localUiOptions.insert("wm_RemoteDesktop", frameText(10, 20, 800, 600));
    core.peerUiOptions.insert({"A", "wm_RemoteDesktop"}, R"({"width":500.0,"offsetWidth":5.0})");
    windows->windowMaximized = true;
    windows->remotes = QStringLiteral("A,B");
    ASSERT_TRUE(save(WindowType::RemoteDesktop, 1));
    EXPECT_EQ(core.peerUiOptions.value({"A", "wm_RemoteDesktop"}), frameText(5, 20, 500, 600, true));
    EXPECT_EQ(core.peerUiOptions.value({"B", "wm_RemoteDesktop"}), frameText(10, 20, 800, 600, true));
    EXPECT_EQ(core.localUiOptions.value("wm_RemoteDesktop"), frameText(10, 20, 800, 600, true));
}

// Builds a rectangle from its four sides. The four-number form of QRectF takes a width and height
// instead, so the two must not be mixed up.
QRectF edges(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// Width and height are added to the corner, so x 1920 with w 1280 ends at 3200. An empty text
// gives no screens.
TEST(ScreenRects, TheCoresDisplaysBecomeEdges) {
    EXPECT_EQ(screenRectsFromDisplays(R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":0,"w":1280,"h":1024}])"),
              (QList<QRectF>{edges(0, 0, 1920, 1080), edges(1920, 0, 3200, 1024)}));
    EXPECT_TRUE(screenRectsFromDisplays(QString()).isEmpty());
}

// Reading stops at the second record, whose x is a text. The first rectangle is kept, and the
// third record, faulty as well, is not reached: one line for this list and one for the broken text
// make two.
TEST(ScreenRects, AFaultKeepsTheScreensReadBeforeIt) {
    testing::LogCapture log;
    EXPECT_EQ(screenRectsFromDisplays(R"([{"x":0,"y":0,"w":10,"h":10},{"x":"1","y":0,"w":10,"h":10},{"x":5}])"),
              QList<QRectF>{edges(0, 0, 10, 10)});
    EXPECT_TRUE(screenRectsFromDisplays("not json").isEmpty());
    const auto lines = log.lines(kTarget, Level::Debug);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Failed to parse displays: ")) << lines[0];
}

// The frame is read and visibleFrame is not, so the first screen starts at 0 and not at 25. The
// last entry has no frame, which logs one failure and leaves the two read before it.
TEST(ScreenRects, TheMainWindowsScreenListGivesEachFrame) {
    testing::LogCapture log;
    const QString list = R"([{"frame":{"l":0,"t":0,"r":1440,"b":900},"visibleFrame":{"l":0,"t":25,"r":1440,"b":900},)"
                         R"("scaleFactor":2.0},{"frame":{"l":1440,"t":0,"r":3360,"b":1080}},{"visibleFrame":{}}])";
    EXPECT_EQ(screenRectsFromScreenList(list), (QList<QRectF>{edges(0, 0, 1440, 900), edges(1440, 0, 3360, 1080)}));
    const auto lines = log.lines(kTarget, Level::Debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Failed to parse screenList: ")) << lines[0];
}

// An absent key is a normal case and gives nullopt, whereas a present one of the wrong shape
// throws: a plain text, a missing b or a b given as text.
TEST(ScreenRects, TheScreenRectParameterIsOptionalButMustBeFourNumbers) {
    EXPECT_EQ(parseParamScreenRect(QJsonObject{{"id", "1"}}), std::nullopt);
    const QJsonObject rect{{"l", 1920.0}, {"t", 0}, {"r", 3200.5}, {"b", 1024}};
    EXPECT_EQ(parseParamScreenRect(QJsonObject{{"screen_rect", rect}}), edges(1920, 0, 3200.5, 1024));
    EXPECT_EQ(screenRectJson(edges(1920, 0, 3200.5, 1024)), rect);
    EXPECT_THROW(parseParamScreenRect(QJsonObject{{"screen_rect", "0,0,1,1"}}), std::invalid_argument);
    EXPECT_THROW(parseParamScreenRect(QJsonObject{{"screen_rect", QJsonObject{{"l", 0}, {"t", 0}, {"r", 1}}}}),
                 std::invalid_argument);
    EXPECT_THROW(
        parseParamScreenRect(QJsonObject{{"screen_rect", QJsonObject{{"l", 0}, {"t", 0}, {"r", 1}, {"b", "1"}}}}),
        std::invalid_argument);
}

struct FullscreenFrameCase {
    const char* label;
    QRectF current;
    bool fullscreen;
    // Empty means that no frame has to be set first.
    std::optional<QRectF> frame;
};

// clang-format off
const FullscreenFrameCase kFullscreenFrames[] = {
    {.label = "not fullscreen", .current = QRectF(1950, 30, 1280, 720), .fullscreen = false, .frame = QRectF(1950, 30, 600, 400)},
    {.label = "fullscreen on that screen already", .current = QRectF(1920, 0, 1280, 1024), .fullscreen = true, .frame = std::nullopt},
    {.label = "fullscreen at exactly the frame", .current = QRectF(1950, 30, 600, 400), .fullscreen = true, .frame = std::nullopt},
    {.label = "fullscreen but right of the corner", .current = QRectF(1951, 0, 1280, 1024), .fullscreen = true, .frame = QRectF(1950, 30, 600, 400)},
    {.label = "fullscreen but too narrow", .current = QRectF(1920, 0, 599, 1024), .fullscreen = true, .frame = QRectF(1950, 30, 600, 400)},
    {.label = "fullscreen but too low", .current = QRectF(1920, 0, 1280, 399), .fullscreen = true, .frame = QRectF(1950, 30, 600, 400)},
};
// clang-format on

class FrameBeforeFullscreen : public ::testing::TestWithParam<FullscreenFrameCase> {};

// The screen's corner is 1920, 0 and the frame lies 30 in from it, at 1950, 30, sized 600 by 400.
// It is left out for a window that is fullscreen already, starts no further right than 1950 and is
// at least that wide and high; a left of 1951, a width of 599 or a height of 399 each bring it
// back.
TEST_P(FrameBeforeFullscreen, IsInsideTheScreen) {
    EXPECT_EQ(frameBeforeFullscreen(edges(1920, 0, 3200, 1024), GetParam().current, GetParam().fullscreen),
              GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameBeforeFullscreen, ::testing::ValuesIn(kFullscreenFrames), [](const auto& info) {
    std::string name = info.param.label;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
}  // namespace quillmar::common
