#include "ui/desktop/widgets/anchored_popup_menu.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/shell_window.h"

namespace quillmar::desktop {
namespace {

using quillmar::testing::ShellWindow;

QCoro::Task<bool> answerFalse() { co_return false; }
QCoro::Task<> ignoreWrite(bool) { co_return; }
QCoro::Task<bool> answerTrue() { co_return true; }
QCoro::Task<> recordWrite(QList<bool>* writes, bool value) {
    *writes << value;
    co_return;
}
QCoro::Task<bool> awaitClosed(async::Future<bool> closed) { co_return co_await closed; }

std::shared_ptr<MenuEntryButton> button(const QString& text, std::function<void()> proc) {
    auto entry = std::make_shared<MenuEntryButton>();
    entry->childBuilder = [text](const TextStyle&) -> QWidget* { return new QLabel(text); };
    entry->proc = std::move(proc);
    entry->dismissOnClicked = true;
    return entry;
}

class PopupMenuTest : public ::testing::Test {
  protected:
    ShellWindow window{common::DesktopType::main, QSize(600, 400)};
    MenuConfig config;
    QStringList actions;

    std::vector<std::shared_ptr<MenuEntryBase>> entries() {
        return {button("Open in a new window with a long label", [this] { actions << "open"; }),
                std::make_shared<MenuEntryDivider>(), MenuEntrySwitch::create("Show", answerFalse, ignoreWrite),
                button("Close", [this] { actions << "close"; })};
    }
    PopupMenu* panel() const { return window.root->findChild<PopupMenu*>("popupMenu"); }
};

TEST_F(PopupMenuTest, TheMenuStaysInsideTheWindowNearItsEdges) {
    for (const QRectF& anchor : {QRectF(590, 20, 10, 10), QRectF(20, 390, 10, 10), QRectF(595, 395, 5, 5)}) {
        auto route = std::make_shared<MenuRoute>();
        auto closed = anchored_popup_menu::showMenu(*window.context, route,
                                                    buildMenuItems(*window.context, entries(), config, route), anchor);
        ShellWindow::settle();
        PopupMenu* menu = panel();
        ASSERT_NE(menu, nullptr);
        const QRect inWindow(menu->mapTo(window.root.get(), QPoint(0, 0)), menu->size());
        EXPECT_TRUE(window.root->rect().contains(inWindow)) << anchor.x() << "," << anchor.y();
        EXPECT_GT(menu->width(), 0);
        route->pop();
        ShellWindow::settle();
        EXPECT_TRUE(closed.isReady());
    }
}

TEST_F(PopupMenuTest, AnEntryClosesTheMenuThenActsAndAClickOutsideOnlyCloses) {
    auto route = std::make_shared<MenuRoute>();
    auto closed = quillmar::testing::start(awaitClosed(anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, entries(), config, route), QRectF(10, 10, 10, 10))));
    ShellWindow::settle();
    auto items = panel()->findChildren<QPushButton*>("menuEntryAction");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->height(), 20);
    items[1]->click();
    EXPECT_EQ(actions, QStringList{"close"});
    EXPECT_TRUE(closed->done);
    ShellWindow::settle();
    EXPECT_EQ(panel(), nullptr);

    auto again = std::make_shared<MenuRoute>();
    auto closedAgain = anchored_popup_menu::showMenu(
        *window.context, again, buildMenuItems(*window.context, entries(), config, again), QRectF(10, 10, 10, 10));
    ShellWindow::settle();
    QTest::mouseClick(window.root->findChild<QWidget*>("menuBarrier"), Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_TRUE(closedAgain.isReady());
    EXPECT_EQ(actions, QStringList{"close"});
}

TEST_F(PopupMenuTest, ADisabledEntryIsGreyAndEnablingItWhileOpenTakesEffect) {
    auto entry = button("Later", [this] { actions << "later"; });
    entry->enabled = std::make_shared<utils::Observable<bool>>(false);
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, {entry}, config, route), QRectF(10, 10, 10, 10));
    ShellWindow::settle();
    auto* action = panel()->findChild<QPushButton*>("menuEntryAction");
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->findChild<QLabel*>()->styleSheet().contains("rgba(158,158,158,255)"));
    entry->enabled->set(true);
    EXPECT_TRUE(action->isEnabled());
    action->click();
    EXPECT_EQ(actions, QStringList{"later"});
}

TEST_F(PopupMenuTest, ASwitchShowsItsValueAndFollowsItsObservable) {
    auto shared = std::make_shared<utils::Observable<bool>>(true);
    auto entry = std::make_shared<MenuEntrySwitchSync>("Pin", shared, ignoreWrite);
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, {entry}, config, route), QRectF(10, 10, 10, 10));
    ShellWindow::settle();
    auto* box = panel()->findChild<QCheckBox*>("menuEntryCheckbox");
    EXPECT_TRUE(box->isChecked());
    shared->set(false);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(shared->value());
    EXPECT_TRUE(box->isChecked());
}

TEST_F(PopupMenuTest, ADisabledSwitchShowsItsValueAndOnceEnabledOnlyItsCheckboxActs) {
    auto enabled = std::make_shared<utils::Observable<bool>>(false);
    QList<bool> writes;
    auto entry = MenuEntrySwitch::create(
        "Show", answerTrue, [&writes](bool value) { return recordWrite(&writes, value); }, {}, enabled);
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(
        *window.context, route, buildMenuItems(*window.context, {entry}, config, route), QRectF(10, 10, 10, 10));
    ShellWindow::settle();
    auto* box = panel()->findChild<QCheckBox*>("menuEntryCheckbox");
    auto* row = panel()->findChild<QPushButton*>("menuEntryRow");
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    row->click();
    box->click();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_FALSE(closed.isReady());

    enabled->set(true);
    EXPECT_TRUE(box->isEnabled());
    row->click();  // the row keeps the state it was built with
    EXPECT_TRUE(writes.isEmpty());
    box->click();
    EXPECT_EQ(writes, QList<bool>{false});
    EXPECT_TRUE(closed.isReady());
}

TEST_F(PopupMenuTest, ALongEntryWidensTheMenuUpToTheWindowAndATallMenuScrolls) {
    auto widthFor = [this](const QString& text) {
        auto route = std::make_shared<MenuRoute>();
        auto closed = anchored_popup_menu::showMenu(*window.context, route,
                                                    buildMenuItems(*window.context, {button(text, {})}, config, route),
                                                    QRectF(10, 10, 10, 10));
        ShellWindow::settle();
        const int width = panel()->width();
        route->pop();
        ShellWindow::settle();
        return width;
    };
    const int narrow = widthFor(QStringLiteral("Close"));
    const QString longText = QStringLiteral("An entry whose text is much longer than the others");
    const int wide = widthFor(longText);
    EXPECT_GT(wide, narrow);
    EXPECT_GE(wide, QLabel(longText).sizeHint().width());
    EXPECT_EQ(widthFor(longText.repeated(8)), 600);

    std::vector<std::shared_ptr<MenuEntryBase>> many;
    for (int i = 0; i < 40; ++i) many.push_back(button(QStringLiteral("Entry %1").arg(i), {}));
    auto route = std::make_shared<MenuRoute>();
    auto closed = anchored_popup_menu::showMenu(*window.context, route,
                                                buildMenuItems(*window.context, many, config, route),
                                                QRectF(10, 10, 10, 10));
    ShellWindow::settle();
    EXPECT_EQ(panel()->height(), 400);
    EXPECT_EQ(panel()->pos().y(), 0);
    EXPECT_GT(panel()->findChild<QScrollArea*>("popupMenuScroll")->verticalScrollBar()->maximum(), 0);
}

TEST_F(PopupMenuTest, ASecondRightMenuReplacesTheFirstAndEachClosesAfterFiveMinutes) {
    auto build = [this](const QString& text) {
        return [this, text](std::function<void()> close) {
            auto route = std::make_shared<MenuRoute>();
            route->setClose(close);
            return new PopupMenu(buildMenuItems(*window.context, {button(text, {})}, config, route));
        };
    };
    tabbar_widget::showRightMenu(*window.context, build("first"), QPoint(590, 390));
    ShellWindow::settle();
    PopupMenu* first = panel();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(window.root->rect().contains(QRect(first->pos(), first->size())));
    EXPECT_FALSE(window.root->findChild<QWidget*>("menuBarrier"));
    tabbar_widget::showRightMenu(*window.context, build("second"), QPoint(20, 20));
    ShellWindow::settle();
    ASSERT_EQ(window.root->findChildren<QWidget*>("popupMenu").size(), 1);
    EXPECT_EQ(panel()->pos(), QPoint(20, 20));
    window.timers.advance(300 * 1000);
    ShellWindow::settle();
    EXPECT_EQ(panel(), nullptr);
}

}  // namespace
}  // namespace quillmar::desktop
