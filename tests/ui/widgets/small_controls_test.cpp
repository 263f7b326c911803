// The small shared controls: the fixed-width button, the column divider, the type-to-search
// listener and its buffer, and the root refresh wrapper.

#include <gtest/gtest.h>

#include <ostream>

#include <QLabel>
#include <QTest>

#include "tests/support/log_capture.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/dragable_divider.h"
#include "ui/desktop/widgets/list_search_action_listener.h"
#include "ui/desktop/widgets/refresh_wrapper.h"

namespace quillmar::desktop {
namespace {

using quillmar::testing::WidgetTestWindow;

// Tests small controls by the callbacks they fire and the state they show. The type-to-search
// buffer runs through a table of characters and pauses on a hand-driven clock, then once more
// behind its listener with real key events. The button, the divider and the refresh wrapper are
// placed in a test window and given mouse events or lookups. Widgets made with new get the
// window's root as parent, which deletes them.
struct BufferCase {
    const char* name;
    QStringList typed;
    QList<int> gapsMs;  // before each character after the first
    QList<ListSearchAction> actions;
    QString buffer;
};

// Named by its case in the test list.
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferTest : public ::testing::TestWithParam<BufferCase> {};

// A letter equal to the whole buffer steps to the next match and leaves the buffer as it is;
// otherwise it is appended and searched for. After "ab", a further b therefore gives "abb" and a
// search, not a step.
TEST_P(BufferTest, SearchesOrStepsByWhatWasTypedAndWhen) {
    const BufferCase& c = GetParam();
    // Inside quillmar a plain testing:: means the project's own namespace; GoogleTest needs the
    // leading colons.
    testing::ManualTimers timers;
    TimeoutStringBuffer buffer(timers);
    QList<ListSearchAction> actions;
    for (int i = 0; i < c.typed.size(); ++i) {
        // The clock moves before the character goes in, and the first one has no gap, so gapsMs
        // needs one entry fewer than typed. A gap of 1500 ms still continues the word; 1501 ms
        // starts a new one.
        timers.advance(i == 0 ? 0 : c.gapsMs[i - 1]);
        actions << buffer.input(c.typed[i]);
    }
    EXPECT_EQ(actions, c.actions) << c.name;
    EXPECT_EQ(buffer.buffer(), c.buffer) << c.name;
}

using A = ListSearchAction;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, BufferTest, ::testing::Values(
    BufferCase{.name = "the same letter steps", .typed = {"a", "a"}, .gapsMs = {100}, .actions = {A::search, A::next}, .buffer = "a"},
    BufferCase{.name = "upper and lower case", .typed = {"A", "a"}, .gapsMs = {100}, .actions = {A::search, A::next}, .buffer = "a"},
    BufferCase{.name = "a word grows", .typed = {"a", "b"}, .gapsMs = {100}, .actions = {A::search, A::search}, .buffer = "ab"},
    BufferCase{.name = "ab then b", .typed = {"a", "b", "b"}, .gapsMs = {100, 100}, .actions = {A::search, A::search, A::search}, .buffer = "abb"},
    BufferCase{.name = "1500 ms continues", .typed = {"a", "b"}, .gapsMs = {1500}, .actions = {A::search, A::search}, .buffer = "ab"},
    BufferCase{.name = "1501 ms starts anew", .typed = {"a", "b"}, .gapsMs = {1501}, .actions = {A::search, A::search}, .buffer = "b"},
    BufferCase{.name = "a pause then the same letter", .typed = {"a", "a"}, .gapsMs = {2000}, .actions = {A::search, A::search}, .buffer = "a"}));
// clang-format on

TEST(ListSearchActionListener, TypedCharactersSearchOrStepAndOtherKeysDoNot) {
    WidgetTestWindow window;
    // The buffer runs on the window's clock, which this test never advances, so all the keys count
    // as typed without a pause.
    TimeoutStringBuffer buffer(window.timers);
    QStringList seen;
    auto* listener = new ListSearchActionListener(
        buffer, new QLabel("list"), [&](const QString& t) { seen << "next:" + t; },
        [&](const QString& t) { seen << "search:" + t; }, window.root.get());
    listener->show();
    WidgetTestWindow::settle();
    // The listener takes the focus by itself once shown; nothing has clicked on it.
    EXPECT_TRUE(listener->hasFocus());
    QTest::keyClick(listener, Qt::Key_D);
    QTest::keyClick(listener, Qt::Key_D);
    // Down and Return reach neither callback and leave the buffer alone: the o that follows
    // searches for "do", not "o".
    QTest::keyClick(listener, Qt::Key_Down);
    QTest::keyClick(listener, Qt::Key_Return);
    QTest::keyClick(listener, Qt::Key_O);
    EXPECT_EQ(seen, (QStringList{"search:d", "next:d", "search:do"}));
}

// The fill follows the pointer while the button is held, and a tap counts only when the release
// happens on the button.
TEST(FixedWidthButton, PressedItIsFilledAndADragAwayCancelsItWithoutATap) {
    WidgetTestWindow window;
    int taps = 0;
    auto* button = new widgets::FixedWidthButton(
        *window.context, "Install", [&] { ++taps; }, window.root.get());
    button->move(100, 100);
    button->show();
    WidgetTestWindow::settle();
    EXPECT_EQ(button->fontSize(), 20);
    EXPECT_TRUE(button->styleSheet().contains("border: 1px solid white"));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button->pressedDown());
    EXPECT_TRUE(button->styleSheet().contains("background: #0071FF"));
    EXPECT_TRUE(button->styleSheet().contains("border: 1px solid #0071FF"));
    // Far to the right of the button, with the left button still down: the pressed look ends here,
    // before the release.
    QTest::mouseMove(button, QPoint(400, 10));
    EXPECT_FALSE(button->pressedDown());
    EXPECT_TRUE(button->styleSheet().contains("background: transparent"));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(400, 10));
    EXPECT_EQ(taps, 0);
    // A full click afterwards counts once, so a cancelled press leaves nothing behind.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
}

TEST(FixedWidthButton, ALongLabelShrinksToTheLargestSizeThatFitsButNotBelowTwelve) {
    WidgetTestWindow window;
    // 110 px are left for the text: 150 less 8 px of padding and 12 px of space on each side.
    auto widthAt = [&](const QString& text, int size) {
        // Measures with the root's font at a given pixel size, to check the button's choice
        // independently.
        QFont font = window.root->font();
        font.setPixelSize(size);
        return QFontMetrics(font).horizontalAdvance(text);
    };
    widgets::FixedWidthButton medium(*window.context, "Install it now", [] {});
    const int size = medium.fontSize();
    // Guards the test itself: if the text already fitted at 20, nothing would have to shrink and
    // the checks below would prove nothing.
    ASSERT_GT(widthAt("Install it now", 20), 110);
    EXPECT_LT(size, 20);
    EXPECT_LE(widthAt("Install it now", size), 110);
    // One pixel larger no longer fits, so the chosen size is the largest possible and not merely a
    // small enough one.
    EXPECT_GT(widthAt("Install it now", size + 1), 110);
    // Eighty wide letters do not fit even at 12, where the shrinking stops.
    widgets::FixedWidthButton huge(*window.context, QString(80, u'W'), [] {});
    EXPECT_EQ(huge.fontSize(), 12);
}

// Each report is the distance from the previous pointer position, not from the press: 4 to 14
// gives 10, then 14 to 8 gives -6. The vertical change from 50 to 52 does not count.
TEST(DraggableDivider, ReportsTheMovesOfAPressThatStartedOnIt) {
    WidgetTestWindow window;
    QList<double> moves;
    auto* divider = new DraggableDivider([&](double dx) { moves << dx; }, QMargins(4, 0, 4, 0), window.root.get());
    divider->setGeometry(200, 0, 9, 300);
    divider->show();
    WidgetTestWindow::settle();
    EXPECT_EQ(divider->cursor().shape(), Qt::SizeHorCursor);
    // Built by hand to state exactly which buttons are down, here none. The second point is the
    // first shifted by the divider's x of 200.
    QMouseEvent hover(QEvent::MouseMove, QPointF(4, 50), QPointF(204, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &hover);
    EXPECT_TRUE(moves.isEmpty());
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(4, 50));
    QMouseEvent right(QEvent::MouseMove, QPointF(14, 50), QPointF(214, 50), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(divider, &right);
    QMouseEvent left(QEvent::MouseMove, QPointF(8, 52), QPointF(208, 52), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &left);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(8, 52));
    EXPECT_EQ(moves, (QList<double>{10, -6}));
}

// The lookup starts at the given view and climbs through its parents, so the wrapper finds itself
// as well as being found from a label two levels down.
TEST(RefreshWrapper, IsFoundFromAnyViewBelowItAndItsAbsenceIsLogged) {
    WidgetTestWindow window;
    QWidget* inner = nullptr;
    auto* wrapper = new RefreshWrapper(
        [&](QWidget*) {
            auto* page = new QWidget;
            // Set while the wrapper is being constructed; the first lookup relies on the builder
            // having run by then.
            inner = new QLabel("inner", page);
            return page;
        },
        window.root.get());
    EXPECT_EQ(RefreshWrapper::of(inner), wrapper);
    EXPECT_EQ(RefreshWrapper::of(wrapper), wrapper);
    quillmar::testing::LogCapture capture;
    // The root is the wrapper's parent. Views below are not searched, so the result is null and
    // exactly one line is logged.
    EXPECT_EQ(RefreshWrapper::of(window.root.get()), nullptr);
    EXPECT_EQ(capture.lines("ui::shell"),
              std::vector<std::string>{
                  "RefreshWrapperState not exists in this context, perhaps RefreshWrapper is not exists?"});
}

}  // namespace
}  // namespace quillmar::desktop
