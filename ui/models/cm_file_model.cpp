/*
 * Turns the file events of incoming connections into log rows, kept in one table per connection
 * ID. onFileTransferLog picks a handler by the key the event carries: transfers update the row
 * with their job ID or add one, other actions append a finished row. Both then raise the
 * connection's unread count unless its tab is in view, and refresh shownJobTable if that
 * connection is the shown one. A record that cannot be read throws inside the handler, which logs
 * it and drops the rest of that event.
 */
#include "ui/models/cm_file_model.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/chat_model.h"
#include "ui/models/ffi.h"
#include "ui/models/server_model.h"
#include "ui/models/session_shell.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

using json = nlohmann::json;

// Thrown by the readers below and caught in handleTransfer and handleAction as std::exception,
// together with the JSON library's own errors; it does not leave this model.
class RecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The record's value under `key`, or `fallback` when the key is absent; a value of another JSON
// type fails the record.
std::int64_t integerOr(const json& record, const char* key, std::int64_t fallback) {
    const auto it = record.find(key);
    if (it == record.end()) return fallback;
    // Only an absent key takes the fallback. A key that holds null or 1.0 is present with the
    // wrong type and fails the record.
    if (!it->is_number_integer()) throw RecordError(std::string("'") + key + "' is not an integer");
    return it->is_number_unsigned() ? static_cast<std::int64_t>(it->get<std::uint64_t>()) : it->get<std::int64_t>();
}

bool boolOr(const json& record, const char* key, bool fallback) {
    const auto it = record.find(key);
    if (it == record.end()) return fallback;
    if (!it->is_boolean()) throw RecordError(std::string("'") + key + "' is not a boolean");
    return it->get<bool>();
}

QString textOr(const json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return QString();
    if (!it->is_string()) throw RecordError(std::string("'") + key + "' is not a string");
    return QString::fromStdString(it->get<std::string>());
}

// A job ID of any JSON type: its text form read as a decimal integer; 0 when that fails.
int jobIdOf(const json& record) {
    const auto it = record.find("id");
    if (it == record.end()) return 0;
    // A string is taken without its quotes and anything else as its JSON text, so 7 and "7" both
    // give 7, while 1.5, null and "abc" give 0.
    const QString text = QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok ? id : 0;
}

json decode(const QString& text) {
    json value = json::parse(text.toStdString(), nullptr, false);
    if (value.is_discarded()) throw RecordError("the record is not JSON");
    return value;
}

int connIdOf(const json& record) { return static_cast<int>(integerOr(record, "connId", 0)); }

// A path inside directory `dir`: longer than it and going on with a separator of either style.
bool liesInside(const QString& path, const QString& dir) {
    // The length test also keeps the index below within the path. For the directory "/a/b", the
    // path "/a/b/c" is inside, while "/a/b" itself and "/a/bc" are not.
    if (!path.startsWith(dir) || path.size() <= dir.size()) return false;
    const QChar next = path[dir.size()];
    return next == u'/' || next == u'\\';
}

// A transfer record fully decoded before any row is touched, so a field of the wrong type cannot
// leave a row half updated.
struct TransferJob {
    int connId;
    int id;
    QString path;
    bool isRemote;
    std::int64_t totalSize;
    std::int64_t finishedSize;
    std::int64_t transferred;
    bool done;
    bool cancel;
    QString error;
};

TransferJob readTransferJob(const json& record) {
    // Looking up a key in a JSON value that is no object finds nothing. Without this check a bare
    // number would pass as a job made of fallbacks.
    if (!record.is_object()) throw RecordError("a transfer job is not an object");
    return TransferJob{.connId = connIdOf(record),
                       .id = jobIdOf(record),
                       .path = textOr(record, "path"),
                       .isRemote = boolOr(record, "isRemote", false),
                       .totalSize = integerOr(record, "totalSize", 0),
                       .finishedSize = integerOr(record, "finishedSize", 0),
                       .transferred = integerOr(record, "transferred", 0),
                       .done = boolOr(record, "done", false),
                       .cancel = boolOr(record, "cancel", false),
                       .error = textOr(record, "error")};
}

}  // namespace

QString cmFileActionText(CmFileAction action) {
    switch (action) {
        case CmFileAction::none:
            return QStringLiteral("CmFileAction.none");
        case CmFileAction::localToRemote:
            return QStringLiteral("CmFileAction.localToRemote");
        case CmFileAction::remoteToLocal:
            return QStringLiteral("CmFileAction.remoteToLocal");
        case CmFileAction::createDir:
            return QStringLiteral("CmFileAction.createDir");
        case CmFileAction::remove:
            return QStringLiteral("CmFileAction.remove");
        case CmFileAction::rename:
            return QStringLiteral("CmFileAction.rename");
    }
    return {};
}

QString CmFileLog::display(const Translate& translate) const {
    // A skipped job has no state of its own: handleTransfer stores it as done with this marker in
    // err. Without a translate function the English word is shown.
    if (state == JobState::done && err == QLatin1String("skipped")) {
        const QString skipped = QStringLiteral("Skipped");
        return translate ? translate(skipped) : skipped;
    }
    return displayOf(state, translate);
}

CmFileModel::CmFileModel(std::weak_ptr<FFI> parent, utils::Timers& timers)
    : m_parent(std::move(parent)), m_timers(timers) {}

CmFileLogTable& CmFileModel::tableOf(int connId) {
    // The lookup inserts a null pointer for a new connection ID, and the next line fills it, so
    // callers can use the reference without a check.
    auto& table = jobTablesByConn[connId];
    if (!table) table = std::make_shared<CmFileLogTable>();
    return *table;
}

void CmFileModel::refresh(int connId) {
    // Rows of a connection that is not shown stay in their own table until updateCurrentClientId
    // switches to it.
    if (m_shownConn == connId) shownJobTable.set(tableOf(connId).value());
}

void CmFileModel::updateCurrentClientId(int connId) {
    tableOf(connId);
    // The switch is queued on the application's event loop and may run after this model is gone;
    // the weak pointer lets the queued call find that out before it touches any member.
    std::weak_ptr<int> alive = m_alive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, connId] {
            if (alive.expired()) return;
            m_shownConn = connId;
            // The rows are read when the queued call runs, so those logged since the request are
            // included.
            shownJobTable.set(tableOf(connId).value());
        },
        Qt::QueuedConnection);
}

void CmFileModel::countUnread(int connId, int removed) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) return;
    ServerModel& server = *ffi->serverModel;
    const desktop::DesktopTabState& tabs = server.tabController.state.value();
    // In view means that the side page is open and the selected tab belongs to this connection;
    // tab keys are connection IDs as decimal text. The range tests come first because the index
    // may be negative or past the last tab.
    const bool inView = ffi->chatModel->isShowCMSidePage() && tabs.selected >= 0 &&
                        tabs.selected < static_cast<int>(tabs.tabs.size()) &&
                        tabs.tabs[tabs.selected].key == QString::number(connId);
    if (inView) return;
    const std::shared_ptr<Client> client = server.clientById(connId);
    if (!client) return;
    // Rows that a directory removal has just absorbed no longer count, and the new row adds one: 5
    // unread with 3 removed gives 3. With 2 unread and 3 removed nothing is subtracted, so the
    // count never drops below zero here, and the result is 3.
    client->unreadChatMessageCount.update([removed](int& count) {
        if (count >= removed) count -= removed;
        ++count;
    });
}

void CmFileModel::onFileTransferLog(const QJsonObject& evt) {
    const auto text = [&evt](const char* key) { return evt.value(QLatin1String(key)).toString(); };
    // The first key found wins, so an event is handled as one kind only. Its value is itself JSON
    // text inside a string, which the handler decodes.
    if (evt.contains(QStringLiteral("transfer"))) {
        handleTransfer(text("transfer"));
    } else if (evt.contains(QStringLiteral("remove"))) {
        handleAction(text("remove"), CmFileAction::remove);
    } else if (evt.contains(QStringLiteral("create_dir"))) {
        handleAction(text("create_dir"), CmFileAction::createDir);
    } else if (evt.contains(QStringLiteral("rename"))) {
        handleAction(text("rename"), CmFileAction::rename);
    }
}

void CmFileModel::handleTransfer(const QString& text) {
    try {
        const json value = decode(text);
        // One sample decision for the whole event: every job it carries takes its sample.
        const std::int64_t now = m_timers.nowMs();
        // The clock starts with the first transfer event and is shared by the jobs of all
        // connections, so elapsed time counts from that event.
        if (!m_speedClockStart) m_speedClockStart = now;
        const std::int64_t elapsed = now - *m_speedClockStart;
        const bool sample = elapsed - m_prevElapsed >= kSpeedSampleMs;
        if (sample) m_prevElapsed = elapsed;

        const auto apply = [this, sample](const json& record) {
            // Must stay ahead of tableOf: a record that fails here neither creates a table nor
            // changes one.
            const TransferJob job = readTransferJob(record);
            CmFileLogTable& table = tableOf(job.connId);
            bool added = false;
            table.update([&](QList<CmFileLog>& rows) {
                auto row = std::find_if(rows.begin(), rows.end(), [&](const CmFileLog& r) { return r.id == job.id; });
                if (row == rows.end()) {
                    rows.append(CmFileLog{});
                    // Appending may move the list's storage, so the iterator is taken anew from
                    // the end.
                    row = std::prev(rows.end());
                    added = true;
                }
                row->id = job.id;
                row->action = job.isRemote ? CmFileAction::remoteToLocal : CmFileAction::localToRemote;
                row->fileName = job.path;
                row->totalSize = job.totalSize;
                // The finished size is capped at the total: 120 of 100 is stored as 100, which the
                // next test then reads as done.
                row->finishedSize = std::min(job.finishedSize, job.totalSize);
                // At zero the state is left as it was. 40 of 100 gives inProgress and 100 of 100
                // gives done; the explicit flags below can still override that.
                if (row->finishedSize > 0)
                    row->state = row->finishedSize < row->totalSize ? JobState::inProgress : JobState::done;
                // These flags rank above the sizes, and done ranks above cancel and error. An
                // empty job of 0 bytes reaches done only through them.
                if (job.done) {
                    row->state = JobState::done;
                } else if (job.cancel || job.error == QLatin1String("skipped")) {
                    // A cancelled job and one reported as skipped end up alike, in the form that
                    // CmFileLog::display shows as "Skipped".
                    row->state = JobState::done;
                    row->err = QStringLiteral("skipped");
                } else if (!job.error.isEmpty()) {
                    row->state = JobState::error;
                    row->err = job.error;
                }
                if (sample) {
                    // In doubles: two counts of any 64-bit values can lie further apart than 64 bits hold.
                    row->speed = static_cast<double>(job.transferred) - static_cast<double>(row->prevTransferred);
                    // Moves only when a sample is taken, so the speed is the growth since the
                    // previous sample and not since the previous event: 1000 and then 4000
                    // transferred gives 3000.
                    row->prevTransferred = job.transferred;
                }
            });
            // Only a new row counts as unread; later progress of the same job does not.
            if (added) countUnread(job.connId);
            refresh(job.connId);
        };
        if (value.is_array()) {
            // Records are applied in order. If the third one fails, the first two keep their
            // effect and the rest are not read.
            for (const json& record : value) apply(record);
        } else {
            apply(value);
        }
        // Changes no row. It runs once after all jobs of the event, whichever connections they
        // belong to.
        if (m_shownConn) shownJobTable.update([](QList<CmFileLog>&) {});
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "onFileTransferLog:{}", e.what());
    }
}

void CmFileModel::handleAction(const QString& text, CmFileAction action) {
    try {
        const json record = decode(text);
        if (!record.is_object()) throw RecordError("the record is not an object");
        const int connId = connIdOf(record);
        // Unlike a transfer, an action is logged as already done and appended without looking for
        // a row with its ID.
        CmFileLog row{.state = JobState::done, .action = action};
        bool dir = false;
        if (action == CmFileAction::rename) {
            // A rename reads neither an ID nor the directory flag; its row shows both names, as in
            // "a.txt -> b.txt".
            row.fileName = textOr(record, "path") + QStringLiteral(" -> ") + textOr(record, "newName");
        } else {
            row.id = static_cast<int>(integerOr(record, "id", 0));
            row.fileName = textOr(record, "path");
            dir = boolOr(record, "dir", false);
        }
        int removed = 0;
        tableOf(connId).update([&](QList<CmFileLog>& rows) {
            // Removing a directory folds the earlier removals inside it into one row: after "/d/a"
            // and "/d/b", removing "/d" leaves just "/d" and sets removed to 2. Rows of other
            // actions stay, even for paths inside it.
            if (action == CmFileAction::remove && dir)
                removed = static_cast<int>(rows.removeIf([&](const CmFileLog& r) {
                    return r.action == CmFileAction::remove && liesInside(r.fileName, row.fileName);
                }));
            rows.append(row);
        });
        // Comes after the table update because it needs the number of rows that were dropped
        // there.
        countUnread(connId, removed);
        refresh(connId);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "{}", e.what());
    }
}

}  // namespace quillmar::model
