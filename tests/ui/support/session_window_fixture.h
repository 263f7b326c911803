#pragma once

#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/common/window_session_shell.h"

namespace quillmar::testing {

// The App's real window for a session test: the widgets' application and the window's root (made
// first, as a base of the test), the window's shell component, and for every session object the
// shell the window makes for it, with its dialogs over the root's overlay.
class RealWindow : public TestWindow {
  public:
    RealWindow();
    void open(UiInstance& instance) override;
    std::unique_ptr<model::SessionShell> shellFor(UiInstance& instance) override;
    // Deletes the root's views, which may hold session objects of their own.
    void close() override;

    QWidget root;
};

// A session test in the App's real window: what the session's requests bring up there (dialogs,
// toasts, window actions) is found among the root's widgets.
class SessionWindowTest : public RealWindow, public SessionTest {
  public:
    explicit SessionWindowTest(QString startJson = kRemoteWindowStart, bool mainWindow = false);

    // The visible dialogs of the session's dialog manager, by tag.
    QStringList dialogTags();
    // The window's buttons of that object name ("dialogButton:OK"), in creation order.
    QList<QPushButton*> buttons(const QString& objectName);
    // The window's shell of `ffi`.
    common::WindowSessionShell& windowShell();
};

}  // namespace quillmar::testing
