/*
 * Drives the combo box the way a user does: it opens the menu, clicks an entry and compares the
 * reported keys with those expected. The fixture builds boxes in a test window and finds the open
 * menu by object name, while the box's callback collects each reported key in `changed`. The table
 * test, the single tests and the picture test all build on that fixture. The picture test works
 * out the colours it expects by blending the theme's colours over the background it samples.
 */
#include "ui/common/widgets/combo_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <ostream>

#include "tests/support/log_capture.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// One row of the table. `changed` holds keys, not texts, in the order reported: with keys a, b, c,
// a start at b and the choice {2}, it is {"c"}.
struct ChoiceCase {
    const char* name;
    QStringList keys;
    QStringList values;
    QString initialKey;
    QList<int> choices;  // positions in the opened menu, one after the other
    QString shownFirst;
    QStringList changed;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ComboBoxTest : public ::testing::Test {
  protected:
    WidgetTestWindow window{common::DesktopType::remote, QSize(420, 300)};

    // The box belongs to the window root and is always placed at (20, 20), so a second one in the
    // same window has to be moved by the caller.
    ComboBox* make(QStringList keys, QStringList values, const QString& initialKey, bool enabled = true) {
        auto* box = new ComboBox(
            *window.context, std::move(keys), std::move(values), initialKey,
            [this](const QString& key) { changed << key; }, enabled, window.root.get());
        // No layout manages the box, so its height has to be set from the size hint.
        box->setGeometry(20, 20, 260, box->sizeHint().height());
        box->show();
        WidgetTestWindow::settle();
        return box;
    }
    // Looked up afresh on each call, since a choice closes the menu and a kept pointer would
    // dangle. Null means that no menu is open.
    desktop::PopupMenu* menu() const { return window.root->findChild<desktop::PopupMenu*>("popupMenu"); }
    // Without an open menu the list is empty, so the size check in choose() fails cleanly instead
    // of a null pointer being used.
    QList<desktop::PopupMenuItem*> menuItems() const {
        return menu() == nullptr ? QList<desktop::PopupMenuItem*>()
                                 : menu()->findChildren<desktop::PopupMenuItem*>("popupMenuItem");
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void choose(ComboBox* box, int position) {
        box->showPopup();
        WidgetTestWindow::settle();
        ASSERT_LT(position, menuItems().size());
        QTest::mouseClick(menuItems()[position], Qt::LeftButton, {}, QPoint(20, 10));
        // Lets the menu finish closing before the caller looks for it or opens it again.
        WidgetTestWindow::settle();
    }

    QStringList changed;
};

class ComboBoxChoiceTest : public ComboBoxTest, public ::testing::WithParamInterface<ChoiceCase> {};

// What counts is the shown text, not the position. With the texts A, B, B and the choices {2, 1},
// position 2 changes A to B and reports the first key with that text, "b"; position 1 then shows B
// again and reports nothing.
TEST_P(ComboBoxChoiceTest, ShowsItsStartAndReportsOnlyAChangeOfText) {
    const ChoiceCase& c = GetParam();
    ComboBox* box = make(c.keys, c.values, c.initialKey);
    EXPECT_EQ(box->currentValue(), c.shownFirst);
    EXPECT_EQ(box->currentText(), c.shownFirst);
    for (int position : c.choices) {
        choose(box, position);
        EXPECT_EQ(menu(), nullptr) << "a choice closes the menu";
    }
    EXPECT_EQ(changed, c.changed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ComboBoxChoiceTest, ::testing::Values(
    ChoiceCase{.name = "the initial key's text", .keys = {"a", "b", "c"}, .values = {"A", "B", "C"},
               .initialKey = "b", .choices = {2}, .shownFirst = "B", .changed = {"c"}},
    ChoiceCase{.name = "an initial key not among the keys shows the first", .keys = {"a", "b"}, .values = {"A", "B"},
               .initialKey = "zz", .choices = {}, .shownFirst = "A", .changed = {}},
    ChoiceCase{.name = "the shown text again does nothing", .keys = {"a", "b"}, .values = {"A", "B"},
               .initialKey = "b", .choices = {1}, .shownFirst = "B", .changed = {}},
    ChoiceCase{.name = "away and back", .keys = {"a", "b"}, .values = {"A", "B"},
               .initialKey = "a", .choices = {1, 0}, .shownFirst = "A", .changed = {"b", "a"}},
    ChoiceCase{.name = "a repeated text stands for its first key", .keys = {"a", "b", "c"}, .values = {"A", "B", "B"},
               .initialKey = "a", .choices = {2, 1}, .shownFirst = "A", .changed = {"b"}}));
// clang-format on

TEST_F(ComboBoxTest, ListsOfUnequalLengthAreLoggedOnceAndOnlyPairedEntriesShow) {
    // Must exist before the box is built, because the mismatch is expected in the log as soon as
    // make() returns.
    quillmar::testing::LogCapture capture;
    // The key "c" has no text to pair with, so it is dropped and the start falls back to the first
    // entry, A.
    ComboBox* box = make({"a", "b", "c"}, {"A", "B"}, "c");
    EXPECT_EQ(capture.lines("ui::widgets"),
              std::vector<std::string>{"ComboBox: 3 keys but 2 values; only the first 2 are shown"});
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentValue(), QStringLiteral("A"));
    choose(box, 1);
    choose(box, 0);
    EXPECT_EQ(changed, (QStringList{"b", "a"}));
    // Opening the menu and choosing twice has added no second line.
    EXPECT_EQ(capture.lines("ui::widgets").size(), 1u);
    // A box whose lists match in length logs nothing, so the count stays at 1.
    make({"a"}, {"A"}, "a");
    EXPECT_EQ(capture.lines("ui::widgets").size(), 1u);
}

TEST_F(ComboBoxTest, ItsMenuIsRaisedTo16WithOneEntryPerTextOverTheBox) {
    ComboBox* box = make({"a", "b", "c"}, {"Console", "RDP alice", "RDP bob"}, "a");
    box->showPopup();
    WidgetTestWindow::settle();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->surface().elevation, 16);
    QStringList texts;
    for (desktop::PopupMenuItem* item : menuItems()) {
        texts << item->findChild<QLabel*>()->text();
        EXPECT_EQ(item->height(), 42);
    }
    EXPECT_EQ(texts, (QStringList{"Console", "RDP alice", "RDP bob"}));
    EXPECT_GE(menu()->width(), box->width());
    // The box is a direct child of the root, so its pos() is in the same coordinates as the mapped
    // corner: the menu opens over the box, not below it.
    EXPECT_EQ(menu()->mapTo(window.root.get(), QPoint(0, 0)), box->pos());
    // A click outside closes it without a choice.
    QTest::mouseClick(window.root->findChild<QWidget*>("menuBarrier"), Qt::LeftButton, {}, QPoint(400, 280));
    WidgetTestWindow::settle();
    EXPECT_EQ(menu(), nullptr);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ComboBoxTest, DisabledItCannotBeOpened) {
    // Tries both ways in, the direct call and a click on the box.
    ComboBox* box = make({"a", "b"}, {"A", "B"}, "a", false);
    box->showPopup();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, 20));
    WidgetTestWindow::settle();
    EXPECT_EQ(menu(), nullptr);
}

// Deletes the box while its menu is open; the lookup under the window root must then find no menu
// left behind.
TEST_F(ComboBoxTest, AMenuStillOpenWhenItsBoxGoesClosesWithIt) {
    ComboBox* box = make({"a", "b"}, {"A", "B"}, "a");
    box->showPopup();
    WidgetTestWindow::settle();
    ASSERT_NE(menu(), nullptr);
    delete box;
    WidgetTestWindow::settle();
    EXPECT_EQ(menu(), nullptr);
}

// The tolerance applies to each channel separately. The default of 6 is for matching a colour; a
// larger value serves to ask whether two colours are clearly apart.
bool near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// `colour` laid over `ground`, as it is painted.
QRgb over(QColor colour, QRgb ground) {
    // Each channel is weighted by the alpha and rounded: half-transparent black over a channel of
    // 200 gives about 100, and an opaque colour comes out unchanged.
    const double a = colour.alphaF();
    auto mix = [a](int top, int below) { return static_cast<int>(std::lround(top * a + below * (1 - a))); };
    return qRgb(mix(colour.red(), qRed(ground)), mix(colour.green(), qGreen(ground)),
                mix(colour.blue(), qBlue(ground)));
}

// The pixel of `area` farthest in lightness from `ground`: the core of a text or an icon.
QRgb strongest(const QImage& image, const QRect& area, QRgb ground) {
    // Smoothed edges are blends with the ground, so the pixel farthest from it carries the full
    // colour. The distance starts at -1 so that the first pixel is always taken; an empty area
    // returns `ground`. On a tie the earlier pixel stays.
    QRgb best = ground;
    int distance = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = std::abs(QColor(image.pixel(x, y)).lightness() - QColor(ground).lightness());
            if (d > distance) {
                distance = d;
                best = image.pixel(x, y);
            }
        }
    }
    return best;
}

class ComboBoxPicture : public ComboBoxTest, public ::testing::WithParamInterface<theme::Brightness> {};

TEST_P(ComboBoxPicture, TheIconAt15FromTheRightAndTheTextsInTheColourOfTheirState) {
    window.context->brightness.set(GetParam());
    theme::applyTheme(window.root.get(), window.context->themeData());
    const QString longText = QStringLiteral("RDP session of a user with a very long name indeed");
    // Too long for the box, to check that the text does not run into the strip right of the icon.
    ComboBox* enabled = make({"a", "b"}, {longText, "Console"}, "a");
    ComboBox* disabled = make({"a", "b"}, {"Console", "RDP"}, "a", false);
    // make() puts both boxes at the same place, so this one moves down to be seen and measured.
    disabled->move(20, 90);
    WidgetTestWindow::settle();
    const QString name = GetParam() == theme::Brightness::light ? QStringLiteral("combo-box-light.png")
                                                                : QStringLiteral("combo-box-dark.png");
    const QImage image = quillmar::testing::saveScreenshot(window.root.get(), name);

    // Sampled inside the box, 5 pixels from its left edge, before the text area that starts at 15.
    const QRgb ground = image.pixel(enabled->x() + 5, enabled->y() + ComboBox::kBoxHeight / 2);
    // Enabled, the theme's title colour; disabled, the disabled text colour.
    const QColor title = theme::toColor(window.context->themeData().textColor);
    const QColor faded = *disabledTextColor(*window.context, false);
    // If the two colours were within 20 of each other, the checks below could pass with the wrong
    // state's colour, so the test stops here.
    ASSERT_FALSE(near(over(title, ground), over(faded, ground), 20));
    for (auto [box, colour] : {std::pair{enabled, title}, std::pair{disabled, faded}}) {
        const QRect icon = box->iconRect().translated(box->pos());
        // right() is the last column of the icon, hence the extra 1: in a box 260 wide, an icon
        // ending at column 244 leaves 260 - 244 - 1 = 15.
        EXPECT_EQ(box->width() - box->iconRect().right() - 1, 15);
        EXPECT_TRUE(near(strongest(image, icon, ground), over(colour, ground))) << "the icon";
        // Nothing is drawn between the icon and the border.
        const QRect right(icon.right() + 2, icon.top(), box->width() - box->iconRect().right() - 5, icon.height());
        EXPECT_TRUE(near(strongest(image, right, ground), ground));
        // Ends just before the icon and keeps 8 pixels off the top and bottom, so that neither the
        // icon nor the border is taken for text.
        const QRect text(box->x() + 15, box->y() + 8, box->iconRect().left() - 15, ComboBox::kBoxHeight - 16);
        EXPECT_TRUE(near(strongest(image, text, ground), over(colour, ground))) << "the text";
    }

    enabled->showPopup();
    WidgetTestWindow::settle();
    const QString open = GetParam() == theme::Brightness::light ? QStringLiteral("combo-box-open-light.png")
                                                                : QStringLiteral("combo-box-open-dark.png");
    const QImage opened = quillmar::testing::saveScreenshot(window.root.get(), open);
    EXPECT_GT(quillmar::testing::distinctColours(opened), 20);
}

INSTANTIATE_TEST_SUITE_P(Themes, ComboBoxPicture, ::testing::Values(theme::Brightness::light, theme::Brightness::dark));

}  // namespace
}  // namespace quillmar::widgets
