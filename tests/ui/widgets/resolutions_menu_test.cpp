// The "Resolution" submenu and "Adjust Window": which entries show for a display, what a choice
// sends, the custom size fields, and where an adjusted window goes.

#include "ui/desktop/widgets/toolbar_menus/resolutions_menu.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/widgets/toolbar_menus/screen_adjustor.h"
#include "ui/models/state_model.h"

namespace quillmar::testing {
namespace {

using remote_toolbar::ResolutionsMenu;
using remote_toolbar::ScreenAdjustor;

// One row of the entry table: what `use()` installs for the peer, the display and the local
// machine, and the entries that must come out. The defaults describe a plain 1920x1080 display
// whose peer grants the keyboard, so a row names only what differs. Leaving `entries` unset means
// `items()` must return nothing at all, which is a different expectation from an empty list.
struct ResolutionCase {
    const char* name{};
    model::Display display{.width = 1920, .height = 1080};
    QRectF rect{0, 0, 1920, 1080};
    QList<model::Resolution> resolutions{};
    // Also the key under which the remembered choice is stored. The row with -1 expects no menu.
    int currentDisplay = 0;
    // JSON text with the local size in `w` and `h`. Rows that put a word in `w` expect no fit
    // entry, and no failure either.
    std::string mainDisplay{};
    // Under Wayland the local size is that of the screen the window is on, when one is reported.
    bool wayland = false;
    // Used as both the whole and the visible frame of a single host screen. When unset, `use()`
    // leaves the host's screen list alone.
    std::optional<QRectF> screen{};
    std::optional<QString> remembered{};
    bool keyboard = true;
    // Each entry's label with its marks ("(o) " checked radio, "( ) " radio), or none shown.
    std::optional<QStringList> entries{};
};

// Flattens the menu's item model into labels in display order, without building widgets. The
// original and fit entries are plain actions and get no mark. The divider is reported from its own
// flag, so a divider with nothing above it still shows up in the result, which one row relies on.
QStringList labelsOf(const ResolutionsMenu::Items& items) {
    QStringList out;
    // Each radio entry carries its own `selectedValue`, so the mark is worked out per entry. If
    // two entries both matched, both would read "(o) ".
    const auto radio = [](const toolbar::TRadioMenu<QString>& r) {
        return (r.value == r.selectedValue ? QStringLiteral("(o) ") : QStringLiteral("( ) ")) + r.child;
    };
    if (items.original) out << items.original->child;
    if (items.fitLocal) out << items.fitLocal->child;
    if (items.custom) out << radio(*items.custom);
    if (items.divider) out << QStringLiteral("---");
    for (const auto& r : items.supported) out << radio(r);
    return out;
}

class Resolutions : public ToolbarWidgetTest {
  public:
    // Puts a case into the session, then builds the menu from it. `describe()` has to come first
    // because it starts the session when needed; the display, resolutions and rectangle are then
    // laid over what it set. The menu objects are made last, once everything they could read is in
    // place.
    void use(const ResolutionCase& c) {
        describe(Peer{.permissions = {{"keyboard", c.keyboard}}, .currentDisplay = c.currentDisplay});
        ffi->ffiModel->pi->setDisplays({c.display});
        ffi->ffiModel->pi->resolutions = c.resolutions;
        // The checked entry follows this rectangle rather than the display's own size: with a
        // 1920x1080 display and a 1280x720 rectangle the rows expect "(o) 1280x720". The display's
        // scale divides it, so 2560x1440 at scale 2 also checks 1280x720.
        ffi->ffiModel->rect = c.rect;
        script.mainDisplay = c.mainDisplay;
        script.wayland = c.wayland;
        // Lies wholly inside the 1920x1080 screen of the Wayland row, so that screen is the one
        // the window is on.
        host.frames[instance->windowId()] = QRectF(100, 100, 800, 600);
        if (c.screen) host.screens = {host_api::ScreenInfo{.frame = *c.screen, .visibleFrame = *c.screen}};
        if (c.remembered)
            common::ShellWindow::of(*instance).stateGlobal().setLastResolutionGroupValue(peerId, c.currentDisplay,
                                                                                         c.remembered);
        // The menu's constructor takes the adjustor, so the adjustor is made first. Its callback
        // does nothing because no test of this fixture needs to hear from it.
        adjustor = std::make_unique<ScreenAdjustor>(ffi, [] {});
        menu = std::make_unique<ResolutionsMenu>(ffi, *adjustor);
        settle();
    }
    // Declared before `menu` so that it is destroyed after it. Both go before the base destructor
    // deletes the page and settles the event loop.
    std::unique_ptr<ScreenAdjustor> adjustor;
    std::unique_ptr<ResolutionsMenu> menu;
};

class ResolutionEntries : public Resolutions, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionEntries, FollowTheDisplay) {
    use(GetParam());
    const auto items = menu->items();
    // Fatal on a mismatch, because the comparison below dereferences both optionals.
    ASSERT_EQ(items.has_value(), GetParam().entries.has_value());
    if (items) {
        EXPECT_EQ(labelsOf(*items), *GetParam().entries);
    }
}

// The larger size comes first, and the expected labels keep that order, so the rows also pin that
// the menu does not re-sort what the peer offers.
const QList<model::Resolution> kTwo{{1920, 1080}, {1280, 720}};
// An original size of 0 x 0 is what makes a display count as virtual here. In the table, the rows
// that use it are the ones that expect the custom entry.
const model::Display kVirtual{.width = 1920, .height = 1080, .originalWidth = 0, .originalHeight = 0};

// clang-format off
INSTANTIATE_TEST_SUITE_P(ResolutionsMenu, ResolutionEntries, ::testing::Values(
    ResolutionCase{.name = "AllDisplays", .resolutions = kTwo, .currentDisplay = -1},
    ResolutionCase{.name = "OneResolutionNoVirtualDisplay", .resolutions = {{1920, 1080}}},
    ResolutionCase{.name = "NoKeyboard", .resolutions = kTwo, .keyboard = false},
    ResolutionCase{.name = "TwoResolutions", .resolutions = kTwo, .entries = QStringList{"(o) 1920x1080", "( ) 1280x720"}},
    ResolutionCase{.name = "ScaleTwoChecksTheScaledSize",
                   .display = {.width = 2560, .height = 1440, .scale = 2}, .rect = {0, 0, 2560, 1440},
                   .resolutions = {{2560, 1440}, {1280, 720}},
                   .entries = QStringList{"( ) 2560x1440", "(o) 1280x720"}},
    ResolutionCase{.name = "RememberedCustomStaysChecked", .display = kVirtual, .resolutions = kTwo,
                   .remembered = "custom",
                   .entries = QStringList{"(o) resolution_custom_tip", "---", "( ) 1920x1080", "( ) 1280x720"}},
    ResolutionCase{.name = "FitLocalWhenTheLocalSizeIsOffered", .rect = {0, 0, 1280, 720},
                   .resolutions = kTwo, .mainDisplay = R"({"w":1920,"h":1080})",
                   .entries = QStringList{"resolution_fit_local_tip 1920x1080", "---", "( ) 1920x1080", "(o) 1280x720"}},
    ResolutionCase{.name = "NoFitWithoutAReadableLocalDisplay", .rect = {0, 0, 1280, 720},
                   .resolutions = kTwo, .mainDisplay = R"({"w":"wide","h":1080})",
                   .entries = QStringList{"( ) 1920x1080", "(o) 1280x720"}},
    ResolutionCase{.name = "FitOnAVirtualDisplay", .display = kVirtual, .resolutions = kTwo,
                   .mainDisplay = R"({"w":1600,"h":900})",
                   .entries = QStringList{"resolution_fit_local_tip 1600x900", "( ) resolution_custom_tip", "---",
                                          "(o) 1920x1080", "( ) 1280x720"}},
    ResolutionCase{.name = "NoFitOnAVirtualDisplayWithoutAReadableLocalDisplay", .display = kVirtual,
                   .resolutions = kTwo, .mainDisplay = R"({"w":"wide","h":900})",
                   .entries = QStringList{"( ) resolution_custom_tip", "---", "(o) 1920x1080", "( ) 1280x720"}},
    ResolutionCase{.name = "WaylandFitsTheScreenOfTheWindow", .rect = {0, 0, 1280, 720}, .resolutions = kTwo,
                   .mainDisplay = R"({"w":1600,"h":900})", .wayland = true, .screen = QRectF(0, 0, 1920, 1080),
                   .entries = QStringList{"resolution_fit_local_tip 1920x1080", "---", "( ) 1920x1080", "(o) 1280x720"}},
    ResolutionCase{.name = "WaylandWithoutAScreenHasNoFit", .rect = {0, 0, 1280, 720}, .resolutions = kTwo,
                   .mainDisplay = R"({"w":1920,"h":1080})", .wayland = true,
                   .entries = QStringList{"( ) 1920x1080", "(o) 1280x720"}},
    ResolutionCase{.name = "NoFitAtTheBestFit", .resolutions = kTwo, .mainDisplay = R"({"w":1920,"h":1080})",
                   .entries = QStringList{"(o) 1920x1080", "( ) 1280x720"}},
    ResolutionCase{.name = "OriginalOffered",
                   .display = {.width = 1280, .height = 720, .originalWidth = 1920, .originalHeight = 1080},
                   .rect = {0, 0, 1280, 720}, .resolutions = kTwo,
                   .entries = QStringList{"resolution_original_tip 1920x1080", "---", "( ) 1920x1080", "(o) 1280x720"}},
    ResolutionCase{.name = "OriginalNotOfferedKeepsTheDivider",
                   .display = {.width = 1280, .height = 720, .originalWidth = 2560, .originalHeight = 1440},
                   .rect = {0, 0, 1280, 720}, .resolutions = kTwo,
                   .entries = QStringList{"---", "( ) 1920x1080", "(o) 1280x720"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Resolutions, ChoosingTheScaledSizeAgainSendsNothing) {
    // At scale 2 the rectangle 2560x1440 stands for 1280x720, so `supported[1]` is the entry
    // already in effect and `supported[0]` is a real change, although its numbers equal the
    // unscaled rectangle.
    use({.display = {.width = 2560, .height = 1440, .scale = 2},
         .rect = {0, 0, 2560, 1440},
         .resolutions = {{2560, 1440}, {1280, 720}}});
    auto items = menu->items();
    ASSERT_TRUE(items);
    // Calls the entry's handler with its own value, as choosing it in the menu would, without a
    // widget in between.
    items->supported[1].onChanged(items->supported[1].value);
    settle();
    EXPECT_EQ(script.count("session_change_resolution"), 0);
    items->supported[0].onChanged(items->supported[0].value);
    settle();
    // A call is recorded as display, width and height. The list holds exactly one, so the first
    // choice did not send late either.
    EXPECT_EQ(callsOf("session_change_resolution"), QStringList{"0|2560|1440"});
    EXPECT_EQ(common::ShellWindow::of(*instance).stateGlobal().getLastResolutionGroupValue(peerId, 0), "2560x1440");
}

// The custom entry in the real submenu of the display menu.
class CustomResolution : public Resolutions {
  public:
    // Leaves the real "Resolution" submenu open on a virtual display, so its custom fields exist.
    // The peer's data must be set before the toolbar is made and the menu opened. `use()` is not
    // called, so `menu` and `adjustor` stay null in these tests.
    void SetUp() override {
        describe(Peer{});
        ffi->ffiModel->pi->setDisplays({kVirtual});
        ffi->ffiModel->pi->resolutions = kTwo;
        ffi->ffiModel->rect = QRectF(0, 0, 1920, 1080);
        makeToolbar();
        state.show.set(true);
        press("toolbarDisplayMenu");
        choose("Resolution");
    }
    // Settles the event loop before searching, and gives null when there is no such field, so
    // callers assert on the result first.
    QLineEdit* field(const char* name) { return find<QLineEdit>(name); }
};

TEST_F(CustomResolution, FieldsTakeFourDigitsAndNoLetters) {
    QLineEdit* width = field("toolbarCustomWidth");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text(), "1920");
    width->clear();
    // Typed key by key so that every character passes the field's own input checks: the fifth
    // digit is refused, and below "1a2" loses only its letter.
    QTest::keyClicks(width, "12345");
    EXPECT_EQ(width->text(), "1234");
    width->clear();
    QTest::keyClicks(width, "1a2");
    EXPECT_EQ(width->text(), "12");
}

// One choice of the custom entry. `currentDisplay` is used as a list index as well, so unlike in
// `ResolutionCase` it must not be negative.
struct CustomCase {
    const char* name{};
    int currentDisplay = 0;
    // Typed into the fields, over what they start with; none: left as they start.
    std::optional<QString> width{};
    // Unset and set differ: an unset text leaves the starting value in place, while a set one
    // clears the field before typing.
    std::optional<QString> height{};
    // The expected calls as "display|width|height"; left out when nothing may be sent.
    QStringList sent{};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const CustomCase& c, std::ostream* os) { *os << c.name; }

// Choosing the custom entry of the real submenu, the current display being a virtual one of 1280 x 720.
class CustomResolutionChoice : public Resolutions, public ::testing::WithParamInterface<CustomCase> {};

TEST_P(CustomResolutionChoice, SendsTheTypedSizeForTheCurrentDisplay) {
    const CustomCase& c = GetParam();
    const model::Display virtualDisplay{.width = 1280, .height = 720, .originalWidth = 0, .originalHeight = 0};
    describe(Peer{.currentDisplay = c.currentDisplay});
    // The list is just long enough to hold the current display. For display 1 it has two entries:
    // a 1920x1080 one at index 0 and the virtual one at index 1, so a size sent for the wrong
    // display would be noticed.
    QList<model::Display> displays(c.currentDisplay + 1, model::Display{.width = 1920, .height = 1080});
    displays[c.currentDisplay] = virtualDisplay;
    ffi->ffiModel->pi->setDisplays(displays);
    ffi->ffiModel->pi->resolutions = kTwo;
    // Matches the virtual display, which is why the fields must start at 1280 and 720.
    ffi->ffiModel->rect = QRectF(0, 0, 1280, 720);
    makeToolbar();
    state.show.set(true);
    press("toolbarDisplayMenu");
    choose("Resolution");
    // Width is typed before the height field is checked, so the loop also shows that editing one
    // field leaves the other at its starting value.
    for (const auto& [name, text] :
         {std::pair{"toolbarCustomWidth", c.width}, std::pair{"toolbarCustomHeight", c.height}}) {
        auto* field = find<QLineEdit>(name);
        ASSERT_NE(field, nullptr) << name;
        // The `std::string` makes this compare characters; two `const char*` would compare
        // addresses.
        EXPECT_EQ(field->text(), name == std::string("toolbarCustomWidth") ? "1280" : "720");
        if (!text) continue;
        field->clear();
        QTest::keyClicks(field, *text);
    }
    choose("resolution_custom_tip");
    EXPECT_EQ(callsOf("session_change_resolution"), c.sent);
    // Holds for every row, including those that send nothing: the choice of the custom entry is
    // remembered even when the size is unchanged or incomplete.
    EXPECT_EQ(common::ShellWindow::of(*instance).stateGlobal().getLastResolutionGroupValue(peerId, c.currentDisplay),
              "custom");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ResolutionsMenu, CustomResolutionChoice, ::testing::Values(
    CustomCase{.name = "TypedSize", .width = "1600", .height = "900", .sent = {"0|1600|900"}},
    CustomCase{.name = "FullHdOnTheSecondDisplay", .currentDisplay = 1, .width = "1920", .height = "1080",
               .sent = {"1|1920|1080"}},
    CustomCase{.name = "TheCurrentSizeSendsNothing"},
    CustomCase{.name = "AnEmptyFieldSendsNothing", .width = "1920", .height = ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct FitCase {
    // The rows below fill this struct by position, so the order of its fields must not change
    // without changing them.
    const char* name{};
    bool fullscreen = false;
    remote_toolbar::CanvasFit fit{};
    bool fits = false;
};

class AdjustWindowFit : public ::testing::TestWithParam<FitCase> {};

// The visible frame starts 25 down and is 1055 tall, so both frames end at 1080. The two heights
// let the cases tell which frame was used.
const remote_toolbar::ScreenInfo kScreen{
    .frame = QRectF(0, 0, 1920, 1080), .visibleFrame = QRectF(0, 25, 1920, 1055), .scaleFactor = 1};

// Display plus edges must be smaller than the frame, not equal to it: 1918 + 1 + 1 = 1920 does not
// fit a width of 1920. In a window the visible frame counts, so 1030 + 29 + 1 = 1060 is too tall
// for 1055. In fullscreen the whole frame counts, so 1040 + 30 = 1070 fits under 1080.
TEST_P(AdjustWindowFit, TheDisplayAndTheEdgesMustFitStrictly) {
    EXPECT_EQ(remote_toolbar::fitsOnScreen(kScreen, GetParam().fullscreen, GetParam().fit), GetParam().fits);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ResolutionsMenu, AdjustWindowFit, ::testing::Values(
    FitCase{"Fits", false, {.displayWidth = 1280, .displayHeight = 720, .left = 1, .right = 1, .top = 29, .bottom = 1}, true},
    FitCase{"ExactlyAsWide", false, {.displayWidth = 1918, .displayHeight = 720, .left = 1, .right = 1, .top = 29, .bottom = 1}, false},
    FitCase{"TooTallForTheVisibleFrame", false, {.displayWidth = 1280, .displayHeight = 1030, .left = 1, .right = 1, .top = 29, .bottom = 1}, false},
    FitCase{"FitsTheWholeFrameInFullscreen", true, {.displayWidth = 1280, .displayHeight = 1040, .left = 1, .right = 1, .top = 29, .bottom = 1}, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(AdjustWindowFrame, AWindowThatFitsIsCentredOnItsOldFrame) {
    const remote_toolbar::CanvasFit fit{
        .displayWidth = 800, .displayHeight = 600, .left = 1, .right = 1, .top = 29, .bottom = 1};
    // The window is 2 wider and 30 taller than its view, and that difference is kept around the
    // new content.
    const QRectF frame =
        remote_toolbar::adjustedFrame(kScreen, false, QRectF(100, 100, 1000, 700), QSizeF(998, 670), fit);
    // The content is 800 + 1 + 1 = 802 by 600 + 29 + 1 = 630; with the 2 and 30 around the view
    // the window becomes 804 x 660.
    EXPECT_EQ(frame.size(), QSizeF(802 + 2, 630 + 30));
    EXPECT_TRUE(kScreen.visibleFrame.contains(frame));
    // The old frame's centre is 100 + 1000 / 2 = 600, so the narrower window starts at 198.
    EXPECT_DOUBLE_EQ(frame.center().x(), 600);
}

TEST(AdjustWindowFrame, AWindowWiderThanTheScreenEndsOnItsRightEdge) {
    const remote_toolbar::CanvasFit fit{
        .displayWidth = 2400, .displayHeight = 600, .left = 1, .right = 1, .top = 29, .bottom = 1};
    // View and window have the same size, so nothing is added around the content. At 2402 wide,
    // centring on 600 would end at 1801; the expected right edge is 1920 instead.
    const QRectF frame =
        remote_toolbar::adjustedFrame(kScreen, false, QRectF(100, 100, 1000, 700), QSizeF(1000, 700), fit);
    EXPECT_DOUBLE_EQ(frame.right(), kScreen.visibleFrame.right());
}

TEST(AdjustWindowFrame, TheScreenScaleConvertsTheViewSize) {
    remote_toolbar::ScreenInfo retina = kScreen;
    // The window frame is in scaled units and the view is not: 500 x 400 times 2 equals the 1000 x
    // 800 window, leaving no border, and the 400 x 300 display becomes 800 x 600. Unscaled, half
    // the window would be mistaken for border.
    retina.scaleFactor = 2;
    const remote_toolbar::CanvasFit fit{.displayWidth = 400, .displayHeight = 300};
    const QRectF frame = remote_toolbar::adjustedFrame(retina, false, QRectF(0, 100, 1000, 800), QSizeF(500, 400), fit);
    EXPECT_EQ(frame.size(), QSizeF(800, 600));
}

// The reply is a JSON string that gives edges, not sizes, so the visible height is 1080 - 25 =
// 1055. No reply, or a string without a screen in it, must give no result rather than a default
// screen.
TEST(AdjustWindowScreen, ReadsTheMainWindowsReply) {
    const auto screen = remote_toolbar::parseScreenInfo(QJsonValue(QStringLiteral(
        R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},"visibleFrame":{"l":0,"t":25,"r":1920,"b":1080},"scaleFactor":2})")));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->visibleFrame, QRectF(0, 25, 1920, 1055));
    EXPECT_EQ(screen->scaleFactor, 2);
    EXPECT_FALSE(remote_toolbar::parseScreenInfo(std::nullopt));
    EXPECT_FALSE(remote_toolbar::parseScreenInfo(QJsonValue(QString())));
}

// The defaults are the one setup in which the entry shows. Each other row changes a single
// condition, so a failure names the condition that was missed.
struct AdjustCase {
    const char* name{};
    std::string viewStyle = "original";
    int remoteTabs = 1;
    QString screen = QStringLiteral(
        R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},"visibleFrame":{"l":0,"t":25,"r":1920,"b":1080},"scaleFactor":1})");
    // Gives both the display's size and the canvas rectangle. At 1920 wide it no longer fits,
    // since the fit is strict.
    QRectF display{0, 0, 1280, 720};
    bool shown = false;
};

class AdjustWindowEntry : public ToolbarWidgetTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustWindowEntry, OnlyForOneTabAtItsOriginalSizeThatFits) {
    const AdjustCase& c = GetParam();
    describe(Peer{});
    ffi->ffiModel->pi->setDisplays(
        {model::Display{.width = static_cast<int>(c.display.width()), .height = static_cast<int>(c.display.height())}});
    ffi->ffiModel->rect = c.display;
    script.viewStyle = c.viewStyle;
    // The count state is initialised for this instance before `find()` is used to set it.
    shared_state::RemoteCountState::init(*instance);
    shared_state::RemoteCountState::find(*instance).set(c.remoteTabs);
    // Installed before the toolbar is made, so the first request for the window info is already
    // answered. The text is captured by value because the handler stays in `host` after this scope
    // ends. Any other method gets an error.
    host.answer = [screen = c.screen](const FakeHostServices::Call& call) {
        return call.method == "get_window_info" ? host_api::CallResult{QJsonValue(screen), QString()}
                                                : host_api::CallResult{QJsonValue(), QStringLiteral("no handler")};
    };
    makeToolbar();
    state.show.set(true);
    press("toolbarDisplayMenu");
    // Kept in a variable so that a failure prints the very labels that were checked.
    const QStringList labels = menuLabels();
    EXPECT_EQ(labels.contains("Adjust Window"), c.shown) << labels.join(" | ").toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ResolutionsMenu, AdjustWindowEntry, ::testing::Values(
    AdjustCase{.name = "Fits", .shown = true},
    AdjustCase{.name = "AdaptiveStyle", .viewStyle = "adaptive"},
    AdjustCase{.name = "TwoRemoteTabs", .remoteTabs = 2},
    AdjustCase{.name = "NoScreen", .screen = QString()},
    AdjustCase{.name = "TooLarge", .display = {0, 0, 1920, 1080}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ReadjustCase {
    const char* name{};
    // The display has the requested size when the three seconds are up.
    bool carriedOut = false;
};

class AdjustAfterAChange : public ToolbarWidgetTest, public ::testing::WithParamInterface<ReadjustCase> {};

// Runs the same choice twice, with and without the peer applying it. The request is sent in both;
// only a rectangle that has reached the requested size by the time the delay ends may move the
// window.
TEST_P(AdjustAfterAChange, FitsTheWindowThreeSecondsLaterOnceThePeerCarriedItOut) {
    describe(Peer{});
    ffi->ffiModel->pi->setDisplays({model::Display{.width = 1280, .height = 720}});
    ffi->ffiModel->pi->resolutions = {{1280, 720}, {1024, 576}};
    ffi->ffiModel->rect = QRectF(0, 0, 1280, 720);
    script.viewStyle = "original";
    shared_state::RemoteCountState::init(*instance);
    shared_state::RemoteCountState::find(*instance).set(1);
    host.answer = [](const FakeHostServices::Call& call) {
        return call.method == "get_window_info"
                   ? host_api::CallResult{QJsonValue(QStringLiteral(
                                              R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},)"
                                              R"("visibleFrame":{"l":0,"t":25,"r":1920,"b":1080},"scaleFactor":1})")),
                                          QString()}
                   : host_api::CallResult{QJsonValue(), QStringLiteral("no handler")};
    };
    // Far larger than a 1024x576 display needs, so a refit is bound to change the frame and the
    // inequality at the end is meaningful.
    const QRectF before(100, 100, 1400, 900);
    host.frames[instance->windowId()] = before;
    makeToolbar();
    state.show.set(true);
    press("toolbarDisplayMenu");
    choose("Resolution");
    choose("1024x576");
    EXPECT_EQ(callsOf("session_change_resolution"), QStringList{"0|1024|576"});
    // The rectangle is compared as it is, not divided by the display's scale.
    if (GetParam().carriedOut) ffi->ffiModel->rect = QRectF(0, 0, 1024, 576);
    // Stops one millisecond short of the delay on the test's own clock. The frame must be
    // untouched in both cases, even when the peer has already switched.
    timers.advance(ResolutionsMenu::kAdjustAfterChangeMs - 1);
    settle();
    EXPECT_EQ(host.frames[instance->windowId()], before);
    // The last millisecond makes the delay run out; `settle()` then lets the window request and
    // its answer go through before the frame is read.
    timers.advance(1);
    settle();
    EXPECT_EQ(host.frames[instance->windowId()] != before, GetParam().carriedOut);
}

INSTANTIATE_TEST_SUITE_P(ResolutionsMenu, AdjustAfterAChange,
                         ::testing::Values(ReadjustCase{.name = "CarriedOut", .carriedOut = true},
                                           ReadjustCase{.name = "NotCarriedOut", .carriedOut = false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::testing
