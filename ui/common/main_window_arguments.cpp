/*
 * Turns the JSON or text arguments of window calls into plain values, and screen data into JSON
 * text. The readers that throw check the outer shape first and then each member, and every refusal
 * ends in badArgument, so a caller gets either a complete value or an exception. The move-tab and
 * window-coords readers report failure in their result instead: a list of problems or an empty
 * optional. Both screen texts are built from the same screenMap, so one screen and a list of
 * screens have the same layout.
 */
#include "ui/common/main_window_arguments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ui/common/window_frame.h"

namespace quillmar::common {

namespace {

[[noreturn]] void badArgument(const QString& method, const std::string& why) {
    throw std::invalid_argument(method.toStdString() + ": " + why);
}

bool isInteger(const QJsonValue& value) {
    const double number = value.toDouble();
    return value.isDouble() && std::trunc(number) == number && std::abs(number) <= 2147483647.0;
}

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// An absent member reads as false because toBool() of an undefined value is false. An explicit
// null is refused here, unlike in the two optional readers below.
bool flagMember(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isBool()) {
        badArgument(QStringLiteral("connect"), quoted(key) + " is not a boolean");
    }
    return value.toBool();
}

// Absent and null both give an empty optional, so the caller can tell "not given" from an explicit
// false.
std::optional<bool> optionalFlagMember(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isBool()) {
        badArgument(QStringLiteral("connect"), quoted(key) + " is not a boolean");
    }
    return value.toBool();
}

std::optional<QString> optionalTextMember(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        badArgument(QStringLiteral("connect"), quoted(key) + " is not a text");
    }
    return value.toString();
}

nlohmann::ordered_json edgesJson(const QRectF& rect) {
    // ordered_json keeps the members in the order written here, where the plain json type would
    // sort them by name. Right and bottom are edges, not sizes: left 10 with width 100 gives "r"
    // 110.
    return {{"l", rect.left()}, {"t", rect.top()}, {"r", rect.right()}, {"b", rect.bottom()}};
}

nlohmann::ordered_json screenMap(const host_api::ScreenInfo& screen) {
    return {{"frame", edgesJson(screen.frame)},
            {"visibleFrame", edgesJson(screen.visibleFrame)},
            {"scaleFactor", screen.scaleFactor}};
}

}  // namespace

int readWindowIdArgument(const QString& method, const QJsonValue& argument) {
    // toObject() gives an empty object for any other kind of value, so this lookup may come before
    // the shape check.
    const QJsonValue id = argument.toObject().value(QStringLiteral("id"));
    if (!argument.isObject() || !isInteger(id)) {
        badArgument(method, "the argument is not {\"id\": window ID}");
    }
    return id.toInt();
}

ConnectArgument readConnectArgument(const QJsonValue& argument) {
    const QJsonObject map = argument.toObject();
    if (!argument.isObject() || !map.value(QStringLiteral("id")).isString()) {
        badArgument(QStringLiteral("connect"), "the argument has no \"id\" text");
    }
    // Braced initialisers run in the order written, so with several bad members the exception
    // names the first one in this order.
    return ConnectArgument{.id = map.value(QStringLiteral("id")).toString(),
                           .isFileTransfer = flagMember(map, "isFileTransfer"),
                           .isViewCamera = flagMember(map, "isViewCamera"),
                           .isTcpTunneling = flagMember(map, "isTcpTunneling"),
                           .isRDP = flagMember(map, "isRDP"),
                           .password = optionalTextMember(map, "password"),
                           .isSharedPassword = optionalFlagMember(map, "isSharedPassword"),
                           .forceRelay = optionalFlagMember(map, "forceRelay"),
                           .connToken = optionalTextMember(map, "connToken")};
}

MonitorArgument readMonitorArgument(const QJsonValue& argument) {
    const QString method = QStringLiteral("open_monitor_session");
    // The argument is a text that itself holds JSON, hence the second parse. A non-text argument
    // becomes an empty text, which parses to a document that is not an object.
    const QJsonDocument json = QJsonDocument::fromJson(argument.toString().toUtf8());
    if (!argument.isString() || !json.isObject()) {
        badArgument(method, "the argument is not the JSON text of an object");
    }
    const QJsonObject map = json.object();
    // All four numbers are required: a missing member is undefined, fails isInteger and throws.
    auto integer = [&](const char* key) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (!isInteger(value)) {
            badArgument(method, quoted(key) + " is not an integer");
        }
        return value.toInt();
    };
    if (!map.value(QStringLiteral("peer_id")).isString()) {
        badArgument(method, "\"peer_id\" is not a text");
    }
    MonitorArgument read{.windowId = integer("window_id"),
                         .peerId = map.value(QStringLiteral("peer_id")).toString(),
                         .display = integer("display"),
                         .displayCount = integer("display_count"),
                         .windowType = integer("window_type")};
    // Wraps the parser's own message so that the final text also names the method and the member
    // at fault.
    try {
        read.screenRect = parseParamScreenRect(map);
    } catch (const std::invalid_argument& e) {
        badArgument(method, std::string("\"screen_rect\": ") + e.what());
    }
    return read;
}

MoveTabArgument readMoveTabArgument(const QString& argument) {
    // Uses value() for the first three fields because it gives an empty text past the end of the
    // list. "7,peer" therefore yields window 7, peer "peer", an empty session and one problem for
    // the missing type. Fields after the fourth are ignored.
    const QStringList fields = argument.split(u',');
    MoveTabArgument read;
    bool ok = false;
    const int id = fields.value(0).toInt(&ok);
    if (ok) {
        read.windowId = id;
    } else {
        read.problems << QStringLiteral("Failed to parse window id '%1': not an integer").arg(argument);
    }
    read.peerId = fields.value(1);
    read.sessionId = fields.value(2);
    // operator[] needs an existing index, so the size is tested first. With fewer fields the type
    // stays empty and the next check reports it.
    if (fields.size() >= 4) {
        read.type = utils::windowTypeFromName(fields[3]);
    }
    if (!read.type) {
        read.problems << QStringLiteral("Failed to parse window type '%1': no such window type").arg(argument);
    }
    return read;
}

std::optional<int> readWindowCoordsArgument(const QJsonValue& argument) {
    if (isInteger(argument)) {
        return argument.toInt();
    }
    // At most nine digits are accepted, so the largest value is 999999999 and the later toInt()
    // cannot overflow. The text "1234567890" is refused, while the same value as a JSON number
    // passes the integer test above.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,9}$"));
    if (!argument.isString() || !decimal.match(argument.toString()).hasMatch()) {
        return std::nullopt;
    }
    return argument.toString().toInt();
}

std::string screenMapText(const host_api::ScreenInfo& screen) { return screenMap(screen).dump(); }

std::string screenListText(const QList<host_api::ScreenInfo>& screens) {
    // Starts as an explicit array so that no screens give "[]"; a default-constructed value would
    // dump as "null".
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const host_api::ScreenInfo& screen : screens) {
        list.push_back(screenMap(screen));
    }
    return list.dump();
}

}  // namespace quillmar::common
