#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "libs/vorn_common/src/result.h"

// The rules of the port-forward window and page, without their widgets: what a window reads from
// its start object or a call that opens a tab, what a port field keeps of an edit, what "Add"
// sends, and the forwards of a peer's record.
namespace quillmar::desktop::port_forward {

// The values one port-forward tab is opened with.
struct Launch {
    QString id;
    bool isRDP = false;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<QString> connToken;
};

// Reads a tab's values from `map`: "id" (a text) and "isRDP" (a bool) must be there, else the
// error names the one missing; the optional keys of the wrong type count as absent.
vorn_common::Result<Launch> parseLaunch(const QJsonObject& map);

// One forward: a port of this computer to a host and port as the peer sees them.
struct Forward {
    int localPort = 0;
    QString remoteHost;
    int remotePort = 0;
    bool operator==(const Forward&) const = default;
};

// What a port field keeps of an edit: the whole new text when it is a decimal number from 0 to
// 65535 without leading zeros (ASCII digits only), else nothing.
QString filterPortField(const QString& edited);

// What "Add" sends for the three fields, or none when it does nothing: a port field that is not a
// number (an empty one among them), or a host of blanks only. An empty host is "localhost"; the
// blanks around a host go. Nothing else is checked: the core decides about the rest.
std::optional<Forward> addRequest(const QString& localPort, const QString& remoteHost, const QString& remotePort);

// The "port_forwards" of a peer's record (a JSON object text), each [local port, host, remote
// port], in their stored order. An error when the record is no object, the list is missing or no
// list, or an element is not a list of an integer, a text and an integer.
vorn_common::Result<QList<Forward>> forwardsOfRecord(const QString& recordJson);

}  // namespace quillmar::desktop::port_forward
