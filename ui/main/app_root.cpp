/*
 * Fills the main window with its tabbed page and turns two kinds of Qt event into application
 * state. An event filter on the application reports the left Shift key to the peer-tab model, and
 * theme changes update the window's brightness and then the core. The filter returns false on
 * every path, so the key events still reach their widgets.
 */
#include "ui/main/app_root.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/common/shell_window.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/models/ffi.h"
#include "ui/models/peer_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::main {

namespace {

// The platform's code of the right Shift key (X11's XK_Shift_R); every other Shift key event,
// synthesised ones included, is the left key's.
constexpr quint32 kRightShiftVirtualKey = 0xffe2;

}  // namespace

AppRoot::AppRoot(UiInstance& instance) : m_instance(instance) {
    setObjectName(QStringLiteral("app"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new desktop::DesktopTabPage(instance));
    // Key events go to the focused child, not to this widget, so the filter sits on the
    // application.
    qApp->installEventFilter(this);
}

AppRoot::~AppRoot() { qApp->removeEventFilter(this); }

bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The filter sees other windows' events too. The widget test must come before the cast, since
    // a receiver can be a plain QObject.
    if (key->key() != Qt::Key_Shift || key->nativeVirtualKey() == kRightShiftVirtualKey || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != window()) {
        return false;
    }
    if (std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance)) {
        global->peerTabModel->setShiftDown(press);
    }
    return false;
}

void AppRoot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ThemeChange) {
        return;
    }
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    // An explicit light or dark preference outranks the platform's appearance.
    if (theme::getThemeModePreference(shell.core()) != theme::ThemeMode::system) {
        return;
    }
    const theme::Brightness brightness = common::platformBrightness();
    shell.context().brightness.set(brightness);
    const QString dark = brightness == theme::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Not awaited: the window already has its new brightness when the core is told.
    utils::spawn(shell.core().mainChangeTheme(dark), "main_change_theme");
}

}  // namespace quillmar::main
