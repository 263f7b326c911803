// The remote toolbar's frame: its items, its auto-hide, the handle's drag and stored place, and the
// entries that show the toolbar's records in its menus.

#include "ui/desktop/widgets/remote_toolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QJsonArray>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/models/input_model.h"
#include "ui/models/peer_info.h"
#include "ui/models/quality_monitor_model.h"

namespace quillmar::testing {
namespace {

using remote_toolbar::handle_drag::draggedFraction;
using remote_toolbar::handle_drag::fractionText;
using remote_toolbar::handle_drag::parseFraction;

// Stands for a stored place that is no number. NaN fails ordinary range comparisons, so
// draggedFraction has to reject it explicitly; clamping alone would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One call of draggedFraction and its expected answer. The defaults leave a free width of 1000 -
// 100 = 900, so a dx of 90 is a tenth of it and moves the handle from 0.5 to 0.6. An empty result
// means the drag yields no new place.
struct DragCase {
    const char* name{};
    double fraction = 0.5;
    double dx = 0;
    double windowWidth = 1000;
    double grabWidth = 100;
    // The limits need not be in order: with a minimum of 0.8 and a maximum of 0.3 the expected
    // result is 0.3, so the right limit wins. std::clamp would be undefined for such a pair.
    double minFraction = 0.0;
    double maxFraction = 1.0;
    std::optional<double> result{};
};

class HandleDrag : public ::testing::TestWithParam<DragCase> {};

// The expected rule is fraction + dx / (windowWidth - grabWidth), then held to the limits. For
// instance -225 / 900 = -0.25 gives 0.25, while -450 / 900 would give 0.0 and is raised to a
// minimum of 0.2. With no free width, or a NaN fraction, there is no result.
TEST_P(HandleDrag, MovesByTheShareOfTheFreeWidthWithinTheLimits) {
    const DragCase& c = GetParam();
    const auto result = draggedFraction(c.fraction, c.dx, c.windowWidth, c.grabWidth, c.minFraction, c.maxFraction);
    // Presence is compared first and fatally, so both optionals are known to hold a value when
    // they are dereferenced below.
    ASSERT_EQ(result.has_value(), c.result.has_value());
    if (result) {
        EXPECT_DOUBLE_EQ(*result, *c.result);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RemoteToolbar, HandleDrag, ::testing::Values(
    DragCase{.name = "RightByATenth", .dx = 90, .result = 0.6},
    DragCase{.name = "LeftByAQuarter", .fraction = 0.5, .dx = -225, .result = 0.25},
    DragCase{.name = "PastTheLeftLimit", .dx = -450, .minFraction = 0.2, .result = 0.2},
    DragCase{.name = "PastTheRightLimit", .dx = 450, .maxFraction = 0.7, .result = 0.7},
    DragCase{.name = "LeftLimitAboveTheRight", .dx = 0, .minFraction = 0.8, .maxFraction = 0.3, .result = 0.3},
    DragCase{.name = "WindowAsWideAsTheHandle", .dx = 40, .windowWidth = 100, .result = std::nullopt},
    DragCase{.name = "WindowNarrowerThanTheHandle", .dx = 40, .windowWidth = 60, .result = std::nullopt},
    DragCase{.name = "NotANumber", .fraction = kNaN, .dx = 10, .result = std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RemoteToolbarHandleText, StoresTheShortestTextThatReadsBack) {
    // Whole numbers keep a decimal part ("1.0", not "1"), and the drag and stored-place tests
    // below compare against that exact spelling.
    EXPECT_EQ(fractionText(0.5), "0.5");
    EXPECT_EQ(fractionText(1.0), "1.0");
    EXPECT_EQ(fractionText(0.0), "0.0");
    // In binary floating point 0.1 + 0.2 is not 0.3, and it takes 17 significant digits to tell
    // the two apart. A formatter with fewer digits would store a neighbouring value, and the exact
    // comparison on the next line would fail.
    EXPECT_EQ(fractionText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(parseFraction(fractionText(0.1 + 0.2)), 0.1 + 0.2);
}

// Spaces around a number are accepted, but a spelling of NaN or infinity is not, although common
// number parsers read both. "1e999" looks like a plain number yet exceeds the range of a double,
// so overflow must also count as unreadable.
TEST(RemoteToolbarHandleText, ReadsOnlyFiniteNumbers) {
    EXPECT_EQ(parseFraction("0.25"), 0.25);
    EXPECT_EQ(parseFraction(" 1 "), 1.0);
    for (const char* bad : {"", "nan", "NaN", "inf", "-inf", "left", "1e999"})
        EXPECT_EQ(parseFraction(bad), std::nullopt) << bad;
}

// Base for the tests of a whole toolbar. The helpers end in settle(), so a check that follows them
// sees the outcome of queued work as well as of direct calls.
class RemoteToolbar : public ToolbarWidgetTest {
  public:
    // Sets the shared state directly instead of pressing the handle's button. The button also
    // records a session_toggle_option call, which would spoil the tests that expect none.
    void expand() {
        state.show.set(true);
        settle();
    }
    // Moves the test's own timers, so waits of several seconds cost no real time and can be
    // checked to the millisecond.
    void advance(int ms) {
        timers.advance(ms);
        settle();
    }
    // A drag of the handle's grip by `dx` logical pixels.
    void drag(double dx) {
        // The events go straight to the grip with sendEvent, which delivers them synchronously:
        // press, move and release are handled in that order before settle() runs.
        QWidget* grip = toolbar->handle()->grip();
        const QPointF at(5, 5);
        // Local and global positions are both shifted by the same dx, so the distance comes out
        // the same whichever of the two the handle measures with.
        const QPointF global = grip->mapToGlobal(at);
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &down);
        // A move names no button as its cause but lists the left one as held; the release below is
        // the reverse. The whole distance arrives in this single move.
        QMouseEvent move(QEvent::MouseMove, at + QPointF(dx, 0), global + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, at + QPointF(dx, 0), global + QPointF(dx, 0), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &up);
        settle();
    }
};

// One situation for the automatic collapse. It takes an unpinned toolbar and a pointer on the
// image together; the two other cases each break one of these conditions.
struct HideCase {
    const char* name{};
    bool pinned = false;
    bool onImage = true;
    bool collapses = false;
};

class AutoHide : public RemoteToolbar, public ::testing::WithParamInterface<HideCase> {};

// Advances to one millisecond before the limit and then over it, so a wait that is too short fails
// the first check and one that is too long fails the second.
TEST_P(AutoHide, CollapsesFiveSecondsAfterThePointerRestsOnTheImage) {
    makeToolbar();
    if (GetParam().pinned) press("toolbarPin");
    expand();
    // The toolbar installs this listener when it is built. The check is fatal because the next
    // line calls it, and an empty one cannot be called.
    ASSERT_NE(hover, nullptr);
    if (GetParam().onImage) hover(true);
    advance(remote_toolbar::RemoteToolbar::kAutoHideMs - 1);
    EXPECT_TRUE(state.show.value());
    advance(1);
    EXPECT_EQ(state.show.value(), !GetParam().collapses);
    // Collapsing by itself leaves the peer's stored choice alone.
    EXPECT_EQ(script.count("session_toggle_option"), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RemoteToolbar, AutoHide, ::testing::Values(
    HideCase{.name = "PointerOnTheImage", .collapses = true},
    HideCase{.name = "PointerElsewhere", .onImage = false},
    HideCase{.name = "Pinned", .pinned = true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RemoteToolbar, EachEntryOfThePointerIntoTheImageRestartsTheWait) {
    // With a wait of 5000 ms the first entry alone would collapse the bar at 5000. The second
    // entry comes at 4000, so the bar must still be there at 8999 and be gone at 9000.
    makeToolbar();
    expand();
    hover(true);
    advance(3000);
    hover(false);
    advance(1000);
    hover(true);
    advance(remote_toolbar::RemoteToolbar::kAutoHideMs - 1);
    EXPECT_TRUE(state.show.value());
    advance(1);
    EXPECT_FALSE(state.show.value());
}

TEST_F(RemoteToolbar, PointerMovesOnTheBarDoNotRestartTheWait) {
    // The times add up to 3000 + 2000 = 5000 ms since the pointer entered the image. Had the move
    // on the bar restarted the wait, 3000 ms would still remain at the last check and the bar
    // would be showing.
    makeToolbar();
    expand();
    hover(true);
    advance(3000);
    QWidget* bar = toolbar->bar();
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    advance(2000);
    EXPECT_FALSE(state.show.value());
}

TEST_F(RemoteToolbar, ForgetsItsListenerAndItsWaitWhenItGoes) {
    makeToolbar();
    expand();
    ASSERT_NE(hover, nullptr);
    // Starts a wait that is still pending when the toolbar is deleted, which is what makes the
    // last check meaningful.
    hover(true);
    delete toolbar;
    // The listener must be unregistered by the destructor, or the session would go on calling into
    // a deleted widget.
    EXPECT_EQ(hover, nullptr);
    advance(remote_toolbar::RemoteToolbar::kAutoHideMs);
    // The show state lives outside the toolbar and can still be read. A timer that outlived the
    // toolbar would have set it to false by now.
    EXPECT_TRUE(state.show.value());
}

TEST_F(RemoteToolbar, TheMobileActionsButtonShowsAndHidesTheBar) {
    // The peer is described before the toolbar is built, since the platform decides whether this
    // button exists.
    describe({.platform = "Android"});
    makeToolbar();
    expand();
    widgets::OverlayDialogManager& dialogs = common::sessionDialogs(*ffi);
    // The starting visibility is read, not assumed, and the later checks are relative to it. After
    // the press the overlay's visibility is !before, which also selects the expected colour.
    const bool before = dialogs.mobileActionsOverlayVisible().value();
    press("toolbarMobileActionsButton");
    EXPECT_EQ(dialogs.mobileActionsOverlayVisible().value(), !before);
    const auto* button = find<remote_toolbar::IconMenuButton>("toolbarMobileActionsButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->options().color.rgba(),
              !before ? remote_toolbar::ToolbarTheme::activeColor : remote_toolbar::ToolbarTheme::inactiveColor);
}

TEST_F(RemoteToolbar, ADragStoresTheNewFractionForThePeer) {
    makeToolbar();
    expand();
    // The handle travels over the window's width less its own, so this is the distance that
    // corresponds to a change of 1.0 in the fraction.
    const double free = root.width() - toolbar->handle()->width();
    // A quarter of the free width takes the default 0.5 to 0.75. The list comparison below also
    // proves that the press, move and release together store the value only once.
    drag(free / 4);
    EXPECT_DOUBLE_EQ(toolbar->handleFraction.value(), 0.75);
    EXPECT_EQ(callsOf("session_peer_option"), QStringList{"remote-menubar-drag-x|0.75"});
    // This would reach 0.75 + 1.0 = 1.75, so the place stops at the right limit and is stored as
    // "1.0".
    drag(free);
    EXPECT_EQ(callsOf("session_peer_option").last(), "remote-menubar-drag-x|1.0");
    EXPECT_FALSE(toolbar->dragActive.value());
}

TEST_F(RemoteToolbar, ADragInAWindowNoWiderThanTheHandleChangesNothing) {
    makeToolbar();
    // Leaves a free width of exactly zero, the case in which draggedFraction has no result. The
    // fraction then stays as it was and nothing is stored, but the drag must still end with
    // dragActive cleared.
    root.resize(toolbar->handle()->width(), root.height());
    settle();
    drag(30);
    EXPECT_DOUBLE_EQ(toolbar->handleFraction.value(), 0.5);
    EXPECT_EQ(script.count("session_peer_option"), 0);
    EXPECT_FALSE(toolbar->dragActive.value());
}

// Stored texts and what the toolbar makes of them. An empty optional leaves the option out of the
// script altogether, which differs from storing an unreadable text. The entries of rewritten have
// the form "key|value".
struct StoredCase {
    const char* name{};
    std::optional<std::string> position{};
    std::optional<std::string> left{};
    double fraction = 0.5;
    double minFraction = 0.0;
    QStringList rewritten{};
};

class StoredPlace : public RemoteToolbar, public ::testing::WithParamInterface<StoredCase> {};

// The two values recover differently. An unreadable position just falls back to 0.5 and no local
// option is written for it, while an unreadable left limit falls back to 0.0 and is also written
// back as "0.0".
TEST_P(StoredPlace, UnreadableValuesGiveTheDefaults) {
    const StoredCase& c = GetParam();
    // The options are planted before makeToolbar(), so the toolbar finds them when it is built.
    // The position is an option of the peer; the limits are local ones.
    if (c.position) script.options["remote-menubar-drag-x"] = *c.position;
    if (c.left) script.localOptions["remote-menubar-drag-left"] = *c.left;
    // The right limit is always readable here, so any rewriting that shows up in the list comes
    // from the left one.
    script.localOptions["remote-menubar-drag-right"] = "1.0";
    makeToolbar();
    EXPECT_DOUBLE_EQ(toolbar->handleFraction.value(), c.fraction);
    EXPECT_DOUBLE_EQ(toolbar->handle()->minFraction(), c.minFraction);
    QStringList rewritten;
    for (const auto& call : script.callsOf("main_set_local_option"))
        rewritten << QString::fromStdString(call.args[0] + "|" + call.args[1]);
    EXPECT_EQ(rewritten, c.rewritten);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RemoteToolbar, StoredPlace, ::testing::Values(
    StoredCase{.name = "Stored", .position = "0.25", .left = "0.1", .fraction = 0.25, .minFraction = 0.1},
    StoredCase{.name = "Unset", .left = "0.0"},
    StoredCase{.name = "NaN", .position = "nan", .left = "nan", .rewritten = {"remote-menubar-drag-left|0.0"}},
    StoredCase{.name = "Infinite", .position = "inf", .left = "", .rewritten = {"remote-menubar-drag-left|0.0"}},
    StoredCase{.name = "Text", .position = "middle", .left = "0.3", .minFraction = 0.3}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ItemsCase {
    const char* name{};
    Peer peer{};
    QString privacyMode{};
    QStringList present{};
    QStringList absent{};
};

class BarItems : public RemoteToolbar, public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(BarItems, FollowTheSession) {
    describe(GetParam().peer);
    // Privacy mode is shared state, looked up by instance and peer id and not held by the toolbar,
    // so it can be set before a toolbar exists.
    shared_state::PrivacyModeState::find(*instance, peerId).set(GetParam().privacyMode);
    makeToolbar();
    expand();
    for (const QString& name : GetParam().present) EXPECT_NE(find(name), nullptr) << name.toStdString();
    for (const QString& name : GetParam().absent) EXPECT_EQ(find(name), nullptr) << name.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RemoteToolbar, BarItems, ::testing::Values(
    ItemsCase{.name = "Desktop", .peer = {.displays = 2},
              .present = {"toolbarPin", "toolbarMonitorMenu", "toolbarControlMenu", "toolbarDisplayMenu",
                          "toolbarKeyboardMenu", "remoteToolbarLaterItems", "toolbarClose"},
              .absent = {"toolbarMobileActions"}},
    ItemsCase{.name = "Camera", .peer = {.connType = model::ConnType::viewCamera, .displays = 2},
              .present = {"toolbarControlMenu", "toolbarDisplayMenu"}, .absent = {"toolbarKeyboardHolder"}},
    ItemsCase{.name = "Android", .peer = {.platform = "Android"}, .present = {"toolbarMobileActionsButton"},
              .absent = {"toolbarMonitorMenu"}},
    ItemsCase{.name = "PrivacyMode", .peer = {.displays = 2}, .privacyMode = "privacy_mode_impl_mag",
              .absent = {"toolbarMonitorMenu"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RemoteToolbar, TheMonitorMenuComesBackWithASecondDisplayAndGoesWithPrivacyMode) {
    // The default peer has too few displays for a monitor menu, so the test starts from a bar
    // without one. Both conditions are then switched on the living toolbar, which has to follow
    // without being rebuilt by the test.
    makeToolbar();
    expand();
    EXPECT_EQ(find("toolbarMonitorMenu"), nullptr);
    // No settle() is called here between a change and its check, so the bar is expected to follow
    // a change of displays or privacy mode at once.
    ffi->ffiModel->pi->setDisplays(QList<model::Display>(2, model::Display{}));
    EXPECT_NE(find("toolbarMonitorMenu"), nullptr);
    shared_state::PrivacyModeState::find(*instance, peerId).set("privacy_mode_impl_mag");
    EXPECT_EQ(find("toolbarMonitorMenu"), nullptr);
    shared_state::PrivacyModeState::find(*instance, peerId).set("");
    EXPECT_NE(find("toolbarMonitorMenu"), nullptr);
}

// The pin has to appear in three places after one press: in the state, in the tooltip, which names
// the next action and not the current state, and in the stored JSON text, which is compared
// character for character.
TEST_F(RemoteToolbar, ThePinButtonSwitchesAndStoresThePin) {
    makeToolbar();
    expand();
    EXPECT_EQ(find("toolbarPin")->toolTip(), "Pin Toolbar");
    press("toolbarPin");
    EXPECT_TRUE(state.pin());
    EXPECT_EQ(find("toolbarPin")->toolTip(), "Unpin Toolbar");
    EXPECT_EQ(script.localUiOptions["remoteMenubarState"], R"({"pin":true})");
}

TEST_F(RemoteToolbar, TheHandleSwitchesTheBarAndFullscreen) {
    makeToolbar();
    // The bar starts collapsed. The tooltips offer what a press would do, so each check after a
    // press expects the opposite wording.
    EXPECT_EQ(find("toolbarShowHide")->toolTip(), "Show Toolbar");
    press("toolbarShowHide");
    EXPECT_TRUE(state.show.value());
    // isVisibleTo() asks whether the bar would show if the toolbar did, so the answer does not
    // depend on the test's top-level window being on screen.
    EXPECT_TRUE(toolbar->bar()->isVisibleTo(toolbar));
    EXPECT_EQ(find("toolbarShowHide")->toolTip(), "Hide Toolbar");
    // Unlike the automatic collapse, a press of the handle's button is the user's choice and is
    // sent to the session, exactly once.
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList{"collapse_toolbar"});
    press("toolbarFullscreen");
    EXPECT_TRUE(common::ShellWindow::of(*instance).stateGlobal().fullscreen.value());
    EXPECT_EQ(find("toolbarFullscreen")->toolTip(), "Exit Fullscreen");
}

// Entries shown from records over a session whose pointer lies on the peer's desktop.
class ToolbarEntries : public RemoteToolbar {
  public:
    void SetUp() override {
        start();
        // Written after start(), so start() itself cannot replace them. The pointer at (100, 100)
        // lies inside the 1920 by 1080 desktop.
        ffi->ffiModel->rect = QRectF(0, 0, 1920, 1080);
        ffi->inputModel->lastPointerPos = QPointF(100, 100);
        settle();
    }
    // Builds the toolbar as well as opening the menu, so it is called once in a test; a test that
    // needs another menu calls showToolbarMenu itself. The route is kept because canPop() tells
    // whether the menu is still open.
    void show(const remote_toolbar::Entries& entries) {
        makeToolbar();
        expand();
        route = remote_toolbar::showToolbarMenu(*ffi, entries, toolbar->bar());
        settle();
    }
    // Each action records how many pointer moves the peer had been sent when it ran.
    std::function<void()> action() {
        return [this] { movesAtAction.push_back(script.count("session_send_mouse")); };
    }
    std::shared_ptr<desktop::MenuRoute> route;
    std::vector<int> movesAtAction;
};

TEST_F(ToolbarEntries, ADisabledEntrySendsNothing) {
    // None of the three records has a callback, and that alone disables them. In the labels "(x)"
    // in front means disabled, "[x]" is a checked box, and "( )" is a radio entry whose value "a"
    // differs from the selected "b".
    show({remote_toolbar::entryOf(*ffi, toolbar::TTextMenu{.child = "Plain"}),
          remote_toolbar::entryOf(*ffi, toolbar::TToggleMenu{.child = "Check", .value = true}),
          remote_toolbar::entryOf(*ffi,
                                  toolbar::TRadioMenu<QString>{.child = "Radio", .value = "a", .selectedValue = "b"})});
    EXPECT_EQ(menuLabels(), (QStringList{"(x) Plain", "(x) [x] Check", "(x) ( ) Radio"}));
    const int before = script.count("session_send_mouse");
    for (const char* label : {"Plain", "Check", "Radio"}) {
        // click() does nothing on a disabled button, so no move may be sent and the menu must
        // remain open.
        if (QAbstractButton* button = entry(label)) button->click();
        settle();
    }
    EXPECT_EQ(script.count("session_send_mouse"), before);
    EXPECT_TRUE(route->canPop());
}

TEST_F(ToolbarEntries, AChoiceSendsOnePointerMoveThenActs) {
    std::optional<bool> checked;
    std::optional<QString> picked;
    // A lambda, so that each opening gets newly made records. The callbacks refer to checked and
    // picked, which therefore have to outlive every menu opened here.
    const auto entries = [&] {
        return remote_toolbar::Entries{
            remote_toolbar::entryOf(*ffi, toolbar::TTextMenu{.child = "Plain", .onPressed = action()}),
            remote_toolbar::entryOf(*ffi, toolbar::TToggleMenu{.child = "Check",
                                                               .value = false,
                                                               .onChanged =
                                                                   [&, act = action()](std::optional<bool> v) {
                                                                       checked = v;
                                                                       act();
                                                                   }}),
            remote_toolbar::entryOf(
                *ffi, toolbar::TRadioMenu<QString>{.child = "Radio",
                                                   .value = "a",
                                                   .selectedValue = "b",
                                                   .onChanged = [&, act = action()](std::optional<QString> v) {
                                                       picked = v;
                                                       act();
                                                   }})};
    };
    show(entries());
    // Taken once the menu is open, so that moves sent while opening it are not counted.
    const int before = script.count("session_send_mouse");
    choose("Plain");
    EXPECT_FALSE(route->canPop());
    // A choice closes the menu, as the check above shows, so it has to be opened again for each
    // further entry.
    route = remote_toolbar::showToolbarMenu(*ffi, entries(), toolbar->bar());
    choose("Check");
    route = remote_toolbar::showToolbarMenu(*ffi, entries(), toolbar->bar());
    choose("Radio");
    // Each action sees exactly one more move than the one before it: starting from 0 the list
    // would be 1, 2, 3. A move sent after the action would give 0, 1, 2 instead.
    EXPECT_EQ(movesAtAction, (std::vector<int>{before + 1, before + 2, before + 3}));
    // The toggle hands over the new state, true for a box that was false, and the radio entry
    // hands over its own value, "a", not the selected "b".
    EXPECT_EQ(checked, true);
    EXPECT_EQ(picked, "a");
}

TEST_F(ToolbarEntries, TheMoveGoesToWhereThePointerLastHoveredAnEntry) {
    show({remote_toolbar::entryOf(*ffi, toolbar::TTextMenu{.child = "Plain", .onPressed = action()})});
    QAbstractButton* button = entry("Plain");
    ASSERT_NE(button, nullptr);
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 4), button->mapToGlobal(QPointF(3, 4)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    // The expected point is the hover position converted from the button's coordinates to those of
    // its window, since the input model keeps window positions. The hover only updates this
    // position; the move is sent when the entry is chosen.
    EXPECT_EQ(ffi->inputModel->lastPointerPos, QPointF(button->mapTo(button->window(), QPoint(3, 4))));
    EXPECT_EQ(script.count("session_send_mouse"), 0) << "a hover sends nothing";
    choose("Plain");
    EXPECT_EQ(script.count("session_send_mouse"), 1);
}

TEST_F(ToolbarEntries, ACameraSessionSendsNoMove) {
    // Changed before the menu is opened, so the entries are already made for a camera session.
    ffi->connType = model::ConnType::viewCamera;
    show({remote_toolbar::entryOf(*ffi, toolbar::TTextMenu{.child = "Plain", .onPressed = action()})});
    choose("Plain");
    // A single 0 proves two things: the action did run, and no move preceded it. An empty list
    // would mean that the choice had been lost.
    EXPECT_EQ(movesAtAction, std::vector<int>{0});
}

TEST_F(ToolbarEntries, ADividerRecordIsASeparatorWhateverItCarries) {
    // The record has both a label and an action, yet only the separator may remain: the divider
    // flag takes precedence over everything else.
    show(
        {remote_toolbar::entryOf(*ffi, toolbar::TTextMenu{.child = "Hidden", .onPressed = action(), .divider = true})});
    EXPECT_EQ(menuLabels(), QStringList{"---"});
}

TEST_F(RemoteToolbar, TheControlMenuShowsTheSessionsActionRecordsInOrder) {
    describe({.platform = "Linux"});
    makeToolbar();
    expand();
    press("toolbarControlMenu");
    QStringList expected;
    // The expected labels come from the same records the menu is built from, so the test pins
    // their order and completeness without fixing the texts.
    for (const toolbar::TTextMenu& record : toolbar::toolbarControls(peerId, *ffi))
        expected << (record.divider ? QStringLiteral("---") : labelOf(record));
    // Keeps the comparison below from passing on two empty or nearly empty lists.
    EXPECT_GE(expected.size(), 8);
    EXPECT_EQ(menuLabels(), expected);
}

TEST_F(ToolbarEntries, TheEndControlOfAnEntryActsOnItsOwn) {
    // Separate counters show that the end control does not also trigger the entry it sits in. In
    // other respects it behaves like a choice: one pointer move is sent and the menu closes.
    int pressed = 0;
    int ended = 0;
    show({remote_toolbar::entryOf(*ffi, toolbar::TTextMenu{.child = "OS Password",
                                                           .onPressed = [&] { ++pressed; },
                                                           .endControl = toolbar::TEndControl{[&] { ++ended; }}})});
    EXPECT_EQ(menuLabels(), QStringList{"OS Password"});
    press("menuEntryEndControl");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(script.count("session_send_mouse"), 1);
    EXPECT_FALSE(route->canPop());
}

TEST_F(RemoteToolbar, ADisplayMenuSectionAppendsItsEntriesWhileTheMenuIsOpen) {
    start();
    makeToolbar();
    expand();
    // Clicked directly instead of through press(), after which the other tests already find the
    // finished menu. Here the state in between is the point.
    find<QAbstractButton>("toolbarDisplayMenu")->click();
    // Not settled: the core has not answered the view-style read yet.
    const QStringList before = menuLabels(true);
    EXPECT_FALSE(before.contains("( ) Scale original")) << before.join(" | ").toStdString();
    settle();
    // Once the answer has arrived the section has to appear in the menu that is already open; the
    // test does not open it a second time.
    const QStringList after = menuLabels();
    EXPECT_TRUE(after.contains("( ) Scale original")) << after.join(" | ").toStdString();
    EXPECT_TRUE(after.contains("(o) Scale adaptive")) << after.join(" | ").toStdString();
    EXPECT_TRUE(after.contains("Image Quality >")) << after.join(" | ").toStdString();
}

TEST_F(RemoteToolbar, TheMenusAreReadAgainAtEveryOpening) {
    start();
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    EXPECT_TRUE(menuLabels().contains("(o) Scale adaptive"));
    shownMenu()->hide();
    // The core's answer changes while the menu is closed. If the toolbar kept the entries of the
    // first opening, the adaptive style would still be marked as selected.
    script.viewStyle = "original";
    press("toolbarDisplayMenu");
    EXPECT_TRUE(menuLabels().contains("(o) Scale original")) << menuLabels().join(" | ").toStdString();
}

// One kind of session and the full menu expected for it. The labels are compared as a whole list,
// so a missing, additional or misplaced entry fails the case.
struct DisplayMenuCase {
    const char* name{};
    model::ConnType connType = model::ConnType::defaultConn;
    // The key of the privacy-mode implementation in force.
    QString privacyMode{};
    QStringList labels{};
    // The "Privacy mode" submenu, when the menu has one.
    QStringList privacyEntries{};
};

// GoogleTest finds this overload through the type's namespace. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const DisplayMenuCase& c, std::ostream* os) { *os << c.name; }

class DisplayMenuEntries : public RemoteToolbar, public ::testing::WithParamInterface<DisplayMenuCase> {};

// A peer that offers every entry of the menu: what a session of each kind shows of it.
TEST_P(DisplayMenuEntries, OfferWhatTheSessionKindAllows) {
    // Everything the entries depend on is prepared before makeToolbar(): the peer's abilities, the
    // core's answers, the local screens and the host's replies. A condition left out would
    // silently shorten the menu, so a new entry usually needs its condition added here too.
    const DisplayMenuCase& c = GetParam();
    describe({.platform = "Windows",
              .connType = c.connType,
              .displays = 2,
              .additions = {{"is_installed", true},
                            {"idd_impl", "quillmar_idd"},
                            {"supported_privacy_mode_impl",
                             QJsonArray{QJsonArray{"mag", "Magnifier"}, QJsonArray{"virt", "Virtual display"}}}}});
    model::PeerInfo& pi = *ffi->ffiModel->pi;
    pi.isSupportMultiUiSession = true;
    pi.features.privacyMode = true;
    // Two displays side by side: the first covers x from 0 to 1280, and the second begins where it
    // ends. The session's rectangle below matches the first one.
    pi.setDisplays(
        {model::Display{.width = 1280, .height = 720}, model::Display{.x = 1280, .width = 1280, .height = 720}});
    pi.resolutions = {{1280, 720}, {1024, 576}};
    ffi->ffiModel->rect = QRectF(0, 0, 1280, 720);
    ffi->qualityMonitorModel->data.codecFormat = QStringLiteral("VP9");
    // The key must be one of those offered in the additions above. With "virt" in force the
    // submenu shows "Virtual display" checked and "Magnifier" unchecked.
    shared_state::PrivacyModeState::find(*instance, peerId).set(c.privacyMode);
    script.viewStyle = "original";
    script.alternativeCodecs = R"({"av1":true})";
    script.userDefaults["show_monitors_toolbar"] = "Y";
    script.displays = R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":0,"w":1920,"h":1080}])";
    // The shared count is created first and then set, since find() looks up what init() has put
    // there.
    shared_state::RemoteCountState::init(*instance);
    shared_state::RemoteCountState::find(*instance).set(1);
    // Only the window query gets an answer; other host calls return an error. The reply is a
    // string holding JSON text, not a JSON object. Its visible frame is 1920 by 1080 - 25 = 1055,
    // larger than the 1280 by 720 peer.
    host.answer = [](const FakeHostServices::Call& call) {
        return call.method == "get_window_info"
                   ? host_api::CallResult{QJsonValue(QStringLiteral(
                                              R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},)"
                                              R"("visibleFrame":{"l":0,"t":25,"r":1920,"b":1080},"scaleFactor":1})")),
                                          QString()}
                   : host_api::CallResult{QJsonValue(), QStringLiteral("no handler")};
    };
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    EXPECT_EQ(menuLabels(), c.labels) << menuLabels().join(" | ").toStdString();
    // A case without privacy entries ends here, because its menu has no such submenu to open.
    if (c.privacyEntries.isEmpty()) return;
    choose("Privacy mode");
    EXPECT_EQ(menuLabels(), c.privacyEntries);
}

// The beginning shared by both kinds of session; each case appends its own rest. The two scroll
// entries are disabled, yet ScrollAuto still shows as the selected one.
const QStringList kCommonEntries{"Adjust Window",
                                 "---",
                                 "(o) Scale original",
                                 "( ) Scale adaptive",
                                 "---",
                                 "(x) (o) ScrollAuto",
                                 "(x) ( ) Scrollbar",
                                 "---",
                                 "Image Quality >",
                                 "Codec >"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(RemoteToolbar, DisplayMenuEntries, ::testing::Values(
    DisplayMenuCase{.name = "Camera", .connType = model::ConnType::viewCamera,
                    .labels = kCommonEntries + QStringList{"---", "[ ] Show quality monitor",
                                                           "[ ] Show displays as individual windows",
                                                           "[ ] Use all my displays for the remote session",
                                                           "[ ] True color (4:4:4)"}},
    DisplayMenuCase{.name = "RemoteDesktopWithTwoPrivacyModes", .privacyMode = "virt",
                    .labels = kCommonEntries + QStringList{"Resolution >", "Virtual display >", "---",
                                                           "[ ] Show remote cursor", "[ ] Follow remote cursor",
                                                           "[ ] Follow remote window focus", "---",
                                                           "[ ] Show quality monitor", "[ ] Mute",
                                                           "[ ] Disable clipboard", "[ ] Lock after session end",
                                                           "[ ] Use all my displays for the remote session",
                                                           "[ ] True color (4:4:4)", "---", "Privacy mode >"},
                    .privacyEntries = {"[ ] Magnifier", "[x] Virtual display"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The plugins' place ends a remote-desktop session's display menu and takes no room there.
TEST_F(RemoteToolbar, TheDisplayMenuEndsWithThePluginsPlace) {
    start();
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    desktop::PopupMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    QWidget* last = menu->items().last();
    // The place may be the last item itself or sit inside it, so both are tried. Looking only in
    // the last item is what proves that it ends the menu.
    QWidget* plugins = last->objectName() == QLatin1String("pluginLocationItem")
                           ? last
                           : last->findChild<QWidget*>(QStringLiteral("pluginLocationItem"));
    ASSERT_NE(plugins, nullptr) << menuLabels().join(" | ").toStdString();
    EXPECT_EQ(plugins->height(), 0);
}

TEST_F(RemoteToolbar, ACameraSessionsDisplayMenuHasNoPluginsPlace) {
    describe({.connType = model::ConnType::viewCamera});
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    // Makes sure a menu did open; otherwise the absence checked below would say nothing.
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_EQ(shownMenu()->findChild<QWidget*>(QStringLiteral("pluginLocationItem")), nullptr);
}

class ToolbarPictures : public RemoteToolbar, public ::testing::WithParamInterface<bool> {};

TEST_P(ToolbarPictures, TheBarWithTheDisplayMenuOpen) {
    const bool dark = GetParam();
    // Set before the toolbar is built, so that the widgets are created under the dark theme.
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    start();
    describe({.displays = 2});
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    const QImage image =
        saveScreenshot(&root, dark ? "remote-toolbar-display-dark.png" : "remote-toolbar-display-light.png");
    // No reference picture is compared. More than two colours only shows that something beyond a
    // blank or flat area was painted; the saved files are there to be looked at.
    EXPECT_GT(distinctColours(image), 2);
}

INSTANTIATE_TEST_SUITE_P(RemoteToolbar, ToolbarPictures, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

}  // namespace
}  // namespace quillmar::testing
