/*
 * Opens popup menus in a 600 x 400 test window and checks their placement, closing, entry states,
 * shadow and colours. Entries are turned into items tied to a `MenuRoute`; showing them yields a
 * future that becomes ready when the menu closes, by a click or by popping the route. The tests
 * call `settle()` after opening before they look for the panel, and after closing before they open
 * the next one. Time moves only through the window's timers, which lets the blend and the timeout
 * be checked to the millisecond. Shadow and colour checks read pixels from a grab of the root
 * widget.
 */
#include "ui/desktop/widgets/anchored_popup_menu.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::desktop {
namespace {

using quillmar::testing::WidgetTestWindow;

// These small coroutines stand in for a switch's asynchronous getter and setter: the getters give
// a fixed value, `ignoreWrite` drops what it receives.
QCoro::Task<bool> answerFalse() { co_return false; }
QCoro::Task<> ignoreWrite(bool) { co_return; }
QCoro::Task<bool> answerTrue() { co_return true; }
// Stores each written value through the pointer, so the list has to outlive the menu that holds
// the setter.
QCoro::Task<> recordWrite(QList<bool>* writes, bool value) {
    *writes << value;
    // Without this line the function would hold no coroutine keyword and would be an ordinary
    // function that returns nothing.
    co_return;
}
// Wraps the future in a task, so that `start` can run it and expose its completion as `done`.
QCoro::Task<bool> awaitClosed(async::Future<bool> closed) { co_return co_await closed; }

// An entry that closes the menu when clicked. The text is captured by value because the builder
// runs after this function has returned, and each call of the builder makes a new label. `proc`
// may be empty in tests that never click the entry.
std::shared_ptr<MenuEntryButton> button(const QString& text, std::function<void()> proc) {
    auto entry = std::make_shared<MenuEntryButton>();
    entry->childBuilder = [text](const TextStyle&) -> QWidget* { return new QLabel(text); };
    entry->proc = std::move(proc);
    entry->dismissOnClicked = true;
    return entry;
}

class PopupMenuTest : public ::testing::Test {
  protected:
    // The size is part of the expectations below: a menu can be at most 600 wide and 400 high.
    WidgetTestWindow window{common::DesktopType::main, QSize(600, 400)};
    MenuConfig config;
    // What the clicked entries did, in order. It is not cleared between two menus of the same
    // test.
    QStringList actions;

    // Makes new entries on every call, since each menu needs its own. Two of the four are plain
    // buttons, so "Close" is the second action button. The callbacks capture `this`, so no menu
    // may outlive the fixture.
    std::vector<std::shared_ptr<MenuEntryBase>> entries() {
        return {button("Open in a new window with a long label", [this] { actions << "open"; }),
                std::make_shared<MenuEntryDivider>(), MenuEntrySwitch::create("Show", answerFalse, ignoreWrite),
                button("Close", [this] { actions << "close"; })};
    }
    // Null when no menu is in the window. With two menus it would return just one of them, so a
    // test that cares has to count.
    PopupMenu* panel() const { return window.root->findChild<PopupMenu*>("popupMenu"); }

    // The window in `brightness`, as the shell turns it: the theme follows at once.
    void setTheme(theme::Brightness brightness) {
        // The brightness is set first because the theme applied next is read from the same
        // context.
        window.context->brightness.set(brightness);
        theme::applyTheme(window.root.get(), window.context->themeData());
    }
    // The menu of `entries()` shown at (40, 40).
    std::shared_ptr<MenuRoute> open(std::optional<double> elevation) {
        // The returned route lets a test close the menu; tests that leave it open can ignore it.
        // The future goes into a member and replaces the one from an earlier call.
        auto route = std::make_shared<MenuRoute>();
        m_closed.emplace(anchored_popup_menu::showMenu(*window.context, route,
                                                       buildMenuItems(*window.context, entries(), config, route),
                                                       QRectF(40, 40, 10, 10), elevation));
        WidgetTestWindow::settle();
        return route;
    }
    // In the root's coordinates, whatever the panel's parent is, so it can be used directly as a
    // place in a grab of the root. That holds at a device pixel ratio of 1.
    QRect panelPlace() const { return QRect(panel()->mapTo(window.root.get(), QPoint(0, 0)), panel()->size()); }
    // The rows under the panel's middle, from its bottom edge down, that differ from the page.
    int shadowRows(const QImage& image) const {
        const QRect place = panelPlace();
        const QRgb page = window.context->themeData().scaffoldBackground;
        int rows = 0;
        // `QRect::bottom()` is the last row inside the panel, so the count starts one below it. It
        // ends at the first pixel of exactly the page's colour or at the edge of the image, and
        // gives 0 when there is no shadow.
        for (int y = place.bottom() + 1; y < image.height() && image.pixel(place.center().x(), y) != page; ++y) {
            ++rows;
        }
        return rows;
    }
    // The darkest and the lightest lightness of the first entry's text, as painted.
    std::pair<int, int> textLightness(const QImage& image) const {
        // The first label belongs to the first entry of `entries()`, the long "Open" text.
        auto* label = panel()->findChild<QLabel*>();
        const QRect area(label->mapTo(window.root.get(), QPoint(0, 0)), label->size());
        // The start values are the opposite ends of the range, so the first pixel replaces both.
        // Dark text on a light card shows in the low value, light text on a dark card in the high
        // one.
        int darkest = 255;
        int lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const int l = QColor(image.pixel(x, y)).lightness();
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        }
        return {darkest, lightest};
    }
    // The card's own colour, in its padding above the first entry.
    QRgb cardPixel(const QImage& image) const {
        const QRect place = panelPlace();
        // Four pixels below the top edge is still padding, so neither text nor a highlighted entry
        // can cover the colour.
        return image.pixel(place.center().x(), place.top() + 4);
    }

  private:
    // Keeps the future of the last `open()` alive after that call returns; empty until the first
    // one.
    std::optional<async::Future<bool>> m_closed;
};

TEST_F(PopupMenuTest, TheMenuStaysInsideTheWindowNearItsEdges) {
    // One anchor at the right edge, one at the bottom and one in the corner. The first spans x
    // from 590 to 600, so a menu that simply started there would run out of the window.
    for (const QRectF& anchor : {QRectF(590, 20, 10, 10), QRectF(20, 390, 10, 10), QRectF(595, 395, 5, 5)}) {
        auto route = std::make_shared<MenuRoute>();
        auto closed = anchored_popup_menu::showMenu(*window.context, route,
                                                    buildMenuItems(*window.context, entries(), config, route), anchor);
        WidgetTestWindow::settle();
        PopupMenu* menu = panel();
        ASSERT_NE(menu, nullptr);
        const QRect inWindow(menu->mapTo(window.root.get(), QPoint(0, 0)), menu->size());
        EXPECT_TRUE(window.root->rect().contains(inWindow)) << anchor.x() << "," << anchor.y();
        // A panel squeezed to no width could still lie inside the window, so the width is checked
        // separately.
        EXPECT_GT(menu->width(), 0);
        // The menu has to be gone before the next round, or `panel()` could find the old one.
        route->pop();
        WidgetTestWindow::settle();
        EXPECT_TRUE(closed.isReady());
    }
}

TEST_F(PopupMenuTest, AnEntryClosesTheMenuThenActsAndAClickOutsideOnlyCloses) {
    auto route = std::make_shared<MenuRoute>();
    // The future is awaited by a running task here, so this also checks that a waiting coroutine
    // is resumed when the menu closes.
    auto closed = quillmar::testing::start(awaitClosed(anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, entries(), config, route), QRectF(10, 10, 10, 10))));
    WidgetTestWindow::settle();
    auto items = panel()->findChildren<QPushButton*>("menuEntryAction");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->height(), 20);
    items[1]->click();
    // Read straight after the click, with no `settle()` between: the action and the closing both
    // happen within the click. Only the removal of the widget is checked after settling.
    EXPECT_EQ(actions, QStringList{"close"});
    EXPECT_TRUE(closed->done);
    WidgetTestWindow::settle();
    EXPECT_EQ(panel(), nullptr);

    auto again = std::make_shared<MenuRoute>();
    auto closedAgain = anchored_popup_menu::showMenu(
        *window.context, again, buildMenuItems(*window.context, entries(), config, again), QRectF(10, 10, 10, 10));
    WidgetTestWindow::settle();
    // The click is sent to the barrier itself, at a point away from the menu in the top-left
    // corner.
    QTest::mouseClick(window.root->findChild<QWidget*>("menuBarrier"), Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_TRUE(closedAgain.isReady());
    // Still the single entry from the first menu, so the click outside ran nothing.
    EXPECT_EQ(actions, QStringList{"close"});
}

TEST_F(PopupMenuTest, ADisabledEntryIsGreyAndEnablingItWhileOpenTakesEffect) {
    auto entry = button("Later", [this] { actions << "later"; });
    // The observable is attached before the items are built, so that the button can follow it from
    // the start.
    entry->enabled = std::make_shared<utils::Observable<bool>>(false);
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, {entry}, config, route), QRectF(10, 10, 10, 10));
    WidgetTestWindow::settle();
    auto* action = panel()->findChild<QPushButton*>("menuEntryAction");
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->findChild<QLabel*>()->styleSheet().contains("rgba(158,158,158,255)"));
    // The same button pointer is used before and after, and nothing settles in between: the change
    // reaches the existing widget at once, without the menu being rebuilt.
    entry->enabled->set(true);
    EXPECT_TRUE(action->isEnabled());
    action->click();
    EXPECT_EQ(actions, QStringList{"later"});
}

TEST_F(PopupMenuTest, ASwitchShowsItsValueAndFollowsItsObservable) {
    auto shared = std::make_shared<utils::Observable<bool>>(true);
    // The switch reads and writes the shared observable. Its setter drops the value, so a change
    // of `shared` after a click has to come from the entry itself.
    auto entry = std::make_shared<MenuEntrySwitchSync>("Pin", shared, ignoreWrite);
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, {entry}, config, route), QRectF(10, 10, 10, 10));
    WidgetTestWindow::settle();
    auto* box = panel()->findChild<QCheckBox*>("menuEntryCheckbox");
    EXPECT_TRUE(box->isChecked());
    // Changed from outside while the menu is open; the checkbox has to follow without a click.
    shared->set(false);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(shared->value());
    EXPECT_TRUE(box->isChecked());
}

TEST_F(PopupMenuTest, ADisabledSwitchShowsItsValueAndOnceEnabledOnlyItsCheckboxActs) {
    auto enabled = std::make_shared<utils::Observable<bool>>(false);
    // Declared before the entry, whose setter refers to it.
    QList<bool> writes;
    auto entry = MenuEntrySwitch::create(
        "Show", answerTrue, [&writes](bool value) { return recordWrite(&writes, value); }, {}, enabled);
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, {entry}, config, route), QRectF(10, 10, 10, 10));
    WidgetTestWindow::settle();
    auto* box = panel()->findChild<QCheckBox*>("menuEntryCheckbox");
    auto* row = panel()->findChild<QPushButton*>("menuEntryRow");
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    // `click()` does nothing on a disabled Qt button, so neither the row nor the checkbox may
    // write a value or close the menu.
    row->click();
    box->click();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_FALSE(closed.isReady());

    enabled->set(true);
    EXPECT_TRUE(box->isEnabled());
    row->click();  // the row keeps the state it was built with
    EXPECT_TRUE(writes.isEmpty());
    box->click();
    // The getter answered true, so one click writes false, exactly once, and then the menu closes.
    EXPECT_EQ(writes, QList<bool>{false});
    EXPECT_TRUE(closed.isReady());
}

TEST_F(PopupMenuTest, ALongEntryWidensTheMenuUpToTheWindowAndATallMenuScrolls) {
    // Opens a menu with a single entry, measures it and closes it again, so each call starts from
    // a window without a menu.
    auto widthFor = [this](const QString& text) {
        auto route = std::make_shared<MenuRoute>();
        auto closed = anchored_popup_menu::showMenu(*window.context, route,
                                                    buildMenuItems(*window.context, {button(text, {})}, config, route),
                                                    QRectF(10, 10, 10, 10));
        WidgetTestWindow::settle();
        const int width = panel()->width();
        route->pop();
        WidgetTestWindow::settle();
        return width;
    };
    const int narrow = widthFor(QStringLiteral("Close"));
    const QString longText = QStringLiteral("An entry whose text is much longer than the others");
    const int wide = widthFor(longText);
    EXPECT_GT(wide, narrow);
    // A separate label gives the width the text needs; the menu adds to it but must not cut it
    // off.
    EXPECT_GE(wide, QLabel(longText).sizeHint().width());
    // Eight copies of the text need far more than the window offers, so the width stops at exactly
    // 600.
    EXPECT_EQ(widthFor(longText.repeated(8)), 600);

    std::vector<std::shared_ptr<MenuEntryBase>> many;
    // At 20 px an entry, 40 entries need 800 px, twice the height of the window.
    for (int i = 0; i < 40; ++i) many.push_back(button(QStringLiteral("Entry %1").arg(i), {}));
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, many, config, route), QRectF(10, 10, 10, 10));
    WidgetTestWindow::settle();
    EXPECT_EQ(panel()->height(), 400);
    // The anchor lies at y = 10, but a menu as high as the window has to move up to 0. The rest is
    // reached by scrolling.
    EXPECT_EQ(panel()->pos().y(), 0);
    EXPECT_GT(panel()->findChild<QScrollArea*>("popupMenuScroll")->verticalScrollBar()->maximum(), 0);
}

TEST_F(PopupMenuTest, ASecondRightMenuReplacesTheFirstAndEachClosesAfterFiveMinutes) {
    // Gives the kind of builder `showRightMenu` expects: it receives a close function and returns
    // a new panel. Handing that function to the route makes a click on an entry close this menu.
    auto build = [this](const QString& text) {
        return [this, text](std::function<void()> close) {
            auto route = std::make_shared<MenuRoute>();
            route->setClose(close);
            return new PopupMenu(*window.context, buildMenuItems(*window.context, {button(text, {})}, config, route));
        };
    };
    tabbar_widget::showRightMenu(*window.context, build("first"), QPoint(590, 390));
    WidgetTestWindow::settle();
    PopupMenu* first = panel();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(window.root->rect().contains(QRect(first->pos(), first->size())));
    // Unlike a menu from `showMenu`, this one puts no barrier over the window.
    EXPECT_FALSE(window.root->findChild<QWidget*>("menuBarrier"));
    tabbar_widget::showRightMenu(*window.context, build("second"), QPoint(20, 20));
    WidgetTestWindow::settle();
    // Counted rather than looked up with `panel()`, which would not reveal a first menu left
    // behind.
    ASSERT_EQ(window.root->findChildren<QWidget*>("popupMenu").size(), 1);
    EXPECT_EQ(panel()->pos(), QPoint(20, 20));
    // 300 * 1000 ms are the five minutes after which the menu closes by itself.
    window.timers.advance(300 * 1000);
    WidgetTestWindow::settle();
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(PopupMenuTest, TheCardCastsTheShadowOfItsElevationAndEightWithoutOne) {
    // Measures the shadow for one elevation and closes the menu, so the next call finds only its
    // own panel.
    auto rowsAt = [this](std::optional<double> elevation) {
        auto route = open(elevation);
        EXPECT_EQ(panel()->surface().elevation, elevation.value_or(8));
        const int rows = shadowRows(window.root->grab().toImage());
        route->pop();
        WidgetTestWindow::settle();
        return rows;
    };
    // No elevation gives no shadow at all, which also shows that the page right below the card has
    // the colour `shadowRows` compares with.
    EXPECT_EQ(rowsAt(0), 0);
    const int low = rowsAt(2);
    const int usual = rowsAt(8);
    const int high = rowsAt(16);
    EXPECT_GT(low, 0);
    EXPECT_LT(low, usual);
    EXPECT_LT(usual, high);
    // Left out, the elevation has to look the same as 8 on screen, not just carry the same number.
    EXPECT_EQ(rowsAt(std::nullopt), usual);
}

TEST_F(PopupMenuTest, ItOpensAtOnceInItsThemesLookWithItsShadow) {
    // Taken before opening, since the window may already have timers of its own; only an added one
    // would betray a transition.
    const std::size_t pending = window.timers.pending();
    open(std::nullopt);
    // Nothing waits to run: there is no opening transition.
    EXPECT_EQ(window.timers.pending(), pending);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->surface(), menuSurface(theme::ThemeData::lightTheme(), std::nullopt));
    const QImage image = window.root->grab().toImage();
    EXPECT_EQ(cardPixel(image), *theme::ThemeData::lightTheme().popupMenuBackground);
    EXPECT_GT(shadowRows(image), 0);
}

// The line between groups of entries is the theme's divider colour, not the style's dark line.
TEST_F(PopupMenuTest, TheDividerIsDrawnInTheThemesDividerColour) {
    open(std::nullopt);
    auto* line = panel()->findChild<QWidget*>("popupMenuDividerLine");
    ASSERT_NE(line, nullptr);
    // The middle of the line, so that its ends cannot affect the colour.
    const QPoint middle = line->mapTo(window.root.get(), line->rect().center());
    const QColor shown(window.root->grab().toImage().pixel(middle));
    // The theme's divider colour, translucent, over the card.
    const QColor divider = theme::toColor(theme::ThemeData::lightTheme().colors.divider);
    const QColor card = theme::toColor(*theme::ThemeData::lightTheme().popupMenuBackground);
    // Blends one channel by the divider's alpha: 0 gives the card, 255 the line. For instance, 0
    // over 255 at alpha 51 gives 255 + (0 - 255) * 51 / 255 = 204. The integer division may be off
    // by one from what the painter computes, hence the tolerance of 2 below.
    const auto over = [&](int line, int below) { return below + (line - below) * divider.alpha() / 255; };
    EXPECT_NEAR(shown.red(), over(divider.red(), card.red()), 2);
    EXPECT_NEAR(shown.green(), over(divider.green(), card.green()), 2);
    EXPECT_NEAR(shown.blue(), over(divider.blue(), card.blue()), 2);
}

TEST_F(PopupMenuTest, AThemeChangeWhileItShowsBlendsTheCardAndItsTextsOver200Ms) {
    open(std::nullopt);
    const MenuSurface light = menuSurface(theme::ThemeData::lightTheme(), std::nullopt);
    const MenuSurface dark = menuSurface(theme::ThemeData::darkTheme(), std::nullopt);
    ASSERT_EQ(panel()->surface(), light);
    // The text is dark on a light card here, so its darkest pixel is the one to check; after the
    // change it is the lightest.
    EXPECT_LT(textLightness(window.root->grab().toImage()).first, 60);

    setTheme(theme::Brightness::dark);
    // The blend starts from the old look: without any time passing, nothing has changed yet.
    EXPECT_EQ(panel()->surface(), light);
    window.timers.advance(100);
    const MenuSurface halfway = panel()->surface();
    // Pointers to members let one loop check both colours: halfway, each must have left the light
    // value and not yet reached the dark one.
    for (auto part : {&MenuSurface::background, &MenuSurface::textColor}) {
        EXPECT_NE(halfway.*part, light.*part);
        EXPECT_NE(halfway.*part, dark.*part);
    }
    // The painted card has to match the blended value, not only the value the panel reports.
    EXPECT_EQ(cardPixel(window.root->grab().toImage()), halfway.background);
    // Now at 199 ms. Together with the last millisecond below, this pins the length to 200 ms: not
    // finished before, finished exactly then.
    window.timers.advance(99);
    EXPECT_NE(panel()->surface().background, dark.background);
    EXPECT_NE(panel()->surface().textColor, dark.textColor);
    EXPECT_NE(cardPixel(window.root->grab().toImage()), dark.background);
    window.timers.advance(1);
    EXPECT_EQ(panel()->surface(), dark);
    const QImage image = window.root->grab().toImage();
    EXPECT_EQ(cardPixel(image), dark.background);
    EXPECT_GT(textLightness(image).second, 200);
}

// The parameter is the theme's brightness; the window and the helpers come from `PopupMenuTest`.
class PopupMenuPicture : public PopupMenuTest, public ::testing::WithParamInterface<theme::Brightness> {};

TEST_P(PopupMenuPicture, TheMenuOverThePageInTheLightAndTheDarkTheme) {
    // Set before the menu opens, so the card takes the theme's look at once and no blend has to
    // run out.
    setTheme(GetParam());
    open(std::nullopt);
    const QImage image = quillmar::testing::saveScreenshot(
        window.root.get(), GetParam() == theme::Brightness::light ? "popup-menu-light.png" : "popup-menu-dark.png");
    EXPECT_EQ(cardPixel(image), menuSurface(window.context->themeData(), std::nullopt).background);
    EXPECT_GT(shadowRows(image), 0);
    // A card without texts or shadow would hold only a few colours; smooth text and the shadow
    // bring many more.
    EXPECT_GT(quillmar::testing::distinctColours(image), 20);
}

INSTANTIATE_TEST_SUITE_P(Themes, PopupMenuPicture,
                         ::testing::Values(theme::Brightness::light, theme::Brightness::dark));

}  // namespace
}  // namespace quillmar::desktop
