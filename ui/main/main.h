#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quillmar {
class UiInstance;
}

// The start of every run of the user interface: the main window, a session window, the
// connection manager and the install page.
namespace quillmar::main {

// The entry of a run: logs "launch args: " (secrets masked), keeps the arguments as the
// instance's boot arguments, decides the window kind (see readStartArguments) and starts that
// kind's start-up, which goes on after this returns. A session window of type Main or Unknown,
// or with a malformed list (logged), runs no view.
void main(UiInstance& instance, const QStringList& arguments);

// The start-ups of the four kinds.
QCoro::Task<> runMainApp(UiInstance& instance);
QCoro::Task<> runMultiWindow(UiInstance& instance, QJsonObject argument, QString appType);
QCoro::Task<> runConnectionManagerScreen(UiInstance& instance);
QCoro::Task<> runInstallPage(UiInstance& instance);

// The environment of every kind: the bridge started with the app type, the global session
// object, the handlers of the global events and the title-bar theme.
QCoro::Task<> initEnv(UiInstance& instance, QString appType);

// Puts a root view into the run's window.
void runApp(UiInstance& instance, const QString& title, QWidget* root);

// Shows or hides the connection-manager window. At start-up they decide its first state; later
// calls (when clients come and go) act only once that was decided, and only on a change.
QCoro::Task<> showCmWindow(UiInstance& instance, bool isStartup = false);
QCoro::Task<> hideCmWindow(UiInstance& instance, bool isStartup = false);

}  // namespace quillmar::main
