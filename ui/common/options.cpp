#include "ui/common/options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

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
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace

OptionFamily optionFamily(QStringView key) {
    if (key.startsWith(u"enable-")) {
        return OptionFamily::Enable;
    }
    if (key.startsWith(u"allow-") || key == u"stop-service" || key == u"direct-server" ||
        key == u"force-always-relay") {
        return OptionFamily::Allow;
    }
    return OptionFamily::Other;
}

bool option2bool(QStringView key, QStringView value) {
    switch (optionFamily(key)) {
        case OptionFamily::Allow:
            return value == u"Y";
        case OptionFamily::Enable:
        case OptionFamily::Other:
            break;
    }
    return value != u"N";
}

QString bool2option(QStringView key, bool on, bool customClient) {
    switch (optionFamily(key)) {
        case OptionFamily::Enable:
            return on ? defaultOptionYes(customClient) : QStringLiteral("N");
        case OptionFamily::Allow:
            return on ? QStringLiteral("Y") : defaultOptionNo(customClient);
        case OptionFamily::Other:
            break;
    }
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

QString defaultOptionYes(bool customClient) { return customClient ? QStringLiteral("Y") : QString(); }
QString defaultOptionNo(bool customClient) { return customClient ? QStringLiteral("N") : QString(); }
QString defaultOptionTheme(bool customClient) { return customClient ? QStringLiteral("system") : QString(); }
QString defaultOptionLang(bool customClient) { return customClient ? QStringLiteral("default") : QString(); }
QString defaultOptionWhitelist(bool customClient) { return customClient ? QStringLiteral(",") : QString(); }
QString defaultOptionApproveMode(bool customClient) {
    return customClient ? QStringLiteral("password-click") : QString();
}
QString defaultOptionAccessMode(bool customClient) { return customClient ? QStringLiteral("custom") : QString(); }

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

QMap<QString, QString> getHttpHeaders(ShellCore& core) {
    return {{QStringLiteral("Authorization"),
             QStringLiteral("Bearer ") + core.mainGetLocalOption(QStringLiteral("access_token"))}};
}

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
        if (window.expired()) {
            co_return;
        }
        if (!used) {
            block->set(false);
            co_return;
        }
    }
    const std::int64_t checkStart = timers.nowMs();
    co_await core.mainCheckMouseTime();
    co_await utils::delay(kRemoteUseWindowMs, timers);
    if (window.expired()) {
        co_return;
    }
    const double mouseTime = co_await core.mainGetMouseTime();
    block->set(static_cast<double>(checkStart) - mouseTime < kRemoteUseWindowMs);
}

QCoro::Task<bool> callMainCheckSuperUserPermission(ShellCore& core, std::function<void()> showMainWindow) {
    const bool granted = co_await core.mainCheckSuperUserPermission();
    if (showMainWindow) {
        showMainWindow();
    }
    co_return granted;
}

QCoro::Task<> startService(ShellCore& core, bool on, std::function<void()> showMainWindow) {
    if (core.mainIsInstalled()) {
        const bool granted = co_await callMainCheckSuperUserPermission(core, std::move(showMainWindow));
        if (!granted) {
            co_return;
        }
    }
    const QString key = QStringLiteral("stop-service");
    co_await mainSetBoolOption(core, key, !on);
}

bool matchPeer(const QString& query, const PeerSearchFields& peer) {
    if (query.isEmpty()) {
        return true;
    }
    return peer.id.toLower().contains(query) || peer.hostname.toLower().contains(query) ||
           peer.username.toLower().contains(query) || (!peer.alias.isEmpty() && peer.alias.toLower().contains(query));
}

QStringList getPrinterNames(ShellCore& core, const QString& appName) {
    const QString text = core.mainGetPrinterNames();
    if (text.isEmpty()) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON list");
        VORN_DEBUG(kLogTarget, "failed to parse printer names, err: {}", reason.toStdString());
        return {};
    }
    const QString ownPrinter = appName + QStringLiteral(" Printer");
    QStringList names;
    for (const QJsonValue& item : doc.array()) {
        const QString name = jsonValueText(item);
        if (name != ownPrinter) {
            names.append(name);
        }
    }
    return names;
}

}  // namespace quillmar::common
