#pragma once

// What the tests of the toolbar's entry builders share: a session whose peer a row describes,
// and the labels of built records.

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <stdexcept>
#include <type_traits>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"

namespace quillmar::testing {

// The peer of a table row.
struct Peer {
    QString platform = QStringLiteral("Windows");
    QString version = QStringLiteral("1.2.4");
    model::ConnType connType = model::ConnType::defaultConn;
    model::Permissions permissions{};
    bool viewOnly = false;
    bool sas = false;
    int currentDisplay = 0;
    int displays = 1;
    QJsonObject additions{};
};

// The calls of `op` as "arg|arg" without the session ID.
inline QStringList sessionCallsOf(const SessionScript& script, const std::string& op) {
    QStringList out;
    for (const auto& call : script.callsOf(op)) {
        QStringList args;
        for (size_t i = 1; i < call.args.size(); ++i) args << QString::fromStdString(call.args[i]);
        out << args.join(QLatin1Char('|'));
    }
    return out;
}

// Gives the session of `ffi` the peer of a row.
inline void describePeer(model::FFI& ffi, const Peer& peer) {
    model::FfiModel& m = *ffi.ffiModel;
    ffi.connType = peer.connType;
    m.setPermissions(peer.permissions);
    m.viewOnly = peer.viewOnly;
    m.pi->platform = peer.platform;
    m.pi->version = peer.version;
    m.pi->sasEnabled = peer.sas;
    m.pi->currentDisplay = peer.currentDisplay;
    m.pi->platformAdditions = peer.additions;
    m.pi->setDisplays(QList<model::Display>(peer.displays, model::Display{}));
    ffi.elevationModel->onPeerInfo(*m.pi);
}

class ToolbarTest : public SessionTest {
  public:
    void describe(const Peer& peer) { describePeer(*ffi, peer); }
    QStringList callsOf(const std::string& op) const { return sessionCallsOf(script, op); }
};

// A record's label, "---" for a divider; disabled records marked with a leading "(x) ".
template <class Record>
QString labelOf(const Record& record) {
    if constexpr (std::is_same_v<Record, toolbar::TTextMenu>) {
        if (record.divider) return QStringLiteral("---");
        return (record.onPressed ? QString() : QStringLiteral("(x) ")) + record.child;
    } else {
        return (record.onChanged ? QString() : QStringLiteral("(x) ")) + record.child;
    }
}

template <class Record>
QStringList labels(const std::vector<Record>& records) {
    QStringList out;
    for (const Record& record : records) out << labelOf(record);
    return out;
}

template <class Record>
const Record& entryOf(const std::vector<Record>& records, const QString& label) {
    for (const Record& record : records)
        if (record.child == label) return record;
    throw std::runtime_error("no entry " + label.toStdString());
}

}  // namespace quillmar::testing
