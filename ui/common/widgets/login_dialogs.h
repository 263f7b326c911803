#pragma once

#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"

// The dialogs of a session while it connects and while the peer is blocked: they answer the
// peer's questions (connection password, operating-system login, two-factor code, Windows
// session) through the session's core operations. Each is shown by the session's dialog manager
// and first closes the session's other dialogs; cancelling one closes the session's tab.
namespace quillmar::dialog {

// The login dialog asking for the connection password only.
QCoro::Task<> enterPasswordDialog(QUuid sessionId, widgets::OverlayDialogManager& dialogManager);
// The login dialog asking for the peer's operating-system account only.
QCoro::Task<> enterUserLoginDialog(QUuid sessionId, widgets::OverlayDialogManager& dialogManager);
// The login dialog asking for both.
QCoro::Task<> enterUserLoginAndPasswordDialog(QUuid sessionId, widgets::OverlayDialogManager& dialogManager);

// Asks for a six-digit two-factor code; OK waits for six digits, Enter sends what was typed.
void enter2FaDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager);
// The wrong-password box: Retry asks for the password afresh.
void wrongPasswordDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager, const QString& type,
                         const QString& title, const QString& text);
// Waiting for the person at the peer to accept; Cancel closes the session.
void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text,
                          widgets::OverlayDialogManager& dialogManager);
// The peer is blocked behind an elevation prompt or an elevated window; ignored while the
// session's elevation dialogs are open.
void showOnBlockDialog(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                       widgets::OverlayDialogManager& dialogManager);
// Chooses one of the peer's Windows sessions, given as the JSON array "windows_sessions" of
// {"sid", "name"} texts. Nothing is shown for an empty or malformed list.
void showWindowsSessionsDialog(const QString& title, const QString& text, widgets::OverlayDialogManager& dialogManager,
                               const QUuid& sessionId, const QString& sessionsJson);
// Asks whether to close the session.
void clientClose(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager);

}  // namespace quillmar::dialog
