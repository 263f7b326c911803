// The custom-painted clickables: a click is a press and a release on the same control, and their
// pictures in each state (at rest, under the pointer, pressed) in the light and the dark theme,
// with checks of the pixels that carry each state.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <ostream>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/action_icon.h"
#include "ui/desktop/widgets/tab_strip.h"
#include "ui/desktop/widgets/window_action_panel.h"

namespace quillmar::desktop {
namespace {

using quillmar::testing::WidgetTestWindow;

// An opaque mid-grey laid behind controls that may paint nothing. Finding it at a probe point
// means the control left that pixel alone, whatever the theme, because it does not come from the
// theme data.
constexpr QRgb kBackdrop = 0xFF808080;

// Sends the enter event straight to the widget, so the real pointer stays where it is and several
// controls can look hovered in one picture. The same point serves as local, scene and global
// position.
void hover(QWidget* widget, QPoint at = QPoint(2, 2)) {
    QEnterEvent event(at, at, at);
    QApplication::sendEvent(widget, &event);
}

// Compares channel by channel and ignores alpha. Against 0x80, a channel of 0x88 still counts as
// near and 0x89 does not.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// True when some pixel of `area` is close to `colour`.
bool shows(const QImage& image, const QRect& area, QRgb colour) {
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence `<=`.
    // An empty area runs no iteration and gives false.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixel(x, y), colour)) {
                return true;
            }
        }
    }
    return false;
}

// The box belongs to `parent`. Controls placed in it use its coordinates, so a control's position
// in the picture is the box's origin plus its own.
QWidget* backdrop(QWidget* parent, const QRect& place) {
    auto* box = new QWidget(parent);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("background: %1;").arg(theme::cssColor(kBackdrop)));
    box->setGeometry(place);
    box->show();
    return box;
}

// The pointer moves to `at` over `widget` (sent to it: the window system drops a move to where the
// pointer already is, as in the same test of the other theme).
void pointAt(QWidget* widget, QPoint at) {
    // No button is given, so this is a plain hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// With `tappable` false, onTap is an empty function, which makes the icon inert. The box is 27
// pixels wide, so an icon at x = 10 covers columns 10 to 36.
ActionIcon* actionIcon(QWidget* row, WidgetTestWindow& window, QPoint at, bool isClose, bool tappable) {
    auto* icon = new ActionIcon(*window.context,
                                ActionIconOptions{.message = std::nullopt,
                                                  .icon = widgets::Icon::close,
                                                  .onTap = tappable ? std::function<void()>([] {}) : nullptr,
                                                  .onTapDown = {},
                                                  .isClose = isClose,
                                                  .iconSize = 12,
                                                  .boxSize = 27},
                                row);
    icon->move(at);
    icon->show();
    return icon;
}

// Builds one window holding the controls in their different states. The positions set in shoot()
// and the pixels read in the test are tied together: moving a control means changing its probe
// too.
class ClickablesPicture : public ::testing::TestWithParam<theme::Brightness> {
  protected:
    WidgetTestWindow window{common::DesktopType::remote, QSize(420, 240)};

    QImage shoot() {
        // The brightness goes in before the theme data is read, so both the applied theme and the
        // colours taken from `t` are those of the parameter.
        window.context->brightness.set(GetParam());
        theme::applyTheme(window.root.get(), window.context->themeData());
        const theme::ThemeData& t = window.context->themeData();

        // Five icons, 40 pixels apart: plain at rest, plain hovered, close at rest, close hovered,
        // and a hovered close without an action.
        QWidget* icons = backdrop(window.root.get(), QRect(0, 0, 210, 45));
        actionIcon(icons, window, QPoint(10, 10), false, true);
        hover(actionIcon(icons, window, QPoint(50, 10), false, true));
        actionIcon(icons, window, QPoint(90, 10), true, true);
        hover(actionIcon(icons, window, QPoint(130, 10), true, true));
        hover(actionIcon(icons, window, QPoint(170, 10), true, false));

        // Starts at y = 45, directly below the icons' backdrop, whose last row is 44.
        QWidget* closes = backdrop(window.root.get(), QRect(10, 45, 60, 28));
        const QColor glyph = QColor::fromRgba(t.tabbar.unSelectedIconColor);
        // This fill is chosen here and not by the theme, so the same value can be looked for in
        // both themes.
        const QColor fill = QColor::fromRgba(0xFF2050A0);
        auto* rest = new TabCloseButton(closes);
        rest->move(5, 5);
        rest->setShown(true, glyph, fill);
        rest->show();
        auto* hovered = new TabCloseButton(closes);
        hovered->move(35, 5);
        hovered->setShown(true, glyph, fill);
        hovered->show();
        hover(hovered);

        // The items sit directly on the window root, without a grey backdrop, so an item at rest
        // is compared with the page colour instead.
        auto item = [&](int y) {
            auto* view = new TabDropDownItem(
                *window.context, QStringLiteral("2. Build server"), [] { return true; }, [] {}, [] {},
                window.root.get());
            view->setGeometry(10, y, 200, TabDropDownButton::kItemHeight);
            view->show();
            return view;
        };
        item(80);
        hover(item(115));
        TabDropDownItem* closeHovered = item(150);
        // The enter event lands at (2, 2), away from the close icon. A separate move to the middle
        // of closeRect() is needed to put the pointer on the icon.
        hover(closeHovered);
        pointAt(closeHovered, closeHovered->closeRect().center());

        QWidget* buttons = backdrop(window.root.get(), QRect(230, 10, 180, 200));
        // Three buttons at y = 10, 75 and 140: at rest, hovered and held down.
        auto button = [&](int y) {
            auto* b = new widgets::FixedWidthButton(
                *window.context, QStringLiteral("Install"), [] {}, buttons);
            b->move(15, y);
            b->show();
            return b;
        };
        button(10);
        hover(button(75));
        m_pressed = button(140);
        // The press has no release here, because the button must still be down when the screenshot
        // is taken. TearDown() sends the release.
        QTest::mousePress(m_pressed, Qt::LeftButton, {}, QPoint(20, 10));

        // The test reads no pixel of this icon on its own; it is there for the saved picture and
        // the count of colours.
        auto* turn = new widgets::AnimatedRotationWidget(
            widgets::iconPixmap(widgets::Icon::info, 24, glyph), [] {}, {}, window.root.get());
        turn->move(10, 195);
        turn->show();
        WidgetTestWindow::settle();
        // Each theme has its own file name, so the second run does not overwrite the picture of
        // the first.
        const QString name = GetParam() == theme::Brightness::light ? QStringLiteral("clickables-light.png")
                                                                    : QStringLiteral("clickables-dark.png");
        return quillmar::testing::saveScreenshot(window.root.get(), name);
    }
    // Runs before the fixture's members are destroyed, so the button still exists. The pointer is
    // null when shoot() never got as far as the press. The release ends the press begun there, at
    // the same point.
    void TearDown() override {
        if (m_pressed != nullptr) {
            QTest::mouseRelease(m_pressed, Qt::LeftButton, {}, QPoint(20, 10));
        }
    }

    QWidget* m_pressed = nullptr;
};

// The probe points are written as sums: the backdrop's origin, the control's place in it, then a
// point inside the control.
TEST_P(ClickablesPicture, EachStateIsPaintedWhereItShows) {
    const QImage image = shoot();
    const theme::ThemeData& t = window.context->themeData();
    const QRgb page = t.scaffoldBackground;
    // Action icons: a box filled only under the pointer, red for a close action, never when inert.
    EXPECT_TRUE(near(image.pixel(11, 11), kBackdrop));
    // One pixel inside the corner of the icon at (50, 10). The hover colour is left open; it only
    // has to differ from the backdrop.
    EXPECT_FALSE(near(image.pixel(51, 11), kBackdrop));
    EXPECT_TRUE(near(image.pixel(91, 11), kBackdrop));
    EXPECT_TRUE(near(image.pixel(131, 11), ActionIcon::kCloseHover));
    // The icon starts at (130, 10) and its box is 27 wide, so adding 13 each way gives the middle
    // pixel (143, 23), where the strokes of the cross meet.
    EXPECT_GT(QColor(image.pixel(143, 23)).lightness(), 200) << "the white cross of the hovered close";
    // This icon is hovered and marked as a close action, yet without onTap it has to stay
    // unfilled.
    EXPECT_TRUE(near(image.pixel(171, 11), kBackdrop));
    // A tab's close button fills its circle under the pointer.
    EXPECT_TRUE(near(image.pixel(10 + 5 + 4, 45 + 5 + 9), kBackdrop));
    // x = 10 + 35 + 4 = 49 and y = 45 + 5 + 9 = 59: near the left side of the button, inside the
    // circle but clear of the glyph in the middle.
    EXPECT_TRUE(near(image.pixel(10 + 35 + 4, 45 + 5 + 9), 0xFF2050A0));
    // Drop-down items: the hover colour under the pointer, the red cross over the close icon.
    EXPECT_TRUE(near(image.pixel(12, 82), page));
    EXPECT_TRUE(near(image.pixel(12, 117), t.hoverColor));
    // The area covers x from 178 to 193, ending 16 pixels before the item's right edge. The whole
    // area is searched because the thin cross covers few of its pixels. This item is hovered, but
    // not on its close icon, so no red may appear.
    EXPECT_FALSE(shows(image, QRect(10 + 200 - 16 - 16, 115, 16, 32), 0xFFF44336));
    EXPECT_TRUE(shows(image, QRect(10 + 200 - 16 - 16, 150, 16, 32), 0xFFF44336));
    // The fixed-width button: filled blue only while pressed.
    EXPECT_TRUE(near(image.pixel(230 + 15 + 4, 10 + 10 + 20), kBackdrop));
    // Here x = 249 and y = 170, four pixels in from the left edge of the button that is held down.
    EXPECT_TRUE(near(image.pixel(230 + 15 + 4, 10 + 140 + 20), 0xFF0071FF));
    // Guards against a picture that is blank or nearly so.
    EXPECT_GT(quillmar::testing::distinctColours(image), 20);
}

INSTANTIATE_TEST_SUITE_P(Themes, ClickablesPicture,
                         ::testing::Values(theme::Brightness::light, theme::Brightness::dark));

// A control on its own in a window, and how many times its action ran.
struct Clickable {
    // Owned by the window it was built in, so it is valid only as long as that window.
    QWidget* target;
    // Shared with the callback, because the counter must outlive the function that builds the
    // control.
    std::shared_ptr<int> acted;
};

struct ClickCase {
    const char* name;
    // Builds the control inside the window passed in and returns the widget to click, which may be
    // a child of the one created.
    std::function<Clickable(WidgetTestWindow&)> make;
};

// GoogleTest finds this overload by argument type and prints the name for a failing case, instead
// of the raw bytes of the struct.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

TabInfo tabInfo() { return TabInfo{"peer", "peer", {}, {}, true, {}, {}, {}}; }

// clang-format off
const ClickCase kClickCases[] = {
    {"a tab", [](WidgetTestWindow& window) {
         auto acted = std::make_shared<int>(0);
         auto* tab = new TabView(*window.context, DesktopTabType::remoteScreen, TabLook{}, tabInfo(), window.root.get());
         tab->setActions([acted] { ++*acted; }, {});
         return Clickable{tab, acted};
     }},
    {"a tab's close button", [](WidgetTestWindow& window) {
         // The tab's own action is left empty and only the close action counts, so a click that
         // reached the tab instead of its button would leave the counter at 0.
         auto acted = std::make_shared<int>(0);
         auto* tab = new TabView(*window.context, DesktopTabType::remoteScreen, TabLook{}, tabInfo(), window.root.get());
         tab->setActions({}, [acted] { ++*acted; });
         tab->setPlace(0, 0, true);
         tab->show();
         hover(tab);
         return Clickable{tab->closeButton(), acted};
     }},
    {"an action icon", [](WidgetTestWindow& window) {
         auto acted = std::make_shared<int>(0);
         auto* icon = new ActionIcon(*window.context,
                                     ActionIconOptions{.message = std::nullopt, .icon = widgets::Icon::close,
                                                       .onTap = [acted] { ++*acted; }, .onTapDown = {},
                                                       .isClose = false, .iconSize = 12, .boxSize = 27},
                                     window.root.get());
         return Clickable{icon, acted};
     }},
    {"an item of the drop-down", [](WidgetTestWindow& window) {
         // The last callback is empty, so only the item's own action can raise the counter.
         auto acted = std::make_shared<int>(0);
         auto* item = new TabDropDownItem(*window.context, "1. peer", [] { return false; }, [acted] { ++*acted; }, {},
                                          window.root.get());
         item->resize(200, TabDropDownButton::kItemHeight);
         return Clickable{item, acted};
     }},
    {"the rotating icon", [](WidgetTestWindow& window) {
         auto acted = std::make_shared<int>(0);
         auto* turn = new widgets::AnimatedRotationWidget(widgets::iconPixmap(widgets::Icon::info, 24, Qt::black),
                                                          [acted] { ++*acted; }, {}, window.root.get());
         return Clickable{turn, acted};
     }},
};
// clang-format on

class ClickTest : public ::testing::TestWithParam<ClickCase> {};

// One counter runs through all the steps. Each check for 0 therefore also covers the steps before
// it, and the final 1 shows that none of the unfinished clicks was acted on late.
TEST_P(ClickTest, OnlyAPressReleasedOnTheControlActsAndThenOnce) {
    WidgetTestWindow window(common::DesktopType::remote, QSize(400, 200));
    const Clickable control = GetParam().make(window);
    control.target->window()->show();
    control.target->show();
    WidgetTestWindow::settle();
    const QPoint inside(3, 3);
    // Worked out after the window has settled, so the width is the one on screen. For the 200
    // pixel wide item this gives x = 240, 40 pixels beyond its edge.
    const QPoint outside(control.target->width() + 40, 3);
    // A release that no press on the control began.
    QTest::mouseRelease(control.target, Qt::LeftButton, {}, inside);
    EXPECT_EQ(*control.acted, 0);
    // A press dragged off the control before its release.
    QTest::mousePress(control.target, Qt::LeftButton, {}, inside);
    // The move and the release go to the control itself although the point lies outside it, as Qt
    // does for the widget that took the press.
    QTest::mouseMove(control.target, outside);
    QTest::mouseRelease(control.target, Qt::LeftButton, {}, outside);
    EXPECT_EQ(*control.acted, 0);
    // The right button.
    QTest::mouseClick(control.target, Qt::RightButton, {}, inside);
    EXPECT_EQ(*control.acted, 0);
    QTest::mouseClick(control.target, Qt::LeftButton, {}, inside);
    EXPECT_EQ(*control.acted, 1);
}

INSTANTIATE_TEST_SUITE_P(Controls, ClickTest, ::testing::ValuesIn(kClickCases));

}  // namespace
}  // namespace quillmar::desktop
