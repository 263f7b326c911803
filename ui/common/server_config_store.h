#pragma once

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/server_config.h"
#include "ui/common/shell_context.h"
#include "ui/utils/observable.h"

// Checking, storing and importing a server configuration.
namespace quillmar::common {

// The error texts of the ID, relay and API servers, each shown under its field ("" for none).
// Shared, so that a check still running when its dialog closes writes into nothing visible.
struct ServerConfigErrors {
    utils::Observable<QString> idServer{QString()};
    utils::Observable<QString> relayServer{QString()};
    utils::Observable<QString> apiServer{QString()};
};

// Setters of the four editors, in the order ID server, relay server, API server, key.
using ServerConfigEditors = std::array<std::function<void(const QString&)>, 4>;

// Trims the values (the servers also lose one trailing "/"), writes them into `editors` when given,
// has the core test the ID server and then the relay server (an answer other than "" is that
// field's error and ends with false) and refuses an API server of another scheme than http or
// https. Then stores the four options, in order, and logs the user out of the previous API server
// when it changed. Each test of a server overwrites its error text; nothing is stored unless every
// check passed.
QCoro::Task<bool> setServerConfig(ShellContext& context, std::optional<ServerConfigEditors> editors,
                                  std::shared_ptr<ServerConfigErrors> errors, ServerConfig config);

// Imports an export text (or its plain JSON) such as a paste: the configuration, or none for an
// empty or unreadable text (with a toast saying so). A configuration with an ID server is stored
// through setServerConfig in the background, with a toast of the outcome; one without is refused
// with a toast, but answered all the same.
std::optional<ServerConfig> importConfig(ShellContext& context, std::optional<ServerConfigEditors> editors,
                                         std::shared_ptr<ServerConfigErrors> errors, const QString& text);

}  // namespace quillmar::common
