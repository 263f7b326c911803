/*
 * Translates between on/off flags and the texts the core stores, and sends each read or write to
 * the core operation of its scope. A flag read fetches the text through the scope table and
 * interprets it by the key's family; a write picks the text for the family and build first and
 * then stores it. Two constant tables hold these rules, so a new family or scope needs a row
 * there. The later functions build on this for remote blocking, the service switch, peer search
 * and printers. The coroutines hold the core by reference, so it must outlive their use of it.
 */
#include "ui/common/options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <iterator>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::common";

// How long a remote pointer move keeps the local interface blocked.
constexpr int kRemoteUseWindowMs = 120;

// A list element as text: strings as they are, numbers and flags in their JSON form.
QString jsonValueText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    // QJsonDocument can only write an array or object, so the value is wrapped and the brackets
    // are cut off again: 12 becomes "[12]" and then "12".
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// How a check box reads each family's text and writes its state back. A text other than "Y" and
// "N" (the empty text: nothing stored) reads as the family's default; [0] is what an ordinary
// build writes and [1] what a customised one writes, so an ordinary build removes a flag set back
// to its default.
struct FlagRule {
    OptionFamily family;
    bool otherTextReadsOn;
    const char16_t* onText[2];
    const char16_t* offText[2];
};

// clang-format off
constexpr FlagRule kFlagRules[] = {
    {OptionFamily::Enable, true,  {u"",  u"Y"}, {u"N", u"N"}},
    {OptionFamily::Allow,  false, {u"Y", u"Y"}, {u"",  u"N"}},
    {OptionFamily::Other,  true,  {u"Y", u"Y"}, {u"N", u"N"}},
};
// clang-format on

const FlagRule& flagRule(OptionFamily family) {
    for (const FlagRule& rule : kFlagRules) {
        if (rule.family == family) {
            return rule;
        }
    }
    // The last row is the fallback for a family without a row, so Other has to stay last.
    return kFlagRules[std::size(kFlagRules) - 1];
}

// The operations of each scope (a null write: read-only).
struct ScopeRule {
    OptionScope scope;
    QString (*read)(ShellCore& core, const QString& key);
    QCoro::Task<> (*write)(ShellCore& core, const QString& key, const QString& value);
};

// clang-format off
const ScopeRule kScopeRules[] = {
    {OptionScope::global,
     [](ShellCore& core, const QString& key) { return core.mainGetOptionSync(key); },
     [](ShellCore& core, const QString& key, const QString& value) { return core.mainSetOption(key, value); }},
    {OptionScope::local,
     [](ShellCore& core, const QString& key) { return core.mainGetLocalOption(key); },
     [](ShellCore& core, const QString& key, const QString& value) { return core.mainSetLocalOption(key, value); }},
    {OptionScope::localUi,
     [](ShellCore& core, const QString& key) { return core.getLocalUiOption(key); },
     [](ShellCore& core, const QString& key, const QString& value) { return core.setLocalUiOption(key, value); }},
    {OptionScope::userDefault,
     [](ShellCore& core, const QString& key) { return core.mainGetUserDefaultOption(key); },
     [](ShellCore& core, const QString& key, const QString& value) {
         return core.mainSetUserDefaultOption(key, value);
     }},
    {OptionScope::buildIn,
     [](ShellCore& core, const QString& key) { return core.mainGetBuildinOption(key); },
     nullptr},
};
// clang-format on

const ScopeRule& scopeRule(OptionScope scope) {
    for (const ScopeRule& rule : kScopeRules) {
        if (rule.scope == scope) {
            return rule;
        }
    }
    // Reached when a scope has no row in the table; adding an OptionScope value without one makes
    // every read and write of it throw.
    throw std::logic_error("an option scope without operations");
}

}  // namespace

OptionFamily optionFamily(QStringView key) {
    // Prefixes are case-sensitive and include the hyphen. The keys spelled out below have no
    // prefix but also default to off.
    if (key.startsWith(u"enable-")) {
        return OptionFamily::Enable;
    }
    if (key.startsWith(u"allow-") || key == u"stop-service" || key == u"direct-server" ||
        key == u"force-always-relay") {
        return OptionFamily::Allow;
    }
    return OptionFamily::Other;
}

// Only the exact texts "Y" and "N" decide by themselves. "1" is another text, so it reads as on
// for an "enable-" key and off for an "allow-" key.
bool option2bool(QStringView key, QStringView value) {
    const FlagRule& rule = flagRule(optionFamily(key));
    if (value == u"Y" || value == u"N") {
        return value == u"Y";
    }
    return rule.otherTextReadsOn;
}

// Turning an "allow-" key off gives "" in an ordinary build and "N" in a customised one; turning
// an "enable-" key on gives "" or "Y". Other keys are written as "Y" or "N" in both builds.
// option2bool reads each of these texts back as the same flag.
QString bool2option(QStringView key, bool on, bool customClient) {
    const FlagRule& rule = flagRule(optionFamily(key));
    const int build = customClient ? 1 : 0;
    return QString::fromUtf16(on ? rule.onText[build] : rule.offText[build]);
}

QString defaultOptionYes(bool customClient) { return customClient ? QStringLiteral("Y") : QString(); }
QString defaultOptionNo(bool customClient) { return customClient ? QStringLiteral("N") : QString(); }
QString defaultOptionTheme(bool customClient) { return customClient ? QStringLiteral("system") : QString(); }
QString defaultOptionLang(bool customClient) { return customClient ? QStringLiteral("default") : QString(); }
// A lone comma is a non-empty text that still lists no address; whitelistNotEmpty treats it that
// way.
QString defaultOptionWhitelist(bool customClient) { return customClient ? QStringLiteral(",") : QString(); }
QString defaultOptionApproveMode(bool customClient) {
    return customClient ? QStringLiteral("password-click") : QString();
}
QString defaultOptionAccessMode(bool customClient) { return customClient ? QStringLiteral("custom") : QString(); }

QString readOption(ShellCore& core, OptionScope scope, const QString& key) { return scopeRule(scope).read(core, key); }

// Callers can ask this before writeOption, which refuses scopes without a write operation. In the
// table that is only buildIn.
bool isWritable(OptionScope scope) { return scopeRule(scope).write != nullptr; }

// Key and value are taken by value so that they live in the coroutine frame. The core's write gets
// references to them, which stay valid until the awaited task has finished. An exception thrown
// here reaches the caller when it awaits the task.
QCoro::Task<> writeOption(ShellCore& core, OptionScope scope, QString key, QString value) {
    const ScopeRule& rule = scopeRule(scope);
    if (rule.write == nullptr) {
        throw std::logic_error("the option " + key.toStdString() + " is read-only");
    }
    QCoro::Task<> write = rule.write(core, key, value);
    co_await write;
}

bool readBoolOption(ShellCore& core, OptionScope scope, const QString& key) {
    return option2bool(key, readOption(core, scope, key));
}

QCoro::Task<> writeBoolOption(ShellCore& core, OptionScope scope, QString key, bool on) {
    // Must come before the next line, which moves the key away.
    QString value = bool2option(key, on, core.isCustomClient());
    QCoro::Task<> write = writeOption(core, scope, std::move(key), std::move(value));
    co_await write;
}

// Gives the same result as readBoolOption with the global scope.
bool mainGetBoolOptionSync(ShellCore& core, const QString& key) {
    return option2bool(key, core.mainGetOptionSync(key));
}

QCoro::Task<bool> mainGetBoolOption(ShellCore& core, QString key) {
    const QString value = co_await core.mainGetOption(key);
    co_return option2bool(key, value);
}

QCoro::Task<> mainSetBoolOption(ShellCore& core, QString key, bool on) {
    const QString value = bool2option(key, on, core.isCustomClient());
    co_await core.mainSetOption(key, value);
}

bool mainGetLocalBoolOptionSync(ShellCore& core, const QString& key) {
    return option2bool(key, core.mainGetLocalOption(key));
}

QCoro::Task<> mainSetLocalBoolOption(ShellCore& core, QString key, bool on) {
    const QString value = bool2option(key, on, core.isCustomClient());
    co_await core.mainSetLocalOption(key, value);
}

bool isOptionFixed(ShellCore& core, const QString& key) { return core.mainIsOptionFixed(key); }

bool whitelistNotEmpty(ShellCore& core) {
    const QString whitelist = core.mainGetOptionSync(QStringLiteral("whitelist"));
    return !whitelist.isEmpty() && whitelist != QLatin1String(",");
}

// The header is present even without a stored token; its value is then just "Bearer " with nothing
// after it.
QMap<QString, QString> getHttpHeaders(ShellCore& core) {
    return {{QStringLiteral("Authorization"),
             QStringLiteral("Bearer ") + core.mainGetLocalOption(QStringLiteral("access_token"))}};
}

// Access mode "view" can always be blocked, and any other non-empty mode never. Only with no mode
// stored does the modification flag decide, inverted: it belongs to the Allow family, so unset
// reads as off and the answer is true.
QCoro::Task<bool> canBeBlocked(ShellCore& core) {
    const QString accessKey = QStringLiteral("access-mode");
    const QString accessMode = co_await core.mainGetOption(accessKey);
    const QString key = QStringLiteral("allow-remote-config-modification");
    const QString remoteConfig = co_await core.mainGetOption(key);
    if (accessMode == QLatin1String("view")) {
        co_return true;
    }
    if (!accessMode.isEmpty()) {
        co_return false;
    }
    co_return !option2bool(key, remoteConfig);
}

QCoro::Task<> shouldBeBlocked(ShellCore& core, std::weak_ptr<const void> window,
                              std::shared_ptr<utils::Observable<bool>> block, BlockPredicate use,
                              utils::Timers& timers) {
    if (use) {
        const bool used = co_await use();
        // The core is held by reference and may be gone once the window is, so liveness is tested
        // after a wait and before the core is used again.
        if (window.expired()) {
            co_return;
        }
        if (!used) {
            block->set(false);
            co_return;
        }
    }
    // Taken before the core is asked and before the delay, so the waiting time does not count
    // towards the age of the last remote move.
    const std::int64_t checkStart = timers.nowMs();
    co_await core.mainCheckMouseTime();
    co_await utils::delay(kRemoteUseWindowMs, timers);
    if (window.expired()) {
        co_return;
    }
    const double mouseTime = co_await core.mainGetMouseTime();
    // Both times must be milliseconds on the same clock. With a start of 10000, a move at 9950 is
    // 50 ms old and blocks, while one at 9880 is exactly 120 ms old and does not. A move during
    // the wait gives a negative age and blocks too.
    block->set(static_cast<double>(checkStart) - mouseTime < kRemoteUseWindowMs);
}

QCoro::Task<bool> callMainCheckSuperUserPermission(ShellCore& core, std::function<void()> showMainWindow) {
    const bool granted = co_await core.mainCheckSuperUserPermission();
    // Runs whether or not the rights were granted. The test is needed because calling an empty
    // std::function throws.
    if (showMainWindow) {
        showMainWindow();
    }
    co_return granted;
}

QCoro::Task<> startService(ShellCore& core, bool on, std::function<void()> showMainWindow) {
    // An application that is not installed skips the prompt, and showMainWindow is then not called
    // at all.
    if (core.mainIsInstalled()) {
        const bool granted = co_await callMainCheckSuperUserPermission(core, std::move(showMainWindow));
        if (!granted) {
            co_return;
        }
    }
    const QString key = QStringLiteral("stop-service");
    // The stored option says "stop", so the flag is inverted. Switching the service on writes ""
    // in an ordinary build and "N" in a customised one; switching it off writes "Y" in both.
    co_await mainSetBoolOption(core, key, !on);
}

bool matchPeer(const QString& query, const PeerSearchFields& peer) {
    if (query.isEmpty()) {
        return true;
    }
    // Matches anywhere in a field: "12" finds the ID "4123". Only the peer's fields are lowered
    // here, so a query with capital letters would not match them.
    return peer.id.toLower().contains(query) || peer.hostname.toLower().contains(query) ||
           peer.username.toLower().contains(query) || (!peer.alias.isEmpty() && peer.alias.toLower().contains(query));
}

QStringList getPrinterNames(ShellCore& core, const QString& appName) {
    const QString text = core.mainGetPrinterNames();
    // An empty answer means no printers and returns early, so it is not logged as a parse failure.
    if (text.isEmpty()) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        // Valid JSON of another kind, such as an object, leaves no parser error to quote, so a
        // reason is supplied here.
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON list");
        VORN_DEBUG(kLogTarget, "failed to parse printer names, err: {}", reason.toStdString());
        return {};
    }
    const QString ownPrinter = appName + QStringLiteral(" Printer");
    QStringList names;
    for (const QJsonValue& item : doc.array()) {
        const QString name = jsonValueText(item);
        // Compares the whole name, case included. The other printers keep the core's order, and
        // repeated names are kept.
        if (name != ownPrinter) {
            names.append(name);
        }
    }
    return names;
}

}  // namespace quillmar::common
