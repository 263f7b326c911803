/*
 * Turns the loosely typed input of port forwarding into checked values: a start object into a
 * Launch, edited field text into a port or nothing, the three fields of a new forward into a
 * Forward, and a peer's stored JSON into a list. The functions keep no state between calls and
 * touch no widget, so a result depends on the arguments alone. Input that doesn't fit comes back
 * as an error, an empty optional or an empty string.
 */
#include "ui/desktop/pages/port_forward_rules.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <limits>

#include <nlohmann/json.hpp>

namespace quillmar::desktop::port_forward {

namespace {

// A missing key and a value of another type both give nothing, so an "id" of 5 reads like no id.
// An empty text is still a text and passes.
std::optional<QString> textOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> flagOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

vorn_common::Error invalid(std::string text) {
    return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, std::move(text)};
}

// The bound is that of int, which Forward stores, not that of a port: 70000 passes, while
// 3000000000 and 80.5 don't.
bool isPort(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
           value.get<std::int64_t>() <= std::numeric_limits<int>::max();
}

}  // namespace

vorn_common::Result<Launch> parseLaunch(const QJsonObject& map) {
    const std::optional<QString> id = textOf(map, "id");
    if (!id) return invalid("the port-forward tab has no peer id (\"id\" text)");
    const std::optional<bool> isRDP = flagOf(map, "isRDP");
    if (!isRDP) return invalid("the port-forward tab has no \"isRDP\" flag");
    return Launch{.id = *id,
                  .isRDP = *isRDP,
                  .password = textOf(map, "password"),
                  .isSharedPassword = flagOf(map, "isSharedPassword"),
                  .forceRelay = flagOf(map, "forceRelay"),
                  .connToken = textOf(map, "connToken")};
}

QString filterPortField(const QString& edited) {
    // The whole text, so "$" cannot match before a final line break.
    static const QRegularExpression port(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(([0-9]|[1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|)"
                       R"(65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]))")));
    // Text that doesn't fit is dropped whole, not shortened: "65535" stays, while "65536" and
    // "080" give an empty string.
    return port.match(edited).hasMatch() ? edited : QString();
}

std::optional<Forward> addRequest(const QString& localPort, const QString& remoteHost, const QString& remotePort) {
    bool localOk = false;
    bool remoteOk = false;
    const int local = localPort.toInt(&localOk);
    const int remote = remotePort.toInt(&remoteOk);
    if (!localOk || !remoteOk) return std::nullopt;
    const QString host = remoteHost.trimmed();
    if (!remoteHost.isEmpty() && host.isEmpty()) return std::nullopt;
    return Forward{.localPort = local,
                   .remoteHost = remoteHost.isEmpty() ? QStringLiteral("localhost") : host,
                   .remotePort = remote};
}

vorn_common::Result<QList<Forward>> forwardsOfRecord(const QString& recordJson) {
    // With exceptions off, broken text parses to a discarded value, which is no object, so the
    // next check reports it too.
    const nlohmann::json record = nlohmann::json::parse(recordJson.toStdString(), nullptr, false);
    if (!record.is_object()) return invalid("the peer's record is not a JSON object");
    const auto list = record.find("port_forwards");
    if (list == record.end() || !list->is_array()) return invalid("the peer's record has no list \"port_forwards\"");
    QList<Forward> forwards;
    for (const nlohmann::json& item : *list) {
        // The size is tested before any index, as reading past the end of a const array is
        // undefined. One bad element rejects the whole list.
        if (!item.is_array() || item.size() != 3 || !isPort(item[0]) || !item[1].is_string() || !isPort(item[2]))
            return invalid("a forward is not [local port, host, remote port]: " + item.dump());
        forwards.append(Forward{.localPort = item[0].get<int>(),
                                .remoteHost = QString::fromStdString(item[1].get<std::string>()),
                                .remotePort = item[2].get<int>()});
    }
    return forwards;
}

}  // namespace quillmar::desktop::port_forward
