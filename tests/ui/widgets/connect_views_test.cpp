// What connecting does to the views of the calling window: the main window's ID field shows the
// formatted ID, and a control inside the calling view gives up the focus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/id_text_field.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;

using ConnectViewsTest = harness::HostWindowsTest;

TEST_F(ConnectViewsTest, OnlyTheMainWindowsIdFieldShowsTheFormattedId) {
    auto* mainField = new widgets::IdTextField(windows().windowWidget(0));
    common::ShellWindow::of(*main()).idField = mainField;
    connect(*main(), "123456789");
    EXPECT_EQ(mainField->text(), QStringLiteral("123 456 789"));
    waitForWindow(1);
    auto* subField = new widgets::IdTextField(windows().windowWidget(1));
    subField->setText(QStringLiteral("untouched"));
    common::ShellWindow::of(*instanceOf(1)).idField = subField;
    connect(*instanceOf(1), "987654321");
    EXPECT_EQ(subField->text(), QStringLiteral("untouched"));
    EXPECT_EQ(mainField->text(), QStringLiteral("123 456 789"));
}

TEST_F(ConnectViewsTest, ConnectingTakesTheFocusFromAControlInsideTheCallingViewButNotFromTheViewItself) {
    // Sessions go to the one remote window as tabs, so no new window takes the focus meanwhile.
    connect(*main(), "111");
    waitForWindow(1);
    QWidget* root = windows().windowWidget(0);
    auto* page = new QWidget(root);
    page->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit(page);
    page->show();
    root->activateWindow();
    ASSERT_TRUE(harness::waitUntil([&] { return QApplication::activeWindow() == root; }));
    field->setFocus();
    ASSERT_TRUE(harness::waitUntil([&] { return QApplication::focusWidget() == field; }));
    harness::runTask(common::connect(*main(), "222", {}, page));
    EXPECT_EQ(QApplication::activeWindow(), root);
    EXPECT_FALSE(field->hasFocus());

    page->setFocus();
    ASSERT_TRUE(harness::waitUntil([&] { return QApplication::focusWidget() == page; }));
    harness::runTask(common::connect(*main(), "333", {}, page));
    EXPECT_TRUE(page->hasFocus());
    EXPECT_EQ(recorder.calls[1].size(), 2);
}

}  // namespace
}  // namespace quillmar
