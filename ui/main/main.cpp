/*
 * Starts one window of the interface according to its launch arguments. main() stores and
 * classifies them, then spawns the start-up coroutine of that window kind. Each such coroutine
 * awaits initEnv(), puts its root view into the window with runApp(), and leaves showing to a
 * callback given to waitUntilReadyToShow() or, for a session window, to its own last step. The
 * instance can go away while a coroutine is suspended, so they hold an InstanceGuard and test it
 * before going on. The connection manager also keeps a started flag in its CmWindow component,
 * which later show and hide requests consult.
 */
#include "ui/main/main.h"

#include <QVBoxLayout>

#include <exception>
#include <string>
#include <vector>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/connect.h"
#include "ui/common/global_ffi.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/common/uni_links.h"
#include "ui/common/update_check.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_helpers.h"
#include "ui/common/window_names.h"
#include "ui/common/window_root.h"
#include "ui/desktop/pages/install_page.h"
#include "ui/desktop/pages/server_page.h"
#include "ui/desktop/screen/desktop_screens.h"
#include "ui/desktop/widgets/refresh_wrapper.h"
#include "ui/main/app_root.h"
#include "ui/main/start_arguments.h"
#include "ui/main/window_options.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/group_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/server_model.h"
#include "ui/models/user_model.h"
#include "ui/plugin/native_ui_handler.h"
#include "ui/plugin/select_peers_dialog.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::main {

namespace {

constexpr const char* kLogTarget = "quillmar::main";
// Used for the main, connection-manager and install windows. A session window takes its id from
// the shell's global state.
constexpr host_api::WindowId kOwnWindow = 0;
constexpr QSizeF kCmSize{300, 490};
constexpr QSizeF kInstallSize{800, 600};

// The connection-manager window's start-up state.
struct CmWindow {
    explicit CmWindow(UiInstance&) {}
    // Set once the start-up showed or hid the window; requests before that are ignored.
    bool cmWindowStarted = false;
    // Links that reach this window go to the core.
    host_api::Subscription links;
};

// The arguments pass through redaction before they are joined, as the result goes to the log.
std::string launchLine(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const auto& a : arguments) {
        args.push_back(a.toStdString());
    }
    std::string line = "[";
    for (const auto& a : redact::redact_command_line(args)) {
        // The line holds just "[" before the first argument, so its size is 1 and no comma is
        // added: a and b give [a, b].
        line += (line.size() > 1 ? ", " : "") + a;
    }
    return line + "]";
}

// A bridge call whose failure is logged and skipped: the start goes on.
template <class Call>
QCoro::Task<> optionalStep(const char* what, Call call) {
    // The call itself sits inside the try, so an exception thrown before it returns its task is
    // caught as well. One not derived from std::exception still passes through.
    try {
        co_await call();
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "{} failed: {}", what, e.what());
    }
}

void hideDock(UiInstance& instance) {
    try {
        native_model::PlatformFFI::of(instance).ffiBind().mainHideDock();
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "main_hide_dock failed: {}", e.what());
    }
}

QCoro::Task<> onTheme(UiInstance& instance, QJsonObject event) {
    // An event without the key changes nothing, whereas a key with some other value selects the
    // system mode below.
    if (!event.contains(QStringLiteral("dark"))) {
        co_return;
    }
    const QString dark = event.value(QStringLiteral("dark")).toString();
    const theme::ThemeMode mode = dark == QLatin1String("light")  ? theme::ThemeMode::light
                                  : dark == QLatin1String("dark") ? theme::ThemeMode::dark
                                                                  : theme::ThemeMode::system;
    co_await common::ShellWindow::of(instance).changeDarkMode(mode);
}

QCoro::Task<> onLanguage(UiInstance& instance) {
    common::reloadAllWindows(instance);
    co_return;
}

QCoro::Task<> onNativeUi(UiInstance& instance, QJsonObject event) {
    plugin::NativeUiHandler::of(instance).onEvent(event);
    co_return;
}

void registerEventHandlers(UiInstance& instance) {
    native_model::PlatformFFI& ffi = native_model::PlatformFFI::of(instance);
    // The boot arguments are read here, so setBootArgs() must have run before initEnv().
    UiInstance* target = &instance;
    // The main window decides the theme and the language itself.
    if (desktopTypeOf(readStartArguments(instance.bootArgs())) != common::DesktopType::main) {
        ffi.registerEventHandler(QStringLiteral("theme"), QStringLiteral("theme"),
                                 [target](const QJsonObject& event) { return onTheme(*target, event); });
        ffi.registerEventHandler(QStringLiteral("language"), QStringLiteral("language"),
                                 [target](const QJsonObject&) { return onLanguage(*target); });
    }
    // The picker is in place before the handler that passes events to NativeUiHandler is
    // registered.
    plugin::NativeUiHandler::of(instance).setPeerPicker(plugin::selectPeersPicker());
    ffi.registerEventHandler(QStringLiteral("native_ui"), QStringLiteral("native_ui"),
                             [target](const QJsonObject& event) { return onNativeUi(*target, event); });
}

QCoro::Task<> onMainWindowReady(UiInstance& instance) {
    // Made before the first suspension. After each co_await it is tested before the instance,
    // shell or windows are used again.
    const InstanceGuard alive(instance);
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    host_api::WindowService& windows = instance.host().windows();
    // The frame is settled before the window is shown below, so it does not appear in one place
    // and then jump.
    if (!common::restoreWindowPosition(shell.core(), shell.frames(), common::RestoreTarget{}, shell.context().timers)) {
        // A first start: the size a restored frame falls back to (an incoming-only window keeps the
        // size of its home page), in the middle of the screen.
        if (!shell.core().isIncomingOnly()) {
            windows.setFrame(kOwnWindow,
                             QRectF(QPointF(), common::adjustRestoreWindowSize(std::nullopt, std::nullopt)));
        }
        windows.center(kOwnWindow);
    }
    // The window stays unshown until it is known whether a link started this process.
    bool handled = co_await common::initUniLinks(instance);
    if (!alive) {
        co_return;
    }
    VORN_DEBUG(kLogTarget, "handled by uni links: {}", handled);
    // The boot arguments are tried as a link only if the link set-up has not handled one already.
    if (!handled) {
        std::vector<std::string> args;
        for (const QString& argument : instance.bootArgs()) {
            args.push_back(argument.toStdString());
        }
        handled = common::handleUriLink(instance, {.cmdArgs = args});
    }
    // A start that served a link needs no main window on screen, so it is hidden and is not
    // registered as active.
    if (handled) {
        windows.hide(kOwnWindow);
    } else {
        windows.show(kOwnWindow);
        windows.focus(kOwnWindow);
        co_await shell.windowManager().registerActiveWindow(0);
        if (!alive) {
            co_return;
        }
    }
    // Done for a hidden window as well, so that it is opaque and titled when something shows it
    // later.
    windows.setOpacity(kOwnWindow, 1);
    windows.setTitle(kOwnWindow, common::getWindowName(shell.core(), utils::WindowType::Main));
    // An incoming-only window keeps a fixed size.
    common::setResizable(instance, !shell.core().isIncomingOnly());
}

QCoro::Task<> onCmShownAtStart(UiInstance& instance) {
    host_api::WindowService& windows = instance.host().windows();
    hideDock(instance);
    windows.show(kOwnWindow);
    windows.focus(kOwnWindow);
    windows.setOpacity(kOwnWindow, 1);
    windows.setFrame(kOwnWindow, common::topRightFrame(instance, kCmSize));
    // Set last, so showCmWindow() and hideCmWindow() ignore requests until the window has its
    // start-up state.
    instance.component<CmWindow>().cmWindowStarted = true;
    co_return;
}

QCoro::Task<> onCmHiddenAtStart(UiInstance& instance) {
    host_api::WindowService& windows = instance.host().windows();
    hideDock(instance);
    // The opacity stays at the 0 set by hideCmWindow(), which is how a later show request
    // recognises a hidden window.
    windows.minimize(kOwnWindow);
    windows.hide(kOwnWindow);
    instance.component<CmWindow>().cmWindowStarted = true;
    co_return;
}

QCoro::Task<> onInstallPageReady(UiInstance& instance) {
    host_api::WindowService& windows = instance.host().windows();
    windows.show(kOwnWindow);
    windows.focus(kOwnWindow);
    windows.setOpacity(kOwnWindow, 1);
    windows.center(kOwnWindow);
    co_return;
}

}  // namespace

// Returns without waiting for the start-up: the window kinds run as spawned coroutines. Session
// arguments with a problem, or of a type without a view, are logged and leave the window empty.
void main(UiInstance& instance, const QStringList& arguments) {
    VORN_DEBUG(kLogTarget, "launch args: {}", launchLine(arguments));
    // Stored before anything is spawned, since registerEventHandlers() and onMainWindowReady()
    // read them back.
    instance.setBootArgs(arguments);
    const StartArguments start = readStartArguments(arguments);
    host_api::WindowService& windows = instance.host().windows();
    switch (start.kind) {
        case WindowKind::sessionWindow: {
            if (!start.problem.isEmpty()) {
                VORN_WARN(kLogTarget, "no view for the window arguments: {}", start.problem.toStdString());
                return;
            }
            const std::optional<QString> appType = appTypeOf(start);
            if (!appType) {
                VORN_DEBUG(kLogTarget, "no view for a window of WindowType.{}",
                           utils::windowTypeName(start.windowType).toStdString());
                return;
            }
            utils::spawn(runMultiWindow(instance, start.startObject, *appType), "runMultiWindow");
            return;
        }
        case WindowKind::connectionManager:
            VORN_DEBUG(kLogTarget, "--cm started");
            utils::spawn(runConnectionManagerScreen(instance), "runConnectionManagerScreen");
            return;
        case WindowKind::installPage:
            utils::spawn(runInstallPage(instance), "runInstallPage");
            return;
        case WindowKind::mainWindow:
            // Closing is decided by the tabbed frame's window events.
            windows.setPreventClose(kOwnWindow, true);
            common::disableWindowMovable(instance, std::nullopt);
            utils::spawn(runMainApp(instance), "runMainApp");
            return;
    }
}

// Prepares what the views depend on: the native bridge first, then the global models, then the
// event handlers. It also returns normally when the instance has gone, so callers must test their
// own guard afterwards.
QCoro::Task<> initEnv(UiInstance& instance, QString appType) {
    const InstanceGuard alive(instance);
    co_await native_model::PlatformFFI::of(instance).init(appType);
    if (!alive) {
        co_return;
    }
    common::initGlobalFFI(instance);
    registerEventHandlers(instance);
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    theme::updateSystemWindowTheme(shell.core(), shell.platformChannel());
}

// Takes over root: it is deleted if the window has gone, and otherwise handed to the layout inside
// the wrapper.
void runApp(UiInstance& instance, const QString& title, QWidget* root) {
    QWidget* window = common::rootWidget(instance);
    if (!window) {
        delete root;
        return;
    }
    root->setWindowTitle(title);
    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    // A window that already has a vertical box layout keeps it, and the view is appended there.
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Inside the refresh wrapper, which rebuilds every view of the window.
    layout->addWidget(new desktop::RefreshWrapper([root](QWidget*) { return root; }));
    // The overlays stay above the views.
    common::ShellContext& context = common::ShellWindow::of(instance).context();
    // Adding the view could cover the overlays. Each is raised in turn, so the toast layer ends up
    // above the navigator overlay, and a null one is skipped.
    for (QWidget* overlay : {context.navigatorOverlay.data(), context.toastLayer.data()}) {
        if (overlay) {
            overlay->raise();
        }
    }
}

// Brings up the main window in stages: environment, connection status, services and caches, then
// the view. Failures in the optional steps are logged, so they do not keep the window from
// opening.
QCoro::Task<> runMainApp(UiInstance& instance) {
    const InstanceGuard alive(instance);
    const QString appType = QStringLiteral("main");
    co_await initEnv(instance, appType);
    if (!alive) {
        co_return;
    }
    common::checkUpdate(instance);
    QCoro::Task<> connectStatus = optionalStep("main_check_connect_status", [&instance] {
        return native_model::PlatformFFI::of(instance).ffiBind().mainCheckConnectStatus();
    });
    // Awaited, so the service is started after this check has finished or failed.
    co_await connectStatus;
    if (!alive) {
        co_return;
    }
    // The shared pointer lives in the coroutine frame, so the models and the lambdas that capture
    // it by reference stay valid across the awaits below.
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    utils::spawn(global->serverModel->startService(), "startService");
    bridge::QuillmarImpl& bridge = native_model::PlatformFFI::of(instance).ffiBind();
    // Spawned and not awaited: plugins may finish loading after the window is up.
    utils::spawn(optionalStep("plugin_sync_ui", [&bridge] { return bridge.pluginSyncUi(QStringLiteral("main")); }),
                 "plugin_sync_ui");
    utils::spawn(optionalStep("plugin_list_reload", [&bridge] { return bridge.pluginListReload(); }),
                 "plugin_list_reload");
    // Both caches load side by side.
    QCoro::Task<> addressBook = optionalStep("AbModel::loadCache", [&global] { return global->abModel->loadCache(); });
    // A QCoro task begins running when it is called, so this load is under way before the first
    // one is awaited.
    QCoro::Task<> groups = optionalStep("GroupModel::loadCache", [&global] { return global->groupModel->loadCache(); });
    co_await addressBook;
    co_await groups;
    if (!alive) {
        co_return;
    }
    // Comes after both cache loads have ended, whether they succeeded or not.
    utils::spawn(global->userModel->refreshCurrentUser(), "UserModel::refreshCurrentUser");
    common::installMainWindowHandler(instance);
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    runApp(instance, shell.core().mainGetAppNameSync(), new AppRoot(instance));
    UiInstance* target = &instance;
    // The callback, not this coroutine, places and shows the window.
    waitUntilReadyToShow(instance, getHiddenTitleBarWindowOptions({.isMainWindow = true}),
                         [target] { return onMainWindowReady(*target); });
}

// Opens a session window. The view is built first, then the frame is restored, and showing comes
// last.
QCoro::Task<> runMultiWindow(UiInstance& instance, QJsonObject argument, QString appType) {
    const InstanceGuard alive(instance);
    co_await initEnv(instance, appType);
    if (!alive) {
        co_return;
    }
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    // initEnv() has run by now, and a window type that is still unset is treated as Unknown.
    const utils::WindowType type = shell.context().windowType.value_or(utils::WindowType::Unknown);
    const int windowId = shell.stateGlobal().windowId;
    const QString title = common::getWindowName(shell.core(), type);
    instance.host().windows().setPreventClose(windowId, true);
    common::disableWindowMovable(instance, windowId);
    // Remote-desktop and camera windows are the two types that use stored draggable positions.
    if (type == utils::WindowType::RemoteDesktop || type == utils::WindowType::ViewCamera) {
        shell.draggablePositions().load();
    }
    runApp(instance, title, desktop::makeDesktopScreen(instance, type, argument));

    const bool placesItself = type == utils::WindowType::RemoteDesktop || type == utils::WindowType::ViewCamera;
    // Only a remote-desktop or camera window with a screen_rect skips the restore. The same window
    // without one is restored by peer and display, and other types are restored by type and window
    // id.
    if (!placesItself || !argument.contains(QStringLiteral("screen_rect"))) {
        common::RestoreTarget target{
            .type = type, .windowId = windowId, .peerId = std::nullopt, .display = std::nullopt};
        if (placesItself) {
            const QJsonValue id = argument.value(QStringLiteral("id"));
            const QJsonValue display = argument.value(QStringLiteral("display"));
            // A value of the wrong type counts as absent: id "a" with display 1 gives both, while
            // id 5 gives no peer instead of an empty one.
            target.peerId = id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
            target.display = display.isDouble() ? std::optional<int>(display.toInt()) : std::nullopt;
        }
        common::restoreWindowPosition(shell.core(), shell.frames(), target, shell.context().timers);
    }
    instance.host().windows().show(windowId);
}

// Starts the connection-manager window, shown or hidden as the hide_cm setting says.
QCoro::Task<> runConnectionManagerScreen(UiInstance& instance) {
    const InstanceGuard alive(instance);
    const QString appType = QStringLiteral("cm");
    co_await initEnv(instance, appType);
    if (!alive) {
        co_return;
    }
    runApp(instance, QString(), new desktop::DesktopServerPage(instance));
    // Stays false if the setting cannot be read, so a failed call leads to a visible window.
    bool hide = false;
    const QString name = QStringLiteral("hide_cm");
    try {
        hide = co_await native_model::PlatformFFI::of(instance).ffiBind().cmGetConfig(name) == QLatin1String("true");
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "cm_get_config failed: {}", e.what());
    }
    if (!alive) {
        co_return;
    }
    // Recorded before the window is shown or hidden, so the server model already knows the choice.
    model::findGlobalFFI(instance)->serverModel->keepCmHidden = hide;
    if (hide) {
        co_await hideCmWindow(instance, true);
    } else {
        co_await showCmWindow(instance, true);
    }
    if (!alive) {
        co_return;
    }
    common::setResizable(instance, false);
    // Kept in the component because the subscription has to outlast this coroutine.
    instance.component<CmWindow>().links = common::listenUniLinks(instance, false);
}

// Has two modes. At start-up it registers the callback that first shows the window; later it
// brings back a hidden one.
QCoro::Task<> showCmWindow(UiInstance& instance, bool isStartup) {
    host_api::WindowService& windows = instance.host().windows();
    CmWindow& cm = instance.component<CmWindow>();
    if (isStartup) {
        UiInstance* target = &instance;
        waitUntilReadyToShow(instance, getHiddenTitleBarWindowOptions({.size = kCmSize, .alwaysOnTop = true}),
                             [target] { return onCmShownAtStart(*target); });
        co_return;
    }
    // Opacity serves as the shown state: 1 means there is nothing to do. Requests that arrive
    // before the start-up callback has run are dropped.
    if (!cm.cmWindowStarted || windows.opacity(kOwnWindow) == 1) {
        co_return;
    }
    windows.setOpacity(kOwnWindow, 1);
    windows.focus(kOwnWindow);
    windows.minimize(kOwnWindow);
    windows.setFrame(kOwnWindow, common::topRightFrame(instance, kCmSize));
    const std::optional<int> mainWindow;
    co_await common::windowOnTop(instance, mainWindow);
}

// The counterpart of showCmWindow(), with the same start-up and later modes.
QCoro::Task<> hideCmWindow(UiInstance& instance, bool isStartup) {
    host_api::WindowService& windows = instance.host().windows();
    CmWindow& cm = instance.component<CmWindow>();
    if (isStartup) {
        // Made transparent before the wait, so the window cannot flash up while it is being
        // prepared.
        windows.setOpacity(kOwnWindow, 0);
        UiInstance* target = &instance;
        waitUntilReadyToShow(instance, getHiddenTitleBarWindowOptions({.size = kCmSize}),
                             [target] { return onCmHiddenAtStart(*target); });
        co_return;
    }
    // An opacity of 0 means already hidden, so a repeated request does nothing.
    if (!cm.cmWindowStarted || windows.opacity(kOwnWindow) == 0) {
        co_return;
    }
    windows.setOpacity(kOwnWindow, 0);
    hideDock(instance);
    windows.minimize(kOwnWindow);
    windows.hide(kOwnWindow);
}

// Follows the main window's pattern with the install page as root view, but without starting the
// service or loading caches.
QCoro::Task<> runInstallPage(UiInstance& instance) {
    const InstanceGuard alive(instance);
    const QString appType = QStringLiteral("main");
    co_await initEnv(instance, appType);
    if (!alive) {
        co_return;
    }
    runApp(instance, QString(), new desktop::InstallPage(instance));
    UiInstance* target = &instance;
    // The page is already in the window when the callback shows and centres it.
    waitUntilReadyToShow(instance, getHiddenTitleBarWindowOptions({.size = kInstallSize, .center = true}),
                         [target] { return onInstallPageReady(*target); });
}

}  // namespace quillmar::main
