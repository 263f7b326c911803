#pragma once

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"
#include "ui/common/shell_context.h"
#include "ui/common/widgets/overlay.h"

namespace quillmar::testing {

// The QApplication of a widgets test (offscreen platform), created once per test process; the one
// a program made itself before, when it has one.
QApplication& testApplication();

// A window for widget tests: an in-memory core, virtual-time timers, the window's context with
// its navigator overlay and toast layer, and the global dialog manager.
class WidgetTestWindow {
  public:
    explicit WidgetTestWindow(common::DesktopType type = common::DesktopType::main, QSize size = QSize(800, 600));
    ~WidgetTestWindow();

    // Runs queued events (focus changes, deferred deletes) without waiting.
    static void settle();
    // The visible button whose object name is "dialogButton:<text>" or "countDownButton:<text>".
    QPushButton* button(const QString& text) const;
    QStringList visibleButtons() const;
    // Where a key typed now goes: the focused widget, else the dialog shown last.
    QWidget* keyTarget() const;

    ManualTimers timers;
    FakeShellCore core;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<common::ShellContext> context;
    widgets::OverlayHost* overlay = nullptr;
    widgets::BackInterceptors back;
    std::unique_ptr<widgets::OverlayDialogManager> dialogs;
    QList<QUrl> launched;
};

}  // namespace quillmar::testing
