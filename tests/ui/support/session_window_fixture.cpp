/*
 * Gives session tests a shell window whose root widget is where the session's dialogs and buttons
 * are looked up. Opening ties the instance to that root, and the shells made afterwards for
 * sessions come from the same instance.
 */
#include "tests/ui/support/session_window_fixture.h"

#include "tests/ui/support/bridge_harness.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/overlay.h"

namespace quillmar::testing {

namespace {

// Runs in the initializer of root, so that the application exists before the first QWidget is
// constructed. The null it returns is the root's parent, which makes the root a top-level window.
QWidget* withWidgets() {
    ensureWidgetsApp();
    return nullptr;
}

}  // namespace

RealWindow::RealWindow() : root(withWidgets()) { root.resize(1280, 800); }

void RealWindow::open(UiInstance& instance) {
    instance.attachTo(&root);
    common::ShellWindow::of(instance);
}

std::unique_ptr<model::SessionShell> RealWindow::shellFor(UiInstance& instance) {
    return common::makeSessionShell(instance);
}

// Direct children are enough, as each takes its own children with it; a recursive list would hold
// pointers already deleted by the time they are reached.
void RealWindow::close() { qDeleteAll(root.findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly)); }

SessionWindowTest::SessionWindowTest(QString startJson, bool mainWindow)
    : SessionTest(std::move(startJson), mainWindow, this) {}

QStringList SessionWindowTest::dialogTags() { return common::sessionDialogs(*ffi).tags(); }

QList<QPushButton*> SessionWindowTest::buttons(const QString& objectName) {
    settle();
    return root.findChildren<QPushButton*>(objectName);
}

common::WindowSessionShell& SessionWindowTest::windowShell() {
    return dynamic_cast<common::WindowSessionShell&>(ffi->shell());
}

}  // namespace quillmar::testing
