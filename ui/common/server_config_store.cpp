/*
 * Takes a server configuration from pasted text or from a caller into the stored options.
 * importConfig decodes the text and starts storeImported, which awaits setServerConfig and reports
 * the outcome in a toast. setServerConfig cleans the values, fills the editors, tests the servers
 * and only then writes. The context may end during a co_await, so the coroutines hold a weak
 * pointer to context.alive and test it before using the context again.
 */
#include "ui/common/server_config_store.h"

#include "ui/common/widgets/toast.h"
#include "ui/utils/spawn.h"

namespace quillmar::common {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The server address as it is stored: trimmed, without one trailing "/".
std::string cleanServer(const std::string& value) {
    // A lone "/" becomes "", which then counts as no server.
    std::string cleaned = trimSpace(value);
    if (!cleaned.empty() && cleaned.back() == '/') {
        cleaned.pop_back();
    }
    return cleaned;
}

bool isHttpAddress(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

// The arguments other than the context are taken by value, because importConfig returns while this
// coroutine may still be waiting.
QCoro::Task<> storeImported(ShellContext& context, std::optional<ServerConfigEditors> editors,
                            std::shared_ptr<ServerConfigErrors> errors, ServerConfig config) {
    // Taken before the first co_await, while the context is still there to be read.
    const std::weak_ptr<const int> alive = context.alive;
    const bool stored = co_await setServerConfig(context, std::move(editors), std::move(errors), std::move(config));
    if (alive.expired()) {
        co_return;
    }
    widgets::showToast(context, context.translate(stored ? QStringLiteral("Import server configuration successfully")
                                                         : QStringLiteral("Invalid server configuration")));
}

}  // namespace

QCoro::Task<bool> setServerConfig(ShellContext& context, std::optional<ServerConfigEditors> editors,
                                  std::shared_ptr<ServerConfigErrors> errors, ServerConfig config) {
    const std::weak_ptr<const int> alive = context.alive;
    // Cleaning comes first so that the text shown, tested and stored is the same. The key is only
    // trimmed; a "/" at its end stays.
    config = ServerConfig{.idServer = cleanServer(config.idServer),
                          .relayServer = cleanServer(config.relayServer),
                          .apiServer = cleanServer(config.apiServer),
                          .key = trimSpace(config.key)};
    // The editors get the cleaned values even if a test below refuses them. Their order must be
    // that of the array: ID, relay, API, key.
    if (editors) {
        const std::string* values[] = {&config.idServer, &config.relayServer, &config.apiServer, &config.key};
        for (size_t i = 0; i < editors->size(); ++i) {
            if ((*editors)[i]) {
                (*editors)[i](qt(*values[i]));
            }
        }
    }
    ShellCore& core = context.core;
    const std::pair<const std::string*, utils::Observable<QString>*> tested[] = {
        {&config.idServer, &errors->idServer}, {&config.relayServer, &errors->relayServer}};
    // The first refusal ends the call, so the relay server is tested only after the ID server has
    // passed or was empty.
    for (const auto& [server, error] : tested) {
        if (server->empty()) {
            continue;
        }
        const QString answer = co_await core.mainTestIfValidServer(qt(*server), true);
        if (alive.expired()) {
            co_return false;
        }
        // An empty answer means the server is accepted and clears an earlier error; any other
        // answer is a text to translate.
        error->set(answer.isEmpty() ? QString() : context.translate(answer));
        if (!error->value().isEmpty()) {
            co_return false;
        }
    }
    // Only the prefix of the API address is checked, and an empty one is allowed. This is the last
    // check before the first write, so a refused configuration leaves the options untouched.
    if (!config.apiServer.empty() && !isHttpAddress(config.apiServer)) {
        errors->apiServer.set(context.translate(QStringLiteral("API Server")) + QStringLiteral(": ") +
                              context.translate(QStringLiteral("invalid_http")));
        co_return false;
    }
    // Read before the options change, since the comparison below needs the address that was in
    // force until now.
    const QString oldApiServer = co_await core.mainGetApiServer();
    const std::pair<const char*, const std::string*> options[] = {{"custom-rendezvous-server", &config.idServer},
                                                                  {"relay-server", &config.relayServer},
                                                                  {"api-server", &config.apiServer},
                                                                  {"key", &config.key}};
    for (const auto& [key, value] : options) {
        // Standing at the top of the loop, this test covers both the read above and the write of
        // the previous round.
        if (alive.expired()) {
            co_return false;
        }
        co_await core.mainSetOption(QString::fromLatin1(key), qt(*value));
    }
    if (alive.expired()) {
        co_return false;
    }
    const QString newApiServer = co_await core.mainGetApiServer();
    // True, unlike the exits above: the four options are written by now, and only the log-out is
    // left undone.
    if (alive.expired()) {
        co_return true;
    }
    // An account is logged out only when the API server really changed. The old address is passed
    // along because the options already hold the new one.
    if (!oldApiServer.isEmpty() && oldApiServer != newApiServer && context.user != nullptr &&
        !context.user->userName().isEmpty()) {
        context.user->logOut(oldApiServer);
    }
    co_return true;
}

std::optional<ServerConfig> importConfig(ShellContext& context, std::optional<ServerConfigEditors> editors,
                                         std::shared_ptr<ServerConfigErrors> errors, const QString& text) {
    // Blanks or a line break around pasted text would make the Base64 decoding fail.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        widgets::showToast(context, context.translate(QStringLiteral("Clipboard is empty")));
        return std::nullopt;
    }
    const auto decoded = ServerConfig::decode(trimmed.toStdString());
    if (!decoded.ok()) {
        widgets::showToast(context, context.translate(QStringLiteral("Invalid server configuration")));
        return std::nullopt;
    }
    // A host of blanks is as empty as a missing one: it would store no ID server at all.
    if (trimSpace(decoded->idServer).empty()) {
        widgets::showToast(context, context.translate(QStringLiteral("Invalid server configuration")));
    } else {
        // The configuration is copied into the task, since it is also returned below.
        utils::spawn(storeImported(context, std::move(editors), std::move(errors), *decoded), "import server config");
    }
    // A value means that the text could be read, not that it was stored: it is returned for a
    // blank host too, and without waiting for the task.
    return *decoded;
}

}  // namespace quillmar::common
