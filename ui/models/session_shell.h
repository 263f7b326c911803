#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/desktop_type.h"

namespace quillmar::state_model {
class StateGlobal;
}

namespace quillmar::utils {
class Timers;
}

namespace quillmar::desktop {
class DesktopTabController;
}

namespace quillmar::model {

class PeerInfo;

// What a session object and its models ask of their window: only the window shows dialogs,
// boxes and toasts, asks the user for files, acts on itself and on the other windows, and reads
// the shell's core. The window makes one for every session object (and for a window's global
// object) when the object is created; the dialogs opened through it form that object's own stack,
// which goes with it.
//
// Texts are translation keys, shown translated, unless a member says otherwise. What the window
// cannot do (no overlay yet, no screen) it logs and skips; only a member that says so fails.
class SessionShell {
  public:
    virtual ~SessionShell() = default;

    // The standard message box of the session; it replaces every dialog of the stack. Its type
    // word decides its buttons, keys and icon.
    struct MsgBox {
        QUuid sessionId{};
        QString type{};
        QString title{};
        QString text{};
        QString link{};
        std::optional<bool> hasCancel{};
        // With it the box offers "Reconnect", which calls it.
        std::function<void()> reconnect{};
        // The seconds "Reconnect" counts down before it presses itself.
        std::optional<int> reconnectTimeout{};
    };
    virtual void msgBox(const MsgBox& box) = 0;

    // The boxes of the session's connection and login, each by its name: the password, the
    // peer's operating-system login, both, a two-factor code, the wrong-password box (Retry asks
    // again), the Windows session to connect to (`sessionsJson`: the peer's list; `title` and
    // `text` already translated), waiting for the remote user to accept, the peer blocked behind
    // an elevation prompt, waiting for the remote user's elevation, a failed elevation.
    virtual void enterPasswordDialog(const QUuid& sessionId) = 0;
    virtual void enterUserLoginDialog(const QUuid& sessionId) = 0;
    virtual void enterUserLoginAndPasswordDialog(const QUuid& sessionId) = 0;
    virtual void enter2FaDialog(const QUuid& sessionId) = 0;
    virtual void wrongPasswordDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                     const QString& text) = 0;
    virtual void showWindowsSessionsDialog(const QString& title, const QString& text, const QUuid& sessionId,
                                           const QString& sessionsJson) = 0;
    virtual void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text) = 0;
    virtual void showOnBlockDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                   const QString& text) = 0;
    virtual void showWaitUacDialog(const QUuid& sessionId, const QString& type) = 0;
    virtual void showElevationError(const QUuid& sessionId, const QString& type, const QString& title,
                                    const QString& text) = 0;

    // A connection that failed without the relay: Close ends the session, "Connect via relay" and
    // Retry call `reconnect` with and without forcing the relay (the type word orders them).
    virtual void showRelayHintDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                     const QString& text, std::function<void(bool forceRelay)> reconnect) = 0;
    // "Connected, waiting for image...", under the tag "<session>-waiting-for-image"; Cancel ends
    // the session.
    virtual void showWaitingForImageDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                           const QString& text) = 0;
    // What to do with the screenshot the peer took: save it, copy it or drop it.
    struct ScreenshotActions {
        std::function<void()> saveAs{};
        std::function<void()> copy{};
        std::function<void()> cancel{};
    };
    virtual void showScreenshotDialog(const QString& type, const QString& title, ScreenshotActions actions) = 0;
    // The peer's print job: `respond` gets the printer chosen ("" for the default one); nothing
    // when the user declines.
    virtual void showPrinterRequestDialog(std::function<void(const QString& printerName)> respond) = 0;

    // The dialogs of the toolbar's actions on the session, each on the session's own stack.
    // Asks the remote user to confirm an elevation, or sends an administrator's login.
    virtual void showRequestElevationDialog(const QUuid& sessionId) = 0;
    // The peer's OS password (`osPassword` none: the stored one); with `login` an OK with a
    // non-empty password also types it on the peer. OK and Cancel both run `onClose` afterwards.
    virtual void showSetOSPassword(const QUuid& sessionId, bool login, std::optional<QString> osPassword,
                                   std::function<void()> onClose) = 0;
    // The peer's OS user name and password.
    virtual void showSetOSAccount(const QUuid& sessionId) = 0;
    // A note for the audit log, starting from `note`; OK sends it and hands it to `storeNote`.
    virtual void showAuditDialog(const QUuid& sessionId, const QString& note,
                                 std::function<void(const QString&)> storeNote) = 0;
    // Asks before restarting the peer `id`, named by its user and host names.
    virtual void showRestartRemoteDevice(const QString& username, const QString& hostname, const QString& id,
                                         const QUuid& sessionId) = 0;
    // Asks before exchanging the sides; OK switches and closes the tab of `id`.
    virtual void showConfirmSwitchSidesDialog(const QUuid& sessionId, const QString& id) = 0;
    // The quality and frame-rate sliders; `direct`: the connection is direct (none: not known).
    virtual void customImageQualityDialog(const QUuid& sessionId, const QString& peerVersion,
                                          std::optional<bool> direct) = 0;

    // Opens another session to the peer `id` (through the main window), of the kind the flags say
    // (none: a remote desktop), carrying the connection token of this one.
    struct Connect {
        QString id{};
        bool isFileTransfer = false;
        bool isViewCamera = false;
        bool isTcpTunneling = false;
        std::optional<QString> connToken{};
    };
    virtual void connect(const Connect& request) = 0;

    // The questions of the file transfer, on the session's stack. Their titles and texts are
    // shown as given, as plain text (the caller translates; paths and names come from peers).
    // The answer: OK true, Cancel false, Skip or a dismissed dialog none; `forAll` is the state of
    // "Do this for all conflicts" when the dialog closed.
    struct FileAnswer {
        std::optional<bool> choice{};
        bool forAll = false;
    };
    // Whether to overwrite the file at `path`, with Cancel, Skip and OK and the box for all
    // conflicts; `identical` adds the tip that both files are the same.
    struct OverwriteQuestion {
        QString title{};
        QString path{};
        bool identical = false;
    };
    virtual QCoro::Task<FileAnswer> askOverwrite(OverwriteQuestion question) = 0;
    // Whether to remove a file, with Cancel and OK; `withForAll` adds the box for all conflicts.
    struct RemoveQuestion {
        QString title{};
        QString text{};
        bool withForAll = false;
    };
    virtual QCoro::Task<FileAnswer> askRemove(RemoveQuestion question) = 0;
    // A name in a text field (rename, new folder). Each submitted text goes to `check`, which
    // closes the dialog with it or keeps it open with its error line (empty: no error); Cancel
    // gives none.
    struct NameCheck {
        bool close = false;
        QString error{};
    };
    struct NameQuestion {
        QString title{};
        QString label{};
        QString name{};
        std::function<NameCheck(const QString& text)> check{};
    };
    virtual QCoro::Task<std::optional<QString>> askName(NameQuestion question) = 0;

    // A progress box with Cancel, which closes the stack's dialogs and then runs `onCancel`; its
    // tag, for dismissByTag.
    virtual QString showLoading(const QString& text, std::function<void()> onCancel) = 0;
    virtual void dismissAll() = 0;
    virtual void dismissByTag(const QString& tag) = 0;

    // A toast of `text` (shown as it is given) for `durationMs`, red for errors; or a loading
    // indicator in its place.
    virtual void showToast(const QString& text, int durationMs, bool isError) = 0;
    virtual void showLoadingToast(int durationMs) = 0;

    // Asks where to save a file (the title, the proposed name, the name filter); none when the
    // user cancels.
    virtual std::optional<QString> askSaveFile(const QString& title, const QString& fileName,
                                               const QString& filter) = 0;

    // Closes the tab of the session of `peerId`, or the selected one.
    virtual void closeConnection(const std::optional<QString>& peerId) = 0;
    // Closes every window of the application on the next turn (the link "close").
    virtual void closeAllWindows() = 0;
    // Brings this window to the front.
    virtual void bringToFront() = 0;
    // Brings the window `windowId` to the front through the multi-window service.
    virtual void bringWindowToFront(int windowId) = 0;
    // Whether this window is minimised now.
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual void minimizeWindow() = 0;
    // Closes this window through the window manager: its close handlers run as for any close.
    virtual void closeWindow() = 0;
    // The connection manager's window, shown on top or hidden; before its start-up decided its
    // first state, and when it already is so, nothing happens.
    virtual QCoro::Task<> showCmWindow() = 0;
    virtual QCoro::Task<> hideCmWindow() = 0;
    // Shows this window, resized to `size` and placed at the top-right corner of its screen.
    virtual QCoro::Task<> showAtTopRight(QSizeF size) = 0;
    // Ends the application ("terminate" on its own channel).
    virtual void terminate() = 0;
    // This window's tabs; none before its tab view made them, and in a window without tabs.
    virtual desktop::DesktopTabController* tabController() = 0;
    // Takes a link of the application's scheme; false when it names nothing to do.
    virtual bool handleUriLink(const QString& url) = 0;
    // The local screens; never fails.
    virtual QCoro::Task<QList<QRectF>> screenRects() = 0;
    // Moves this window to `screen` and makes it fullscreen there.
    virtual QCoro::Task<> moveToScreenAndSetFullscreen(QRectF screen) = 0;
    // Asks the main window to show display `display` of the peer in another window.
    virtual void openMonitorInNewTabOrWindow(int display, const QString& peerId, const PeerInfo& pi,
                                             std::optional<QRectF> screenRect) = 0;
    // The window's size and device pixel ratio (empty and 1 before it has a root).
    virtual QSizeF windowSize() = 0;
    virtual double devicePixelRatio() = 0;
    // This window's frame on the desktop; none while it cannot be read (a hidden window).
    virtual std::optional<QRectF> windowFrame() = 0;
    // The coordinates of the process's other remote windows, each as its JSON text, as the main
    // window answers; fails when it answers no list of them.
    virtual QCoro::Task<QStringList> otherRemoteWindowCoords() = 0;

    virtual QString translate(const QString& text) = 0;
    virtual utils::Timers& timers() = 0;
    virtual common::DesktopType desktopType() = 0;
    virtual state_model::StateGlobal& stateGlobal() = 0;

    // The shell core's answers: the order of two versions (negative, zero or positive as `left`
    // is older, equal or newer), the input source (read again with `force`), and whether it is
    // the one in which the user interface itself captures the keyboard.
    virtual qint64 versionCmp(const QString& left, const QString& right) = 0;
    virtual QString getInputSource(bool force) = 0;
    virtual bool isInputSourceUi() = 0;

    bool isMainWindow() { return desktopType() == common::DesktopType::main; }
};

}  // namespace quillmar::model
