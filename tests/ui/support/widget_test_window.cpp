/*
 * Provides the one application of a widget test program and a visible window with overlay, toast
 * layer and dialog manager over a fake core. The application is made on first demand and shared by
 * the windows that follow. Tests act on a window, call settle() to let events and deferred
 * deletions run, and then find buttons by the part of their object name after the colon.
 */
#include "tests/ui/support/widget_test_window.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "ui/common/theme/my_theme.h"

namespace quillmar::testing {

namespace {

// Owns the application for the whole test program and destroys it after the last test, before
// static destructors run (a QApplication must not outlive main).
class ApplicationEnvironment : public ::testing::Environment {
  public:
    QApplication& app() {
        if (!m_app) {
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        }
        return *m_app;
    }
    void TearDown() override { m_app.reset(); }
    bool created() const { return m_app != nullptr; }

  private:
    // QApplication keeps references to the argument count and array, so they are members that live
    // as long as it does. The array ends in a null entry, as argv must.
    int m_argc = 1;
    char m_name[32] = "quillmar-widgets-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Registered during static initialization, before the tests run. googletest owns the environment
// and deletes it, so it must not be deleted here.
ApplicationEnvironment* const g_environment =
    static_cast<ApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

}  // namespace

QApplication& testApplication() {
    // A program without a test run (a benchmark) owns its application itself.
    if (!g_environment->created()) {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return *existing;
        }
    }
    return g_environment->app();
}

WidgetTestWindow::WidgetTestWindow(common::DesktopType type, QSize size) {
    // The application must exist before the first QWidget is made.
    testApplication();
    root = std::make_unique<QWidget>();
    root->resize(size);
    context = std::make_unique<common::ShellContext>(core, QStringLiteral("en_US"), type, timers);
    context->launchUrl = [this](const QUrl& url) { launched << url; };
    theme::applyTheme(root.get(), context->themeData());
    overlay = new widgets::OverlayHost(root.get());
    context->navigatorOverlay = overlay;
    context->toastLayer = new widgets::ToastLayer(root.get());
    dialogs = std::make_unique<widgets::OverlayDialogManager>(*context, &back);
    dialogs->overlayKeyState.navigatorOverlay = [this] { return overlay; };
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
}

WidgetTestWindow::~WidgetTestWindow() {
    dialogs.reset();
    root.reset();
    settle();
}

void WidgetTestWindow::settle() {
    // Handling one event may post another, so several rounds are run. Deferred deletions are sent
    // explicitly because processEvents() alone does not deliver them. A chain that needs more than
    // three rounds is not finished on return.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// For "OK" this finds a visible button named "dialogButton:OK" or "countDownButton:OK", and gives
// null if there is none.
QPushButton* WidgetTestWindow::button(const QString& text) const {
    for (auto* b : root->findChildren<QPushButton*>()) {
        if (b->isVisible() &&
            (b->objectName() == "dialogButton:" + text || b->objectName() == "countDownButton:" + text)) {
            return b;
        }
    }
    return nullptr;
}

// Picks the widget that should get key events: the focused one, else the last dialog found in the
// overlay, else the root.
QWidget* WidgetTestWindow::keyTarget() const {
    if (QWidget* focus = QApplication::focusWidget()) {
        return focus;
    }
    const auto dialogs = overlay->findChildren<QWidget*>("customAlertDialog");
    return dialogs.isEmpty() ? root.get() : dialogs.last();
}

QStringList WidgetTestWindow::visibleButtons() const {
    QList<QPushButton*> buttons;
    for (auto* b : root->findChildren<QPushButton*>()) {
        if (b->isVisible() && b->objectName().contains(u':')) {
            buttons << b;
        }
    }
    // Positions are compared in window coordinates, since the buttons may have different parents.
    // This gives names from left to right; the order of buttons at the same x is not fixed.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    QStringList names;
    for (auto* b : buttons) {
        // Takes everything after the first colon, so "dialogButton:OK" gives "OK".
        names << b->objectName().section(u':', 1);
    }
    return names;
}

}  // namespace quillmar::testing
