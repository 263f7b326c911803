#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

// Option texts and flags: "Y" is on, "N" off and the empty text unset, which reads as the
// default of the key's family. Every option lives in the native core.
namespace quillmar::common {

enum class OptionFamily {
    Enable,  // "enable-…": unset reads as on
    Allow,   // "allow-…", "stop-service", "direct-server", "force-always-relay": unset reads as off
    Other,   // every other key: on unless "N"
};

OptionFamily optionFamily(QStringView key);
bool option2bool(QStringView key, QStringView value);
// An ordinary build writes a value equal to the family's default as the empty text, which
// removes the option; a customised build writes it explicitly.
QString bool2option(QStringView key, bool on, bool customClient);

// Defaults that the settings compare stored values against.
QString defaultOptionYes(bool customClient);
QString defaultOptionNo(bool customClient);
QString defaultOptionTheme(bool customClient);
QString defaultOptionLang(bool customClient);
QString defaultOptionWhitelist(bool customClient);
QString defaultOptionApproveMode(bool customClient);
QString defaultOptionAccessMode(bool customClient);

// The scopes in which the settings keep options, each read and written through operations of its
// own: the machine's global options (the service keeps them), this user's local options, the
// layout of this user's views (local UI), the values new sessions start from (user default) and
// the read-only options of a customised build (build-in). Reads answer at once; a key the core does
// not know reads as the empty text.
enum class OptionScope { global, local, localUi, userDefault, buildIn };

QString readOption(ShellCore& core, OptionScope scope, const QString& key);
bool isWritable(OptionScope scope);
// Completes once the core has stored the value; the empty text removes the option. Writing a
// read-only scope throws std::logic_error.
QCoro::Task<> writeOption(ShellCore& core, OptionScope scope, QString key, QString value);
bool readBoolOption(ShellCore& core, OptionScope scope, const QString& key);
QCoro::Task<> writeBoolOption(ShellCore& core, OptionScope scope, QString key, bool on);

bool mainGetBoolOptionSync(ShellCore& core, const QString& key);
QCoro::Task<bool> mainGetBoolOption(ShellCore& core, QString key);
QCoro::Task<> mainSetBoolOption(ShellCore& core, QString key, bool on);
bool mainGetLocalBoolOptionSync(ShellCore& core, const QString& key);
QCoro::Task<> mainSetLocalBoolOption(ShellCore& core, QString key, bool on);
bool isOptionFixed(ShellCore& core, const QString& key);
// The global "whitelist" holds at least one address ("" and "," both mean none).
bool whitelistNotEmpty(ShellCore& core);
// Headers of requests to the account server. The token is a secret: never log the map.
QMap<QString, QString> getHttpHeaders(ShellCore& core);

// Whether this machine's user interface may be blocked while it is controlled remotely.
QCoro::Task<bool> canBeBlocked(ShellCore& core);

// Sets `block` to whether the local user interface should be blocked now: the pointer was
// moved remotely less than 120 ms before the check began. With `use` given and yielding false
// the flag is cleared at once. `window` is the liveness of the window whose `core` this is: a
// window closed while `use` or the 120 ms wait runs ends the check there, its core not asked
// again and the flag left as it was. The flag is shared so that it outlives a view that goes
// away during the check.
using BlockPredicate = std::function<QCoro::Task<bool>()>;
QCoro::Task<> shouldBeBlocked(ShellCore& core, std::weak_ptr<const void> window,
                              std::shared_ptr<utils::Observable<bool>> block, BlockPredicate use = {},
                              utils::Timers& timers = utils::Timers::process());

// Asks the core for administrator rights (the system prompts), then brings the main window forward.
QCoro::Task<bool> callMainCheckSuperUserPermission(ShellCore& core, std::function<void()> showMainWindow);
// Switches the service for incoming connections on or off; an installed application needs
// administrator rights first and keeps its state when they are refused.
QCoro::Task<> startService(ShellCore& core, bool on, std::function<void()> showMainWindow);

// The fields of a peer that the search filter looks at.
struct PeerSearchFields {
    QString id;
    QString hostname;
    QString username;
    QString alias;
};
// The caller passes the query trimmed and in lower case.
bool matchPeer(const QString& query, const PeerSearchFields& peer);

// The machine's printers without the application's own virtual printer.
QStringList getPrinterNames(ShellCore& core, const QString& appName);

}  // namespace quillmar::common
