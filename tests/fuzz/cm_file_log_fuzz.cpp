// Feeds one connection manager's transfer log the "cm_file_transfer_log" events the core may send,
// one per line of the fuzzer's bytes, on virtual time. The first character of a line says what
// the rest is:
//   't', 'r', 'c', 'n': the JSON text of a "transfer", "remove", "create_dir" or "rename" record;
//   '{':                the event map itself, as the event stream's JSON object;
//   's':                a connection ID whose tab is selected (its table goes on show);
//   '+':                milliseconds the clock moves on (speeds are sampled 1000 ms apart).
// Invariants after every line: a row never has more bytes done than in all, a rename row names
// both paths, and the table on show is the selected connection's.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "tests/ui/support/manual_timers.h"
#include "ui/models/cm_file_model.h"

namespace {

using quillmar::model::CmFileAction;
using quillmar::model::CmFileLog;
using quillmar::model::CmFileModel;

// Enough for the speed's one-second samples; more only slows a run.
constexpr int kMaxAdvanceMs = 10'000;

void check(bool holds) {
    if (!holds) std::abort();
}

QCoreApplication* g_app = nullptr;

void checkTables(const CmFileModel& model, const std::optional<int>& shown) {
    for (const auto& [connId, table] : model.jobTablesByConn) {
        for (const CmFileLog& row : table->value()) {
            check(row.finishedSize <= row.totalSize);
            if (row.action == CmFileAction::rename) check(row.fileName.contains(QStringLiteral(" -> ")));
        }
    }
    if (shown) check(model.shownJobTable.value() == model.jobTablesByConn.at(*shown)->value());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_app = new QCoreApplication(*argc, *argv);
    // The readers' failure lines are written to nowhere; their calls still run.
    vorn_common::log::set_max_level(vorn_common::log::Level::Off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillmar::testing::ManualTimers timers;
    CmFileModel model(std::weak_ptr<quillmar::model::FFI>(), timers);
    std::optional<int> shown;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty()) continue;
        const QString rest = QString::fromUtf8(line.mid(1));
        switch (line[0]) {
            case 't':
                model.onFileTransferLog({{"transfer", rest}});
                break;
            case 'r':
                model.onFileTransferLog({{"remove", rest}});
                break;
            case 'c':
                model.onFileTransferLog({{"create_dir", rest}});
                break;
            case 'n':
                model.onFileTransferLog({{"rename", rest}});
                break;
            case '{':
                model.onFileTransferLog(QJsonDocument::fromJson(line).object());
                break;
            case 's': {
                bool ok = false;
                const int connId = rest.toInt(&ok);
                if (!ok) break;
                model.updateCurrentClientId(connId);
                QCoreApplication::processEvents();
                shown = connId;
                break;
            }
            case '+': {
                bool ok = false;
                const int ms = rest.toInt(&ok);
                if (ok && ms > 0) timers.advance(std::min(ms, kMaxAdvanceMs));
                break;
            }
            default:
                break;
        }
        checkTables(model, shown);
    }
    return 0;
}
