// The tabbed window frame and its title bar: tabs, dividers, the drop-down of hidden tabs, the
// close confirmation, double taps, drags and the window events, in virtual time.

#include "ui/desktop/widgets/tabbar_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "tests/ui/support/fake_host_windows.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/desktop/widgets/action_icon.h"
#include "ui/desktop/widgets/close_confirm_dialog.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/desktop/widgets/window_action_panel.h"
#include "ui/utils/host_windows.h"

namespace quillmar::desktop {
namespace {

using host_api::WindowEvent;
using quillmar::testing::FakeHostWindows;
using quillmar::testing::WidgetTestWindow;

// Sends the enter event straight to the widget, so the hover state does not depend on where the
// real pointer is. The widget stays hovered until unhover() sends the matching leave event.
void hover(QWidget* widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &event);
}

void unhover(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// The options of a window whose close asks `onClose`, the other members at their defaults.
DesktopTabOptions closingWith(std::function<QCoro::Task<std::optional<bool>>()> onClose,
                              std::optional<QColor> selectedBorderColor = std::nullopt) {
    DesktopTabOptions options;
    options.selectedBorderColor = selectedBorderColor;
    options.onWindowCloseButton = std::move(onClose);
    return options;
}

// The key doubles as the label. The initialiser is positional, so a change in the order of
// TabInfo's fields has to be followed here.
TabInfo tab(const QString& key, bool closable = true) { return TabInfo{key, key, {}, {}, closable, {}, {}, {}}; }

// One window with its frame: an in-memory core and window service, virtual time.
class FrameTest : public ::testing::Test {
  protected:
    // Wraps ready-made options for makeWith(). The lambda moves them out, which is fine because
    // makeWith() calls it once.
    void make(DesktopTabType type, host_api::WindowId id, DesktopTabOptions options = {},
              QSize size = QSize(900, 500)) {
        makeWith(
            type, id, [&options] { return std::move(options); }, size);
    }
    // The options are made once the window is there (a tail needs the window's context).
    void makeWith(DesktopTabType type, host_api::WindowId id, const std::function<DesktopTabOptions()>& options,
                  QSize size) {
        // Session windows of all kinds, file transfer and port forwarding included, share the
        // remote desktop type; main and cm have their own.
        const common::DesktopType desktop = type == DesktopTabType::main ? common::DesktopType::main
                                            : type == DesktopTabType::cm ? common::DesktopType::cm
                                                                         : common::DesktopType::remote;
        // Clears what an earlier make() in the same test built, so one test can go through several
        // windows. On the first call all the pointers are null and this does nothing. The fake
        // windows, state and lastTapTime are kept from one window to the next.
        TearDown();
        window = std::make_unique<WidgetTestWindow>(desktop, size);
        // The state knows the main window as -1, while the window service and the frame use id 0
        // for it.
        state.windowId = id == 0 ? -1 : static_cast<int>(id);
        // Replacing the old service is possible here because the manager that referred to it went
        // in TearDown().
        service = std::make_unique<utils::HostWindowService>(windows, id);
        frames = std::make_shared<utils::HostFrameControl>(windows, id, state);
        // Both callbacks are empty: these tests look at the calls reaching the fake windows, not
        // at what the manager would restore or save through them.
        manager = std::make_unique<utils::QuillmarMultiWindowManager>(
            window->core, *service, [](utils::WindowType, int, const QString&) {},
            [](utils::WindowType, int) -> QCoro::Task<> { co_return; }, window->timers);
        controller = std::make_unique<DesktopTabController>(type, false, window->timers);
        // Has to be in place before the frame is built, so that code working from the context
        // finds this window's controller.
        window->context->tabController = controller.get();
        // A main-like window has no window type. The others are all given RemoteDesktop, even when
        // the tab type is file transfer, camera or port forwarding.
        const std::optional<utils::WindowType> kind =
            isMainLike(type) ? std::nullopt : std::optional<utils::WindowType>(utils::WindowType::RemoteDesktop);
        // options() runs in this expression, after window and manager exist, so a tail made from
        // them is valid. The frame works on the fixture's own state and lastTapTime, which is how
        // tests can read what it wrote.
        frame = new DesktopTab(TabFrameWindow{.context = *window->context,
                                              .state = state,
                                              .windows = windows,
                                              .windowId = id,
                                              .manager = *manager,
                                              .frames = frames,
                                              .windowType = kind,
                                              .lastTapTime = lastTapTime},
                               *controller, options());
        auto* layout = new QVBoxLayout(window->root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        // Handles pending Qt events without advancing the virtual timers, so a test can count
        // delays from the frame's creation, such as the 500 ms before the maximised state is read.
        WidgetTestWindow::settle();
    }
    // Adds the tabs one after another and then lets 400 ms pass. The last one added ends up
    // selected, and the page names let a test tell which page is showing.
    void addTabs(const QStringList& keys) {
        for (const QString& key : keys) {
            TabInfo info = tab(key);
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("page:") + key);
            info.page = page;
            controller->add(std::move(info));
        }
        settle();
    }
    // 400 ms of virtual time covers the 100 ms page switch and the strip's scrolling, but stays
    // below the 500 ms start-up read and the one second wait before a frame is saved. Tests that
    // time taps or saves advance the timers themselves instead.
    void settle() {
        window->timers.advance(400);
        WidgetTestWindow::settle();
    }
    // The frame goes first, then what it refers to, and the window with its timers last.
    void TearDown() override {
        delete frame;
        // Nulling the pointer lets this run twice, once from makeWith() and once from the test
        // framework, without deleting the frame again.
        frame = nullptr;
        controller.reset();
        manager.reset();
        window.reset();
    }
    TabView* view(const QString& key) const { return frame->strip()->tabView(key); }
    QStringList shownKeys() const {
        QStringList keys;
        for (TabView* v : frame->strip()->tabViews()) {
            keys << v->key();
        }
        return keys;
    }
    // Handles the click's Qt events but adds no virtual time, so the gap between two clicks is
    // exactly what the test advances in between.
    void click(QWidget* widget, QPoint at = QPoint(5, 5)) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        WidgetTestWindow::settle();
    }

    // Declared first and so destroyed last, after the service, frame control and manager that were
    // built on it.
    FakeHostWindows windows;
    std::unique_ptr<WidgetTestWindow> window;
    state_model::StateGlobal state;
    // Stays empty until a tap on the title bar is timed, so tests read it to see whether a tap
    // counted at all.
    std::optional<std::int64_t> lastTapTime;
    std::unique_ptr<utils::HostWindowService> service;
    std::shared_ptr<utils::HostFrameControl> frames;
    std::unique_ptr<utils::QuillmarMultiWindowManager> manager;
    std::unique_ptr<DesktopTabController> controller;
    // The layout makes the window's root its parent, but TearDown() deletes it earlier, while the
    // controller and manager it refers to are still alive.
    DesktopTab* frame = nullptr;
};

TEST_F(FrameTest, TheMainWindowWithItsHomeTabShowsNoTabUntilSettingsOpens) {
    make(DesktopTabType::main, 0);
    controller->add(tab("Home", false));
    settle();
    // Home alone gives no tab, yet the bar keeps its height of 28. Adding Settings brings both
    // tabs into view, Home included.
    EXPECT_TRUE(shownKeys().isEmpty());
    EXPECT_EQ(frame->barRegion()->height(), 28);
    controller->add(tab("Settings"));
    settle();
    EXPECT_EQ(shownKeys(), (QStringList{"Home", "Settings"}));
    // One less than the bar's 28, in the window type that also has the divider line. Session
    // windows have no line and use the full 28, as the next test checks.
    EXPECT_EQ(view("Home")->height(), 27);
    EXPECT_NE(frame->findChild<QWidget*>("tabBarDivider"), nullptr);
    hover(view("Home"));
    EXPECT_TRUE(view("Home")->hovered());
    // Home was added as not closable, so hovering it lights the tab without offering the close
    // button.
    EXPECT_FALSE(view("Home")->closeVisible());
    hover(view("Settings"));
    EXPECT_TRUE(view("Settings")->closeVisible());
    unhover(view("Settings"));
    EXPECT_FALSE(view("Settings")->closeVisible());
}

TEST_F(FrameTest, ASessionWindowsTabsAre28HighWithoutALineAndOnlyTwoIconsShowAnIcon) {
    make(DesktopTabType::remoteScreen, 1);
    TabInfo both = tab("both");
    both.selectedIcon = "home";
    both.unselectedIcon = "home";
    // Has a selected icon but no unselected one. A tab needs both before it shows an icon in
    // either state.
    TabInfo one = tab("one");
    one.selectedIcon = "home";
    controller->add(both);
    controller->add(one);
    settle();
    EXPECT_EQ(view("both")->height(), 28);
    EXPECT_EQ(frame->findChild<QWidget*>("tabBarDivider"), nullptr);
    EXPECT_NE(view("both")->findChild<QLabel*>("tabIcon"), nullptr);
    EXPECT_EQ(view("one")->findChild<QLabel*>("tabIcon"), nullptr);
}

TEST_F(FrameTest, ALongLabelEndsInAnEllipsisWithTheWholeLabelAsTooltipExceptInTheMainWindow) {
    const QString label = QString(60, u'W');
    make(DesktopTabType::remoteScreen, 1);
    TabInfo info = tab("peer");
    info.label = label;
    controller->add(info);
    settle();
    QLabel* text = view("peer")->labelView();
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026)));
    EXPECT_LE(text->width(), 200);
    // Compared with plainTooltip() rather than the bare label, because the tooltip holds an
    // escaped form of the text.
    EXPECT_EQ(text->toolTip(), plainTooltip(label));
    // A peer's name is shown as it stands, never read as markup.
    TabInfo markup = tab("markup");
    markup.label = QStringLiteral("<b>x</b>");
    controller->add(markup);
    settle();
    const QString tip = view("markup")->labelView()->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) << tip.toStdString();

    // This tears the first window down, so the label pointers taken above must not be used from
    // here on.
    make(DesktopTabType::main, 0);
    controller->add(tab("Home", false));
    info.key = "Settings";
    controller->add(info);
    settle();
    EXPECT_TRUE(view("Settings")->labelView()->text().endsWith(QChar(0x2026)));
    // The main window still cuts the label but gives no tooltip with the rest of it.
    EXPECT_TRUE(view("Settings")->labelView()->toolTip().isEmpty());
}

// The cut text depends on the font it was measured with. If it were kept when the sheet raises the
// font to 22 pixels, it would run past the label's maximum width and be clipped without a visible
// ellipsis.
TEST_F(FrameTest, ALabelFitsItsWidthAgainWhenItsFontChanges) {
    make(DesktopTabType::remoteScreen, 1);
    TabInfo info = tab("peer");
    info.label = QStringLiteral("246813579@peer-246813579-and-more");
    controller->add(info);
    settle();
    // The window's theme sheet reaches the label after it was measured.
    frame->setStyleSheet(QStringLiteral("QWidget { font-size: 22px; }"));
    settle();
    QLabel* text = view("peer")->labelView();
    // Cut at its end only: the shown text is no wider than the label may be.
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026)));
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->maximumWidth());
}

TEST_F(FrameTest, TheDividersNextToTheSelectedTabAreHidden) {
    make(DesktopTabType::remoteScreen, 1);
    addTabs({"a", "b", "c", "d"});
    // Index 2 is c. The dividers beside it belong to b, on its left, and to c itself, so a tab's
    // divider stands at its right edge. Those of a and d touch neither side of c and stay.
    controller->jumpTo(2);
    settle();
    EXPECT_TRUE(view("a")->dividerVisible());
    EXPECT_FALSE(view("b")->dividerVisible());
    EXPECT_FALSE(view("c")->dividerVisible());
    EXPECT_TRUE(view("d")->dividerVisible());
}

TEST_F(FrameTest, AClickSelectsATabAfterWhichItsTapRunsAndTheCloseButtonRemovesIt) {
    make(DesktopTabType::remoteScreen, 1);
    addTabs({"a", "b"});
    int taps = 0;
    // Sets the tap handler on the tab already in the controller, since addTabs() offers no way to
    // pass one. Index 0 is a, while b is selected as the last added.
    controller->state.update([&](DesktopTabState& s) { s.tabs[0].onTap = [&] { ++taps; }; });
    settle();
    click(view("a"));
    EXPECT_EQ(controller->state.value().selected, 0);
    EXPECT_EQ(taps, 1);
    // The selection changes at once but the page follows 100 ms later, so time has to pass before
    // the page is checked.
    settle();
    EXPECT_EQ(frame->pageArea()->currentWidget()->objectName(), QStringLiteral("page:a"));
    // A click where the hidden close button sits still selects the tab.
    click(view("b"), view("b")->closeButton()->geometry().center());
    EXPECT_EQ(controller->length(), 2);
    EXPECT_EQ(controller->state.value().selected, 1);
    hover(view("b"));
    // The button appears on hover, so the enter event has to come first. These tabs have no
    // onTabCloseButton handler, and the click therefore removes the tab directly.
    click(view("b")->closeButton(), QPoint(9, 9));
    EXPECT_EQ(controller->length(), 1);
}

TEST_F(FrameTest, ThePageAreaShowsTheSelectedPage100MsLaterAndDropsTheRemovedOne) {
    make(DesktopTabType::remoteScreen, 1);
    addTabs({"a", "b", "c"});
    // A QPointer turns null when its widget is destroyed, which lets the test prove below that
    // closing the tab deletes the page and does not merely take it out of the stack.
    QPointer<QWidget> pageB = frame->pageCache()[1].data();
    ASSERT_EQ(frame->pageArea()->count(), 3);
    controller->jumpTo(1);
    // c, the last added, is still showing at 99 ms, and b takes over at 100 ms.
    window->timers.advance(99);
    EXPECT_EQ(frame->pageArea()->currentWidget()->objectName(), QStringLiteral("page:c"));
    window->timers.advance(1);
    EXPECT_EQ(frame->pageArea()->currentWidget(), pageB);
    controller->closeBy("b");
    settle();
    EXPECT_EQ(frame->pageArea()->count(), 2);
    EXPECT_TRUE(pageB.isNull());
    EXPECT_EQ(frame->pageArea()->palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(FrameTest, ClearLeavesTheSelectionAndTheNextAddSelectsTheNewTab) {
    make(DesktopTabType::fileTransfer, 2);
    addTabs({"a", "b"});
    controller->clear();
    settle();
    // With no tabs left, selected still holds 1 and points at nothing. Code reading the selection
    // has to check it against the number of tabs.
    EXPECT_EQ(controller->state.value().selected, 1);
    EXPECT_TRUE(shownKeys().isEmpty());
    EXPECT_EQ(frame->pageArea()->count(), 0);
    addTabs({"c"});
    EXPECT_EQ(controller->state.value().selected, 0);
    EXPECT_EQ(frame->pageArea()->currentWidget()->objectName(), QStringLiteral("page:c"));
}

class DropDownTest : public FrameTest {
  protected:
    WindowActionPanel* panel() const { return frame->actionPanel(); }
    // The menu's entries live in the window's overlay, outside the frame, so they are looked up
    // there. The list is empty while the menu is closed.
    QList<TabDropDownItem*> items() const {
        return testing::widgetsNamed<TabDropDownItem>(window->overlay, "tabDropDownItem");
    }
    // Opens the menu by pressing its arrow. A failed ASSERT here returns from this helper but not
    // from the calling test, so callers check items() before they use it.
    void open() {
        TabDropDownButton* button = panel()->dropDown();
        ASSERT_NE(button, nullptr);
        // value(0) gives null for an empty list, where first() would not be allowed, so a missing
        // arrow ends in the assertion below.
        ActionIcon* arrow = testing::widgetsNamed<ActionIcon>(button, "actionIcon").value(0);
        ASSERT_NE(arrow, nullptr);
        QTest::mousePress(arrow, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(5, 5));
        WidgetTestWindow::settle();
    }
};

TEST_F(DropDownTest, ASingleTabOrEveryTabVisibleEnoughShowsNoDropDown) {
    make(DesktopTabType::remoteScreen, 1);
    // A single tab has nothing to switch to. With three, all fit into the default width of 900,
    // and the empty key list shows that this is why no drop-down appears.
    addTabs({"a"});
    EXPECT_EQ(panel()->dropDown(), nullptr);
    addTabs({"b", "c"});
    EXPECT_TRUE(frame->invisibleTabKeys().value().isEmpty());
    EXPECT_EQ(panel()->dropDown(), nullptr);
}

TEST_F(DropDownTest, TheMainWindowNeverShowsItEvenWithHiddenTabs) {
    // A width of 300 with labels of 30 letters makes sure that tabs are really hidden; otherwise
    // the missing drop-down would prove nothing.
    make(DesktopTabType::main, 0, {}, QSize(300, 400));
    controller->add(tab("Home", false));
    for (const char* key : {"Settings", "x", "y", "z"}) {
        TabInfo info = tab(key);
        info.label = QString(30, u'L');
        controller->add(info);
    }
    settle();
    EXPECT_FALSE(frame->invisibleTabKeys().value().isEmpty());
    EXPECT_EQ(panel()->dropDown(), nullptr);
}

TEST_F(DropDownTest, HiddenTabsAreListedInTabOrderAndChoosingOneSelectsIt) {
    make(DesktopTabType::remoteScreen, 1, {}, QSize(420, 400));
    addTabs({"111111111", "222222222", "333333333", "444444444", "555555555", "666666666"});
    controller->jumpTo(0);
    settle();
    const QStringList hidden = panel()->existingInvisibleTab();
    ASSERT_FALSE(hidden.isEmpty());
    // The first tab was just selected, and the strip keeps the selected tab in view, so it cannot
    // be among the hidden ones.
    EXPECT_FALSE(hidden.contains("111111111"));
    open();
    QStringList texts;
    for (TabDropDownItem* item : items()) {
        texts << item->text();
        EXPECT_EQ(item->height(), 32);
    }
    ASSERT_EQ(texts.size(), hidden.size());
    // The number is the tab's place among all the tabs, counted from 1, and not its place in the
    // menu: index 5 reads as 6 even if fewer entries are listed.
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("6. 666666666")));
    click(items().last(), QPoint(20, 10));
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(controller->state.value().selected, 5);
    // Lets the strip scroll to the newly selected tab, which then leaves the hidden list.
    settle();
    EXPECT_FALSE(panel()->existingInvisibleTab().contains("666666666"));
}

TEST_F(DropDownTest, WithTheSessionLabelGetterTabsAndItemsShowThePeersAlias) {
    makeWith(
        DesktopTabType::remoteScreen, 1,
        [this] {
            DesktopTabOptions options;
            // The getter is made from the window's core, which exists only once makeWith() has
            // built the window; options passed to make() would be put together too early.
            options.labelGetter = DesktopTab::tablabelGetter(window->core);
            return options;
        },
        QSize(420, 400));
    addTabs({"111111111", "222222222", "333333333", "444444444", "555555555", "666666666"});
    // Stored after the tabs were added, so the menu has to ask the getter when it shows the label.
    // A peer without an alias, such as the first, keeps its own label.
    window->core.peerOptions.insert({"666666666", "alias"}, "Lab laptop");
    controller->jumpTo(0);
    settle();
    open();
    ASSERT_FALSE(items().isEmpty());
    EXPECT_EQ(items().last()->text(), QStringLiteral("6. Lab laptop"));
    EXPECT_EQ(view("111111111")->fullLabel(), QStringLiteral("111111111"));
}

TEST_F(DropDownTest, ClosingATabFromTheMenuClosesTheMenuAndDoesNotSelectIt) {
    make(DesktopTabType::remoteScreen, 1, {}, QSize(420, 400));
    addTabs({"111111111", "222222222", "333333333", "444444444", "555555555", "666666666"});
    QStringList closed;
    // The page is asked to close the tab; it may keep it (a confirmation, a session still closing).
    controller->state.update([&](DesktopTabState& s) {
        for (TabInfo& t : s.tabs) {
            // Copies the key into the handler, because t is a reference into the list being
            // updated and may not outlive this loop.
            t.onTabCloseButton = [&closed, key = t.key] { closed << key; };
        }
    });
    controller->jumpTo(0);
    settle();
    open();
    TabDropDownItem* last = items().last();
    EXPECT_FALSE(last->closeShown());
    hover(last);
    ASSERT_TRUE(last->closeShown());
    // Hovering the entry shows its close area; the pointer has to be inside that area before it
    // counts as hovered itself.
    QTest::mouseMove(last, last->closeRect().center());
    EXPECT_TRUE(last->closeHovered());
    click(last, last->closeRect().center());
    EXPECT_EQ(closed, QStringList{"666666666"});
    EXPECT_TRUE(items().isEmpty());
    // The click lands inside the entry, so without separate handling of the close area it would
    // also select index 5.
    EXPECT_EQ(controller->state.value().selected, 0);
}

TEST_F(DropDownTest, ClicksOnTheTabStripAndTheActionPanelLeaveTheFocusInTheSessionView) {
    makeWith(
        DesktopTabType::remoteScreen, 1,
        [this] {
            DesktopTabOptions options;
            options.tail = makeAddButton(*window->context, *manager);
            return options;
        },
        QSize(420, 400));
    addTabs({"111111111", "222222222", "333333333", "444444444", "555555555", "666666666"});
    controller->jumpTo(0);
    settle();
    // The session view: a line edit with the keyboard focus, beside the frame.
    auto* view = new QLineEdit;
    window->root->layout()->addWidget(view);
    view->setFocus();
    WidgetTestWindow::settle();
    ASSERT_EQ(QApplication::focusWidget(), view);
    // Clicks and then checks that the editor still has the focus. If a bar widget took it, typed
    // keys would stop reaching the session. The text names the target when a check fails.
    auto expectFocusKept = [&](QWidget* target, QPoint at, const char* what) {
        click(target, at);
        EXPECT_EQ(QApplication::focusWidget(), view) << what;
    };

    expectFocusKept(this->view("222222222"), QPoint(5, 5), "a tab");
    EXPECT_EQ(controller->state.value().selected, 1);
    hover(this->view("222222222"));
    expectFocusKept(this->view("222222222")->closeButton(), QPoint(9, 9), "a tab's close button");
    // The close button really worked: one of the six tabs is gone and the focus stayed where it
    // was.
    EXPECT_EQ(controller->length(), 5);
    expectFocusKept(window->root->findChild<QWidget*>("addButton"), QPoint(5, 5), "the panel's own action");
    settle();
    ActionIcon* arrow = testing::widgetsNamed<ActionIcon>(panel()->dropDown(), "actionIcon").value(0);
    ASSERT_NE(arrow, nullptr);
    expectFocusKept(arrow, QPoint(5, 5), "the drop-down arrow");
    ASSERT_FALSE(items().isEmpty());
    expectFocusKept(items().last(), QPoint(20, 10), "an item of the drop-down");
    EXPECT_TRUE(items().isEmpty());
}

TEST_F(FrameTest, WheelEventsOfABurstScrollOnce50MsAfterTheLastByTwoAndAHalfTimesItsDelta) {
    make(DesktopTabType::remoteScreen, 1, {}, QSize(420, 400));
    addTabs({"111111111", "222222222", "333333333", "444444444", "555555555", "666666666"});
    controller->jumpTo(0);
    settle();
    TabStrip* strip = frame->strip();
    // Leaves room so that the end of the strip cannot cut the result: neither 40, the expected
    // offset, nor 90, which adding up the whole burst would give, reaches the limit.
    ASSERT_GT(strip->maxOffset(), 100);
    auto wheel = [strip](int pixels) {
        // Fills the pixel delta and leaves the angle delta at zero, as a touchpad does. The sign
        // is turned round, so a positive argument scrolls towards the later tabs.
        QWheelEvent event(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(0, -pixels), QPoint(0, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &event);
    };
    // The events come at 0, 20 and 40 ms, and each one restarts the 50 ms wait, so the scroll
    // starts at 90 ms. The last delta alone counts: 16 * 2.5 = 40.
    wheel(10);
    window->timers.advance(20);
    wheel(10);
    window->timers.advance(20);
    wheel(16);
    window->timers.advance(49);
    EXPECT_EQ(strip->offset(), 0);
    window->timers.advance(1);
    // Halfway through, the offset lies strictly between start and target, which shows an animation
    // and not a jump; 100 ms later it has arrived.
    window->timers.advance(100);
    EXPECT_GT(strip->offset(), 0);
    EXPECT_LT(strip->offset(), 40);
    window->timers.advance(100);
    EXPECT_DOUBLE_EQ(strip->offset(), 40);
}

class TitleBarTest : public FrameTest {};

TEST_F(TitleBarTest, TwoTapsWithinTheDoubleClickTimeMaximiseAndAThirdRestores) {
    make(DesktopTabType::remoteScreen, 1);
    addTabs({"a"});
    window->core.doubleClickTime = 500;
    click(frame->titleArea(), QPoint(30, 10));
    EXPECT_FALSE(windows.isMaximized(1));
    window->timers.advance(200);
    // 200 ms after the first tap and within the 500 allowed, so the pair maximises. The third tap
    // is again 200 ms after the second and restores: a completed pair does not start the timing
    // anew.
    click(frame->titleArea(), QPoint(30, 10));
    EXPECT_TRUE(windows.isMaximized(1));
    EXPECT_TRUE(state.isMaximized.value());
    window->timers.advance(200);
    click(frame->titleArea(), QPoint(30, 10));
    EXPECT_FALSE(windows.isMaximized(1));
    EXPECT_FALSE(state.isMaximized.value());
    // A fourth tap after the interval starts again.
    window->timers.advance(500);
    click(frame->titleArea(), QPoint(30, 10));
    EXPECT_FALSE(windows.isMaximized(1));
}

TEST_F(TitleBarTest, TapsOnATabNeverCount) {
    make(DesktopTabType::remoteScreen, 1);
    addTabs({"a"});
    click(view("a"));
    window->timers.advance(100);
    click(view("a"));
    EXPECT_FALSE(windows.isMaximized(1));
    // A tap on a tab leaves no time behind, so it cannot form a pair with a later tap on the empty
    // bar either.
    EXPECT_FALSE(lastTapTime.has_value());
}

TEST_F(TitleBarTest, TheConnectionManagerIgnoresDoubleTapsButItsBarStillMovesTheWindow) {
    make(DesktopTabType::cm, 0,
         DesktopTabOptions{.tail = nullptr,
                           .showMaximize = false,
                           .pageViewBuilder = {},
                           .tabBuilder = {},
                           .labelGetter = {},
                           .maxLabelWidth = 100,
                           .selectedBorderColor = QColor(0xFF0071FF),
                           .onWindowCloseButton = {}});
    addTabs({"a"});
    click(frame->titleArea(), QPoint(30, 10));
    // No time passes between the two clicks, so they would surely count as a double tap in a
    // window that times them.
    click(frame->titleArea(), QPoint(30, 10));
    EXPECT_FALSE(windows.isMaximized(0));
    EXPECT_FALSE(lastTapTime.has_value());
    QTest::mousePress(frame->titleArea(), Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mouseMove(frame->titleArea(), QPoint(60, 12));
    QTest::mouseRelease(frame->titleArea(), Qt::LeftButton, {}, QPoint(60, 12));
    // The comparison is exact, so it also shows that the two plain clicks before the drag made no
    // window calls.
    EXPECT_EQ(windows.calls, (QStringList{"startDragging(0)", "setNotMovable(0)"}));
}

TEST_F(TitleBarTest, AnIncomingOnlyMainWindowOnItsHomeTabDoesNotTimeTaps) {
    make(DesktopTabType::main, 0);
    window->core.incomingOnly = true;
    controller->add(tab("Home", false));
    settle();
    click(frame->titleArea(), QPoint(30, 10));
    EXPECT_FALSE(lastTapTime.has_value());
}

TEST_F(TitleBarTest, TheMaximisedStateReadAtStartUpdatesTheStateOnlyWhenItDiffers) {
    // The fake window is set before the frame exists, so no event announces the maximised state
    // and the delayed read is the one way to learn of it.
    windows.window(1).maximized = true;
    make(DesktopTabType::remoteScreen, 1);
    EXPECT_FALSE(state.isMaximized.value());
    window->timers.advance(499);
    EXPECT_FALSE(state.isMaximized.value());
    window->timers.advance(1);
    // Gives work queued by the timer that has just fired its turn, without moving the clock.
    window->timers.advance(0);
    EXPECT_TRUE(state.isMaximized.value());
}

TEST_F(TitleBarTest, MinimisingAMaximisedWindowClearsTheFlagWithoutSavingAndAMoveSavesASecondLater) {
    make(DesktopTabType::main, 0);
    controller->add(tab("Home", false));
    windows.raise(0, WindowEvent::Maximize);
    EXPECT_TRUE(state.isMaximized.value());
    // Lets the save caused by maximising pass, then empties the record so that the checks below
    // see later saves alone.
    window->timers.advance(1000);
    window->core.calls.clear();
    windows.raise(0, WindowEvent::Minimize);
    EXPECT_TRUE(state.isMinimized);
    EXPECT_FALSE(state.isMaximized.value());
    // Twice the save delay, so a save started by minimising would have shown up by now.
    window->timers.advance(2000);
    EXPECT_TRUE(window->core.calls.isEmpty());
    windows.window(0).maximized = false;
    windows.raise(0, WindowEvent::Unmaximize);
    EXPECT_FALSE(state.isMinimized);
    window->timers.advance(500);
    // Counted from the unmaximise event, the moves come at 500 and 1100 ms. The second restarts
    // the wait of one second, so nothing is stored at 2099 and a single save follows at 2100.
    windows.raise(0, WindowEvent::Move);
    window->timers.advance(600);
    windows.raise(0, WindowEvent::Move);
    window->timers.advance(999);
    EXPECT_TRUE(window->core.calls.isEmpty());
    window->timers.advance(1);
    ASSERT_EQ(window->core.calls.size(), 1);
    EXPECT_TRUE(window->core.calls[0].startsWith(QStringLiteral("set_local_ui_option(wm_Main, ")));
    windows.raise(0, WindowEvent::Focus);
    EXPECT_TRUE(state.isFocused.value());
    windows.raise(0, WindowEvent::Blur);
    EXPECT_FALSE(state.isFocused.value());
}

TEST_F(TitleBarTest, AConnectionManagerWindowSavesNoFrame) {
    make(DesktopTabType::cm, 0);
    windows.raise(0, WindowEvent::Resize);
    // Longer than the one second after which the main window would have saved its frame.
    window->timers.advance(1500);
    EXPECT_TRUE(window->core.calls.isEmpty());
}

class WindowCloseTest : public FrameTest {};

TEST_F(WindowCloseTest, TheMainWindowInFullScreenLeavesItThenHidesAbout700MsLater) {
    make(DesktopTabType::main, 0);
    quillmar::testing::start(manager->registerActiveWindow(0));
    windows.window(0).fullScreen = true;
    // Keeps the fake in full screen even after it was asked to leave, like a window manager that
    // answers late. The test ends this by hand further down.
    windows.keepFullScreen = true;
    windows.raise(0, WindowEvent::Close);
    // The window stops counting as active as soon as the close begins, not when it is finally
    // hidden.
    EXPECT_EQ(manager->activeWindows().count(0), 0u);
    EXPECT_EQ(windows.calls, QStringList{"leaveFullScreen(0)"});
    window->timers.advance(90);
    // The state is polled every 30 ms, so 90 ms make three polls. The poll at 120 ms sees the
    // change and stops, and the window hides 700 ms after that, at 820 ms.
    EXPECT_EQ(frame->closeWait().polls(), 3);
    windows.window(0).fullScreen = false;  // the window manager reports it now
    window->timers.advance(30);
    EXPECT_FALSE(frame->closeWait().polling());
    window->timers.advance(699);
    EXPECT_TRUE(windows.isVisible(0));
    window->timers.advance(1);
    EXPECT_FALSE(windows.isVisible(0));
    EXPECT_EQ(windows.calls, (QStringList{"leaveFullScreen(0)", "hide(0)"}));
}

TEST_F(WindowCloseTest, AWindowThatNeverLeavesFullScreenClosesAfterThirtyPollsAnd700Ms) {
    make(DesktopTabType::remoteScreen, 3);
    addTabs({"a"});
    windows.window(3).fullScreen = true;
    state.setFullscreen(true, false);
    windows.keepFullScreen = true;
    windows.raise(3, WindowEvent::Close);
    // The shared state drops full screen as soon as the close is asked for, although the window
    // itself has not left it yet.
    EXPECT_FALSE(state.fullscreen.value());
    // Thirty polls of 30 ms make 900 ms, after which waiting ends whatever the window reports.
    // With the 700 ms that follow, the window closes at 1600 ms.
    window->timers.advance(30 * 30 - 1);
    EXPECT_TRUE(frame->closeWait().polling());
    window->timers.advance(1);
    EXPECT_FALSE(frame->closeWait().polling());
    EXPECT_EQ(frame->closeWait().polls(), 30);
    window->timers.advance(699);
    EXPECT_TRUE(windows.isVisible(3));
    window->timers.advance(1);
    EXPECT_FALSE(windows.isVisible(3));
    EXPECT_EQ(controller->length(), 0);
}

TEST_F(WindowCloseTest, ARemoteWindowOfTwoTabsStaysOnCancelAndOnOkClearsHidesAndTellsTheMainWindow) {
    // The remote-desktop window's handler: the close rule of the session windows.
    make(DesktopTabType::remoteScreen, 4,
         closingWith(
             [this]() -> QCoro::Task<std::optional<bool>> {
                 // controller and window are still null when this handler is created, since make()
                 // builds them afterwards. Capturing this defers reading them to the moment of
                 // closing.
                 co_return co_await tabbar_widget::closeTabsWithConfirmation(*controller, *window->dialogs);
             },
             QColor(0xFF0071FF)));
    addTabs({"a", "b"});
    windows.raise(4, WindowEvent::Close);
    WidgetTestWindow::settle();
    ASSERT_NE(window->button("Cancel"), nullptr);
    window->button("Cancel")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(controller->length(), 2);
    EXPECT_TRUE(windows.isVisible(4));

    // A cancelled close leaves nothing behind, so the next close event asks again.
    windows.raise(4, WindowEvent::Close);
    WidgetTestWindow::settle();
    ASSERT_NE(window->button("OK"), nullptr);
    window->button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(controller->length(), 0);
    EXPECT_FALSE(windows.isVisible(4));
    // Reads as a call from window 4 to the main window 0, the method hide with its JSON argument.
    // It comes last, after the window's own hiding.
    EXPECT_EQ(windows.calls.last(), QStringLiteral(R"(call 4->0 hide {"id":4})"));
    // The box was left checked, so no "N" is stored and the next close would ask again.
    EXPECT_EQ(window->core.localOptions.value("enable-confirm-closing-tabs"), QString());
}

TEST_F(WindowCloseTest, OkWithTheBoxUncheckedStoresNoAndLaterClosesDoNotAsk) {
    auto closeHandler = [this]() -> QCoro::Task<std::optional<bool>> {
        co_return co_await tabbar_widget::closeTabsWithConfirmation(*controller, *window->dialogs);
    };
    make(DesktopTabType::viewCamera, 5, closingWith(closeHandler));
    addTabs({"a", "b"});
    windows.raise(5, WindowEvent::Close);
    WidgetTestWindow::settle();
    auto* box = window->root->findChild<QCheckBox*>("confirmClosingTabs");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    window->button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window->core.localOptions.value("enable-confirm-closing-tabs"), QStringLiteral("N"));
    EXPECT_EQ(controller->length(), 0);

    // The first close hid the window. Showing it again gives the last visibility check something
    // to prove.
    windows.show(5);
    addTabs({"c", "d"});
    windows.raise(5, WindowEvent::Close);
    WidgetTestWindow::settle();
    // No dialog opened, so there is no OK button to find; the stored "N" lets both tabs close
    // without a question.
    EXPECT_EQ(window->button("OK"), nullptr);
    EXPECT_EQ(controller->length(), 0);
    EXPECT_FALSE(windows.isVisible(5));
}

TEST_F(WindowCloseTest, AHandlerThatAnswersFalseKeepsTheWindowWithItsTabs) {
    make(DesktopTabType::fileTransfer, 6, closingWith([]() -> QCoro::Task<std::optional<bool>> { co_return false; }));
    addTabs({"a"});
    windows.raise(6, WindowEvent::Close);
    WidgetTestWindow::settle();
    EXPECT_EQ(controller->length(), 1);
    EXPECT_TRUE(windows.isVisible(6));
    // The answer false stops the close before any window call is made, the message to the main
    // window included.
    EXPECT_TRUE(windows.calls.isEmpty());
}

TEST_F(WindowCloseTest, AWindowWithoutAHandlerClosesItsLeftTabsAndTellsTheMainWindow) {
    make(DesktopTabType::portForward, 7);
    addTabs({"a"});
    windows.raise(7, WindowEvent::Close);
    WidgetTestWindow::settle();
    EXPECT_EQ(controller->length(), 0);
    // Fixes the order: the window hides itself first and then tells the main window, naming itself
    // by id.
    EXPECT_EQ(windows.calls, (QStringList{"hide(7)", R"(call 7->0 hide {"id":7})"}));
}

TEST(ActionIconTest, WithoutATapItIsGreyAndItsGlyphIgnoresTheHover) {
    WidgetTestWindow window;
    auto* inert = new ActionIcon(*window.context,
                                 ActionIconOptions{.message = QStringLiteral("Close"),
                                                   .icon = widgets::Icon::close,
                                                   .onTap = {},
                                                   .onTapDown = {},
                                                   .isClose = true,
                                                   .iconSize = 12,
                                                   .boxSize = 32},
                                 window.root.get());
    inert->show();
    EXPECT_EQ(inert->size(), QSize(32, 32));
    EXPECT_EQ(inert->glyphColor(), QColor(0xFF9E9E9E));
    // With neither tap handler set the icon is inert, so the enter event changes neither the glyph
    // nor the background, although isClose is set.
    hover(inert);
    EXPECT_EQ(inert->glyphColor(), QColor(0xFF9E9E9E));
    EXPECT_EQ(inert->backgroundColor(), QColor(Qt::transparent));
}

TEST(ActionIconTest, ACloseButtonTurnsRedWithAWhiteGlyphAndItsTooltipWaitsOneSecond) {
    WidgetTestWindow window;
    int taps = 0;
    auto* close = new ActionIcon(*window.context,
                                 ActionIconOptions{.message = QStringLiteral("Close"),
                                                   .icon = widgets::Icon::close,
                                                   .onTap = [&taps] { ++taps; },
                                                   .onTapDown = {},
                                                   .isClose = true,
                                                   .iconSize = 12,
                                                   .boxSize = 32},
                                 window.root.get());
    close->move(300, 300);
    close->show();
    // Remembered before the hover, to check at the end that leaving brings back exactly this
    // colour.
    const QColor rest = close->glyphColor();
    EXPECT_EQ(rest, QColor::fromRgba(window.context->themeData().tabbar.unSelectedIconColor));
    hover(close);
    EXPECT_EQ(close->glyphColor(), QColor(Qt::white));
    EXPECT_EQ(close->backgroundColor(), QColor(0xFFC42B1C));
    // The tooltip's delay runs on the virtual timers from the enter event: nothing at 999 ms,
    // shown at 1000.
    window.timers.advance(999);
    EXPECT_FALSE(close->tooltipShown());
    window.timers.advance(1);
    EXPECT_TRUE(close->tooltipShown());
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(taps, 1);
    unhover(close);
    EXPECT_EQ(close->glyphColor(), rest);
}

TEST_F(FrameTest, TheAddButtonBringsTheMainWindowToTheFront) {
    make(DesktopTabType::remoteScreen, 2);
    ActionIcon* add = makeAddButton(*window->context, *manager, window->root.get());
    add->show();
    EXPECT_EQ(add->size(), QSize(27, 27));
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(4, 4));
    WidgetTestWindow::settle();
    // The click becomes a message from window 2 to the main window; window 2 itself is neither
    // moved nor hidden.
    EXPECT_EQ(windows.calls, QStringList{R"(call 2->0 main_window_on_top "")"});
}

}  // namespace
}  // namespace quillmar::desktop

namespace quillmar::desktop {
namespace {

// Counts exact pixel values, so even slight shades from smoothed text count as colours of their
// own. A blank picture gives 1.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// Builds a full tab bar, saves a picture of it below the working directory for people to look at,
// and checks the pixels just roughly, so that font and platform differences do not fail the test.
class TabBarPicture : public DropDownTest {
  protected:
    // Each call goes through makeWith() and so replaces the window of the call before. Afterwards
    // the menu is still open, and items() refers to the newest window.
    QImage shoot(theme::Brightness brightness, const QString& file) {
        makeWith(
            DesktopTabType::remoteScreen, 1,
            [this] {
                return DesktopTabOptions{.tail = makeAddButton(*window->context, *manager),
                                         .showMaximize = true,
                                         .pageViewBuilder = {},
                                         .tabBuilder = {},
                                         .labelGetter = {},
                                         .maxLabelWidth = std::nullopt,
                                         .selectedBorderColor = QColor(0xFF0071FF),
                                         .onWindowCloseButton = {}};
            },
            QSize(640, 260));
        // Set before themeData() is asked for, so that the theme applied to the root is the one
        // under test.
        window->context->brightness.set(brightness);
        theme::applyTheme(window->root.get(), window->context->themeData());
        const QStringList labels{"Office PC", "203 918 443", "Build server", "Laptop", "Media box", "Lab 2"};
        for (const QString& label : labels) {
            TabInfo info = tab(label);
            info.selectedIcon = "home";
            info.unselectedIcon = "home";
            info.onTabCloseButton = [] {};
            controller->add(info);
        }
        controller->jumpTo(1);
        settle();
        // Together with the selected tab at index 1, this puts a hovered tab with its close button
        // into the same picture.
        hover(view("Build server"));
        open();
        // Takes the second entry, so the width of 640 has to leave at least two of the six tabs
        // hidden.
        hover(items().value(1));
        WidgetTestWindow::settle();
        const QImage image = window->root->grab().toImage();
        QDir().mkpath(QStringLiteral("screenshots"));
        EXPECT_TRUE(image.save(QStringLiteral("screenshots/") + file));
        return image;
    }
};

TEST_F(TabBarPicture, SixTabsWithTheDropDownOpenInTheLightAndTheDarkTheme) {
    const QImage light = shoot(theme::Brightness::light, QStringLiteral("tabbar-light.png"));
    EXPECT_FALSE(items().isEmpty());
    const QImage dark = shoot(theme::Brightness::dark, QStringLiteral("tabbar-dark.png"));
    EXPECT_FALSE(items().isEmpty());
    // Labels, icons, the selected tab and the menu make many colours; a failed grab has one or two.
    EXPECT_GT(distinctColours(light), 20);
    EXPECT_GT(distinctColours(dark), 20);
    // The bar follows the theme: bright in the light one, dark in the dark one.
    EXPECT_GT(QColor(light.pixel(620, 5)).lightness(), 150);
    EXPECT_LT(QColor(dark.pixel(620, 5)).lightness(), 100);
}

}  // namespace
}  // namespace quillmar::desktop
