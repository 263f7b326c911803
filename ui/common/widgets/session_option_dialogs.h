#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"

// The small dialogs a session's toolbar and tab menu open for one session, each on the dialog
// manager handed over (the session's own) and without a tag, and the generic rename dialog. They
// take what they need of the session's object as values, so they work on a session ID alone.
namespace quillmar::dialog {

// What the custom image quality dialog needs to know of the session.
struct CustomQualityPeer {
    QString version;             // the peer's version, as its peer information gives it
    std::optional<bool> direct;  // the connection is direct; none when that is not known
};

// Asks before restarting the peer: "OK" or Enter sends the restart, anything else nothing.
QCoro::Task<> showRestartRemoteDevice(QString username, QString hostname, QString id, QUuid sessionId,
                                      widgets::OverlayDialogManager& dialogManager);

// The quality and frame-rate sliders of a session. The first change of either value, or
// "Close", sends both values once; later changes send the changed one. The reports hold only the
// session ID and the core, so a value reported after the dialog closed is still sent.
QCoro::Task<> customImageQualityDialog(QUuid sessionId, CustomQualityPeer peer,
                                       widgets::OverlayDialogManager& dialogManager);

// Renames something: OK (or Enter) passes the trimmed name to `onSubmit` unless `validator`
// answers an error, which stays under the field. Cancel runs `onCancel`.
struct RenameOptions {
    std::function<std::optional<QString>(const QString&)> validator;
    std::function<void()> onCancel;
};
QCoro::Task<> renameDialog(widgets::OverlayDialogManager& dialogManager, QString oldName,
                           std::function<QCoro::Task<>(QString)> onSubmit, RenameOptions options = {});

// Asks before exchanging the controlling and the controlled side; OK asks the core and closes the
// session's tab `id`.
QCoro::Task<> showConfirmSwitchSidesDialog(QUuid sessionId, QString id, widgets::OverlayDialogManager& dialogManager);

// A note for the connection's audit log, starting from `note`: Enter in the field breaks the line,
// OK sends the text as typed and hands it to `storeNote`.
QCoro::Task<> showAuditDialog(QUuid sessionId, QString note, std::function<void(const QString&)> storeNote,
                              widgets::OverlayDialogManager& dialogManager);

// The peer's OS password and the auto-login flag; with `login` the password is also typed into
// the peer's login screen. `osPassword` absent: the stored one. Every way out runs `closeCallback`.
QCoro::Task<> showSetOSPassword(QUuid sessionId, bool login, widgets::OverlayDialogManager& dialogManager,
                                std::optional<QString> osPassword, std::function<void()> closeCallback);

// The peer's OS user name and password, stored on OK.
QCoro::Task<> showSetOSAccount(QUuid sessionId, widgets::OverlayDialogManager& dialogManager);

// The session's trackpad speed, starting at `speed`. "Close" stores a changed value in 10..1000
// and then `reload`s the session's speed from the core.
QCoro::Task<> trackpadSpeedDialog(QUuid sessionId, int speed, std::function<QCoro::Task<>()> reload,
                                  widgets::OverlayDialogManager& dialogManager);

}  // namespace quillmar::dialog
