/*
 * Connects the session model with the widgets of one window: the model calls the abstract
 * model::SessionShell, and the class here carries the calls out. A window obtains the shell from
 * makeSessionShell and gives it to its session object, while sessionDialogs leads the other way,
 * from a session object to its dialog stack. Answers come back as return values, as tasks to
 * await, or through callbacks handed over with the request. The shell refers to its window without
 * owning it, so the window must stay for as long as requests can arrive.
 */
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "ui/models/session_shell.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::widgets {
// A declaration is enough for references and for the unique_ptr member, but not for deleting the
// manager, which is why the destructor is defined in the source file.
class OverlayDialogManager;
}

namespace quillmar::common {

class ShellWindow;

// The window's answer to a session object's requests: the session's own dialog stack over the
// window's overlay (made on first use), the window's toasts, file dialogs and window actions, and
// its shell (context, StateGlobal, core, multi-window manager).
class WindowSessionShell final : public model::SessionShell {
  public:
    // Looks up the window's shell component straight away and keeps references to it and to the
    // instance. Both must outlive this object.
    explicit WindowSessionShell(UiInstance& instance);
    ~WindowSessionShell() override;

    // The session's dialog stack, made on first use.
    widgets::OverlayDialogManager& dialogs();

    // Asks where to save a file; the platform's save dialog unless replaced (tests answer here).
    std::function<std::optional<QString>(const QString& title, const QString& fileName, const QString& filter)>
        saveFilePicker;

    void msgBox(const MsgBox& box) override;
    void enterPasswordDialog(const QUuid& sessionId) override;
    void enterUserLoginDialog(const QUuid& sessionId) override;
    void enterUserLoginAndPasswordDialog(const QUuid& sessionId) override;
    void enter2FaDialog(const QUuid& sessionId) override;
    void wrongPasswordDialog(const QUuid& sessionId, const QString& type, const QString& title,
                             const QString& text) override;
    void showWindowsSessionsDialog(const QString& title, const QString& text, const QUuid& sessionId,
                                   const QString& sessionsJson) override;
    void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text) override;
    void showOnBlockDialog(const QUuid& sessionId, const QString& type, const QString& title,
                           const QString& text) override;
    void showWaitUacDialog(const QUuid& sessionId, const QString& type) override;
    void showElevationError(const QUuid& sessionId, const QString& type, const QString& title,
                            const QString& text) override;
    // The callback may be called long after this returns, so whatever it captures must still be
    // valid then.
    void showRelayHintDialog(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                             std::function<void(bool forceRelay)> reconnect) override;
    void showWaitingForImageDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                   const QString& text) override;
    void showScreenshotDialog(const QString& type, const QString& title, ScreenshotActions actions) override;
    // As with the other dialogs, the answer does not come from the return value; it reaches the
    // caller through respond, with the printer's name.
    void showPrinterRequestDialog(std::function<void(const QString& printerName)> respond) override;
    void showRequestElevationDialog(const QUuid& sessionId) override;
    void showSetOSPassword(const QUuid& sessionId, bool login, std::optional<QString> osPassword,
                           std::function<void()> onClose) override;
    void showSetOSAccount(const QUuid& sessionId) override;
    void showAuditDialog(const QUuid& sessionId, const QString& note,
                         std::function<void(const QString&)> storeNote) override;
    void showRestartRemoteDevice(const QString& username, const QString& hostname, const QString& id,
                                 const QUuid& sessionId) override;
    void showConfirmSwitchSidesDialog(const QUuid& sessionId, const QString& id) override;
    void customImageQualityDialog(const QUuid& sessionId, const QString& peerVersion,
                                  std::optional<bool> direct) override;
    // Returns before the connection exists, since the work is only started here.
    void connect(const Connect& request) override;
    // The file questions are tasks: the dialog is requested at the call, and the caller awaits the
    // user's answer.
    QCoro::Task<FileAnswer> askOverwrite(OverwriteQuestion question) override;
    QCoro::Task<FileAnswer> askRemove(RemoveQuestion question) override;
    QCoro::Task<std::optional<QString>> askName(NameQuestion question) override;
    QString showLoading(const QString& text, std::function<void()> onCancel) override;
    void dismissAll() override;
    void dismissByTag(const QString& tag) override;
    void showToast(const QString& text, int durationMs, bool isError) override;
    void showLoadingToast(int durationMs) override;
    // Unlike the file questions above, this one returns its answer directly, so with the
    // platform's dialog the caller stands still until the user decides. A cancelled dialog gives
    // nullopt.
    std::optional<QString> askSaveFile(const QString& title, const QString& fileName, const QString& filter) override;
    void closeConnection(const std::optional<QString>& peerId) override;
    // Only queues the closing. The windows are still there when this returns, and nothing happens
    // if the instance goes before the event loop reaches the request.
    void closeAllWindows() override;
    void bringToFront() override;
    void bringWindowToFront(int windowId) override;
    QCoro::Task<bool> isMinimized() override;
    void minimizeWindow() override;
    void closeWindow() override;
    QCoro::Task<> showCmWindow() override;
    QCoro::Task<> hideCmWindow() override;
    QCoro::Task<> showAtTopRight(QSizeF size) override;
    void terminate() override;
    desktop::DesktopTabController* tabController() override;
    bool handleUriLink(const QString& url) override;
    QCoro::Task<QList<QRectF>> screenRects() override;
    QCoro::Task<> moveToScreenAndSetFullscreen(QRectF screen) override;
    void openMonitorInNewTabOrWindow(int display, const QString& peerId, const model::PeerInfo& pi,
                                     std::optional<QRectF> screenRect) override;
    // An invalid size (-1 by -1) while the window has no root widget, so check it before computing
    // with it.
    QSizeF windowSize() override;
    // 1.0 while the window has no root widget.
    double devicePixelRatio() override;
    std::optional<QRectF> windowFrame() override;
    QCoro::Task<QStringList> otherRemoteWindowCoords() override;
    QString translate(const QString& text) override;
    utils::Timers& timers() override;
    common::DesktopType desktopType() override;
    state_model::StateGlobal& stateGlobal() override;
    qint64 versionCmp(const QString& left, const QString& right) override;
    QString getInputSource(bool force) override;
    bool isInputSourceUi() override;

  private:
    // The window this shell acts for; its windowId() is the one passed to the host's window
    // service.
    UiInstance& m_instance;
    // Source of the context, StateGlobal, core and back interceptors, so it must exist before the
    // shell is made.
    ShellWindow& m_window;
    // Null until dialogs() is called for the first time, so methods use that accessor and not this
    // field. The manager refers to the window's context and back interceptors and must not outlive
    // them.
    std::unique_ptr<widgets::OverlayDialogManager> m_dialogs;
};

// What the window gives a session object it makes (`FFI::create`): its shell, made after the
// window's own shell component.
std::unique_ptr<model::SessionShell> makeSessionShell(UiInstance& instance);

// The dialog stack of a session object of this window; a logic error for an object whose shell
// the window did not make.
widgets::OverlayDialogManager& sessionDialogs(model::FFI& ffi);

}  // namespace quillmar::common
