/*
 * Turns the requests of a session object into actions of one window. Most methods add what the
 * caller cannot know, namely the dialog stack from dialogs(), the window's context or the
 * UiInstance, and pass the rest on to free functions in dialog, widgets, main or common. Work that
 * runs as a coroutine is either started with utils::spawn, so the caller goes on at once, or
 * handed back as a task for the caller to await. Window operations go to the host's window service
 * under this instance's window id. The stack is shared by all dialogs of the session, which lets
 * dismissAll and dismissByTag act on what earlier calls opened.
 */
#include "ui/common/window_session_shell.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMetaObject>

#include <stdexcept>

#include "ui/common/active_windows.h"
#include "ui/common/common_utils.h"
#include "ui/common/connect.h"
#include "ui/common/shell_window.h"
#include "ui/common/uni_links.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/elevation_dialogs.h"
#include "ui/common/widgets/file_question_dialogs.h"
#include "ui/common/widgets/login_dialogs.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/printer_dialog.h"
#include "ui/common/widgets/session_dialogs.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/common/widgets/session_toast.h"
#include "ui/common/window_helpers.h"
#include "ui/common/window_root.h"
#include "ui/main/main.h"
#include "ui/models/ffi.h"
#include "ui/utils/platform_channel.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

// Blocks until the user has answered, because the static Qt call runs the dialog to its end. Qt
// reports a cancelled dialog as an empty path, which becomes nullopt here, so a caller never
// receives an empty file name.
std::optional<QString> platformSaveFile(const QString& title, const QString& fileName, const QString& filter) {
    const QString path = QFileDialog::getSaveFileName(nullptr, title, fileName, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

// Fills saveFilePicker from the start, since calling an empty std::function in askSaveFile would
// throw. The dialog stack is left out on purpose: dialogs() makes it when it is needed.
WindowSessionShell::WindowSessionShell(UiInstance& instance)
    : saveFilePicker(platformSaveFile), m_instance(instance), m_window(ShellWindow::of(instance)) {}

// Defaulted here and not in the header because deleting m_dialogs needs the complete
// OverlayDialogManager, which only this source includes.
WindowSessionShell::~WindowSessionShell() = default;

// Every access to the stack has to come through here, because m_dialogs stays null until the first
// call. Later calls return the same manager, so a reference to it holds as long as this shell
// lives.
widgets::OverlayDialogManager& WindowSessionShell::dialogs() {
    if (!m_dialogs) {
        // The manager gets the address of the window's back interceptors, not a list of its own,
        // so it works on the same list as the rest of the window.
        m_dialogs = std::make_unique<widgets::OverlayDialogManager>(m_window.context(), &m_window.backInterceptors());
        ShellContext* context = &m_window.context();
        // The overlay is looked up at each call and not stored, so one that is attached to the
        // context after the stack was made is still found. The lambda holds the context itself,
        // not this shell.
        m_dialogs->overlayKeyState.navigatorOverlay = [context] {
            return static_cast<widgets::OverlayHost*>(context->navigatorOverlay.data());
        };
    }
    return *m_dialogs;
}

// Translates the session's plain box description into the callbacks the widget layer expects, then
// shows it on the session's own stack.
void WindowSessionShell::msgBox(const MsgBox& box) {
    widgets::MsgBoxActions actions;
    actions.hasCancel = box.hasCancel;
    // The action is set only when the box carries a callback. Otherwise actions.reconnect stays
    // empty, and an empty box.reconnect is never wrapped in a lambda that would throw when called.
    if (box.reconnect) {
        // The widget passes its manager, the session id and a flag, none of which the session's
        // callback takes, so they are dropped. The callback is copied into the lambda because the
        // box is only a reference and may be gone when the user presses the button.
        actions.reconnect = [reconnect = box.reconnect](widgets::OverlayDialogManager&, const QUuid&, bool) {
            reconnect();
        };
    }
    actions.reconnectTimeout = box.reconnectTimeout;
    widgets::msgBox(box.sessionId, box.type, box.title, box.text, box.link, dialogs(), actions);
}

// The dialog function is a coroutine, so it is spawned and this call returns without waiting for
// the user. The string names the task; the other spawned dialogs below follow the same pattern.
void WindowSessionShell::enterPasswordDialog(const QUuid& sessionId) {
    utils::spawn(dialog::enterPasswordDialog(sessionId, dialogs()), "enterPasswordDialog");
}

void WindowSessionShell::enterUserLoginDialog(const QUuid& sessionId) {
    utils::spawn(dialog::enterUserLoginDialog(sessionId, dialogs()), "enterUserLoginDialog");
}

void WindowSessionShell::enterUserLoginAndPasswordDialog(const QUuid& sessionId) {
    utils::spawn(dialog::enterUserLoginAndPasswordDialog(sessionId, dialogs()), "enterUserLoginAndPasswordDialog");
}

// A plain call without spawn, since this dialog function gives no task to run; the same goes for
// the dialogs below that are called directly.
void WindowSessionShell::enter2FaDialog(const QUuid& sessionId) { dialog::enter2FaDialog(sessionId, dialogs()); }

void WindowSessionShell::wrongPasswordDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                             const QString& text) {
    dialog::wrongPasswordDialog(sessionId, dialogs(), type, title, text);
}

void WindowSessionShell::showWindowsSessionsDialog(const QString& title, const QString& text, const QUuid& sessionId,
                                                   const QString& sessionsJson) {
    dialog::showWindowsSessionsDialog(title, text, dialogs(), sessionId, sessionsJson);
}

void WindowSessionShell::showWaitAcceptDialog(const QString& type, const QString& title, const QString& text) {
    dialog::showWaitAcceptDialog(type, title, text, dialogs());
}

void WindowSessionShell::showOnBlockDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                           const QString& text) {
    dialog::showOnBlockDialog(sessionId, type, title, text, dialogs());
}

void WindowSessionShell::showWaitUacDialog(const QUuid& sessionId, const QString& type) {
    dialog::showWaitUacDialog(sessionId, dialogs(), type);
}

void WindowSessionShell::showElevationError(const QUuid& sessionId, const QString& type, const QString& title,
                                            const QString& text) {
    dialog::showElevationError(sessionId, type, title, text, dialogs());
}

// The callback arrives by value and is moved on, so the dialog owns it and can call it with the
// chosen forceRelay after this method has returned.
void WindowSessionShell::showRelayHintDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                             const QString& text, std::function<void(bool forceRelay)> reconnect) {
    dialog::showRelayHintDialog(dialogs(), sessionId, type, title, text, std::move(reconnect));
}

void WindowSessionShell::showWaitingForImageDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                                   const QString& text) {
    dialog::showWaitingForImageDialog(dialogs(), sessionId, type, title, text);
}

// Takes the bundle of actions apart, because the dialog wants three separate callbacks. Each
// member is moved exactly once, after which the bundle must not be used again.
void WindowSessionShell::showScreenshotDialog(const QString& type, const QString& title, ScreenshotActions actions) {
    dialog::showScreenshotDialog(dialogs(), type, title, std::move(actions.saveAs), std::move(actions.copy),
                                 std::move(actions.cancel));
}

void WindowSessionShell::showPrinterRequestDialog(std::function<void(const QString& printerName)> respond) {
    dialog::showPrinterRequestDialog(dialogs(), std::move(respond));
}

void WindowSessionShell::showRequestElevationDialog(const QUuid& sessionId) {
    dialog::showRequestElevationDialog(sessionId, dialogs());
}

void WindowSessionShell::showSetOSPassword(const QUuid& sessionId, bool login, std::optional<QString> osPassword,
                                           std::function<void()> onClose) {
    utils::spawn(dialog::showSetOSPassword(sessionId, login, dialogs(), std::move(osPassword), std::move(onClose)),
                 "showSetOSPassword");
}

void WindowSessionShell::showSetOSAccount(const QUuid& sessionId) {
    utils::spawn(dialog::showSetOSAccount(sessionId, dialogs()), "showSetOSAccount");
}

void WindowSessionShell::showAuditDialog(const QUuid& sessionId, const QString& note,
                                         std::function<void(const QString&)> storeNote) {
    utils::spawn(dialog::showAuditDialog(sessionId, note, std::move(storeNote), dialogs()), "showAuditDialog");
}

void WindowSessionShell::showRestartRemoteDevice(const QString& username, const QString& hostname, const QString& id,
                                                 const QUuid& sessionId) {
    utils::spawn(dialog::showRestartRemoteDevice(username, hostname, id, sessionId, dialogs()),
                 "showRestartRemoteDevice");
}

void WindowSessionShell::showConfirmSwitchSidesDialog(const QUuid& sessionId, const QString& id) {
    utils::spawn(dialog::showConfirmSwitchSidesDialog(sessionId, id, dialogs()), "showConfirmSwitchSidesDialog");
}

// Packs the two facts about the peer into the dialog's argument by field name. An unset direct is
// passed on as unset and not turned into false.
void WindowSessionShell::customImageQualityDialog(const QUuid& sessionId, const QString& peerVersion,
                                                  std::optional<bool> direct) {
    utils::spawn(dialog::customImageQualityDialog(sessionId, {.version = peerVersion, .direct = direct}, dialogs()),
                 "customImageQualityDialog");
}

// Copies the request field by field into the options of the free function; options not named here
// keep their defaults. The qualified common::connect is needed, as the bare name would find this
// method.
void WindowSessionShell::connect(const Connect& request) {
    ConnectOptions options;
    options.isFileTransfer = request.isFileTransfer;
    options.isViewCamera = request.isViewCamera;
    options.isTcpTunneling = request.isTcpTunneling;
    options.connToken = request.connToken;
    utils::spawn(common::connect(m_instance, request.id, options), "connect");
}

// Returns the dialog's task itself and not a coroutine around it. The stack is therefore fetched
// during the call, before the caller awaits anything, and the question is moved into the dialog.
// The next two methods work alike.
QCoro::Task<WindowSessionShell::FileAnswer> WindowSessionShell::askOverwrite(OverwriteQuestion question) {
    return dialog::askOverwrite(dialogs(), std::move(question));
}

QCoro::Task<WindowSessionShell::FileAnswer> WindowSessionShell::askRemove(RemoveQuestion question) {
    return dialog::askRemove(dialogs(), std::move(question));
}

QCoro::Task<std::optional<QString>> WindowSessionShell::askName(NameQuestion question) {
    return dialog::askName(dialogs(), std::move(question));
}

QString WindowSessionShell::showLoading(const QString& text, std::function<void()> onCancel) {
    return dialogs().showLoading(text, std::move(onCancel));
}

// Goes through dialogs() as well, so a dismissal that comes before any dialog makes an empty stack
// and does not meet a null pointer.
void WindowSessionShell::dismissAll() { dialogs().dismissAll(); }

void WindowSessionShell::dismissByTag(const QString& tag) { dialogs().dismissByTag(tag); }

// Toasts are given the window's context and not the session's dialog stack, so showing one does
// not create the stack.
void WindowSessionShell::showToast(const QString& text, int durationMs, bool isError) {
    widgets::showSessionToast(m_window.context(), text, durationMs, isError);
}

void WindowSessionShell::showLoadingToast(int durationMs) { widgets::showLoadingToast(m_window.context(), durationMs); }

// Calls whatever picker is installed at that moment, so a replacement takes effect with the next
// question.
std::optional<QString> WindowSessionShell::askSaveFile(const QString& title, const QString& fileName,
                                                       const QString& filter) {
    return saveFilePicker(title, fileName, filter);
}

void WindowSessionShell::closeConnection(const std::optional<QString>& peerId) {
    widgets::closeConnection(m_window.context(), peerId);
}

// Closing may destroy the window and this shell with it, so the work is put off until control is
// back in the event loop and the caller has finished.
void WindowSessionShell::closeAllWindows() {
    UiInstance* target = &m_instance;
    // The lambda captures the instance pointer and this guard but not the shell, because either
    // may be gone when the queued call runs. The pointer is used only after the guard has been
    // tested.
    const InstanceGuard alive(m_instance);
    // The application object is the receiver because it outlives single windows. The connection
    // type must stay queued: an automatic one would run the lambda at once on the same thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, alive] {
            if (alive) utils::spawn(common::closeAllWindows(*target), "close all windows");
        },
        Qt::QueuedConnection);
}

// Passes no window id, whereas bringWindowToFront names the window it wants; both end in the same
// windowOnTop.
void WindowSessionShell::bringToFront() { utils::spawn(common::windowOnTop(m_instance, std::nullopt), "windowOnTop"); }

void WindowSessionShell::bringWindowToFront(int windowId) {
    utils::spawn(common::windowOnTop(m_instance, windowId), "windowOnTop");
}

// The host answers directly, so this coroutine never suspends. It is a task only because the
// interface asks for one.
QCoro::Task<bool> WindowSessionShell::isMinimized() {
    co_return m_instance.host().windows().isMinimized(m_instance.windowId());
}

void WindowSessionShell::minimizeWindow() { m_instance.host().windows().minimize(m_instance.windowId()); }

void WindowSessionShell::closeWindow() { m_instance.host().windows().close(m_instance.windowId()); }

QCoro::Task<> WindowSessionShell::showCmWindow() { return main::showCmWindow(m_instance); }

QCoro::Task<> WindowSessionShell::hideCmWindow() { return main::hideCmWindow(m_instance); }

// Shows the window first and then sets its frame, computed by topRightFrame from the wanted size.
// Nothing is awaited in between, so both steps are done when the call returns.
QCoro::Task<> WindowSessionShell::showAtTopRight(QSizeF size) {
    host_api::WindowService& windows = m_instance.host().windows();
    const host_api::WindowId id = m_instance.windowId();
    windows.show(id);
    windows.setFrame(id, topRightFrame(m_instance, size));
    co_return;
}

// Builds a channel object for this one call, whose lambda forwards the method name and arguments
// to the host's channel. The lambda holds the channel pointer and not this shell.
void WindowSessionShell::terminate() {
    host_api::HostChannel* channel = &m_instance.host().channel();
    utils::QmPlatformChannel([channel](const QString& method, const QVariantMap& arguments) {
        return channel->invokeMethod(method, arguments);
    }).terminate();
}

desktop::DesktopTabController* WindowSessionShell::tabController() { return m_window.context().tabController; }

// Converts the link to UTF-8, which is what toStdString produces, and returns the handler's
// verdict unchanged.
bool WindowSessionShell::handleUriLink(const QString& url) {
    return common::handleUriLink(m_instance, {.uriString = url.toStdString()});
}

QCoro::Task<QList<QRectF>> WindowSessionShell::screenRects() { return getScreenRectList(m_instance); }

QCoro::Task<> WindowSessionShell::moveToScreenAndSetFullscreen(QRectF screen) {
    return tryMoveToScreenAndSetFullscreen(m_instance, screen);
}

void WindowSessionShell::openMonitorInNewTabOrWindow(int display, const QString& peerId, const model::PeerInfo& pi,
                                                     std::optional<QRectF> screenRect) {
    common::openMonitorInNewTabOrWindow(m_instance, display, peerId, pi, screenRect);
}

// Without a root widget the result is a default QSizeF, which is invalid with -1 for both sides,
// and not a size of 0 by 0. Callers can tell the two apart with isValid().
QSizeF WindowSessionShell::windowSize() {
    QWidget* root = rootWidget(m_instance);
    return root != nullptr ? QSizeF(root->size()) : QSizeF();
}

// Falls back to 1.0 without a root, so that scaling by the result changes nothing.
double WindowSessionShell::devicePixelRatio() {
    QWidget* root = rootWidget(m_instance);
    return root != nullptr ? root->devicePixelRatioF() : 1.0;
}

std::optional<QRectF> WindowSessionShell::windowFrame() {
    return m_instance.host().windows().frame(m_instance.windowId());
}

// The multi-window manager takes the id as an int, hence the narrowing of the host's window id.
QCoro::Task<QStringList> WindowSessionShell::otherRemoteWindowCoords() {
    return m_window.windowManager().getOtherRemoteWindowCoordsFromMain(static_cast<int>(m_instance.windowId()));
}

QString WindowSessionShell::translate(const QString& text) { return m_window.context().translate(text); }

utils::Timers& WindowSessionShell::timers() { return m_window.context().timers; }

DesktopType WindowSessionShell::desktopType() { return m_window.context().desktopType; }

state_model::StateGlobal& WindowSessionShell::stateGlobal() { return m_window.stateGlobal(); }

qint64 WindowSessionShell::versionCmp(const QString& left, const QString& right) {
    return common::versionCmp(m_window.core(), left, right);
}

QString WindowSessionShell::getInputSource(bool force) {
    return m_window.stateGlobal().getInputSource(m_window.core(), force);
}

bool WindowSessionShell::isInputSourceUi() { return common::isInputSourceUi(m_window.stateGlobal(), m_window.core()); }

std::unique_ptr<model::SessionShell> makeSessionShell(UiInstance& instance) {
    return std::make_unique<WindowSessionShell>(instance);
}

// Leads from a session object back to the stack its shell owns, so that views put their dialogs on
// the same stack as the session's own.
widgets::OverlayDialogManager& sessionDialogs(model::FFI& ffi) {
    // The session knows its shell only through the model interface, which has no access to the
    // stack. The checked cast yields null for another implementation, such as a substitute shell,
    // and the throw below stops it from being used.
    auto* shell = dynamic_cast<WindowSessionShell*>(&ffi.shell());
    if (shell == nullptr) throw std::logic_error("the session object's shell is not its window's");
    return shell->dialogs();
}

}  // namespace quillmar::common
