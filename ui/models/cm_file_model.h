#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "ui/models/job_controller.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

class FFI;

// The kind of a row of the connection manager's transfer log.
enum class CmFileAction { none, localToRemote, remoteToLocal, createDir, remove, rename };

// "CmFileAction." and the value's name.
QString cmFileActionText(CmFileAction action);

// One row of a connection's transfer log: a transfer with its progress and speed, or a removal,
// a new directory or a rename, each done.
struct CmFileLog {
    JobState state = JobState::none;
    int id = 0;
    // Bytes moved since the job's previous speed sample (samples are at least 1000 ms apart).
    double speed = 0;
    std::int64_t finishedSize = 0;
    std::int64_t totalSize = 0;
    CmFileAction action = CmFileAction::none;
    // The job's path; for a rename the old path, " -> " and the new name.
    QString fileName{};
    // "skipped" marks a skipped or cancelled job.
    QString err{};
    std::int64_t prevTransferred = 0;

    // The status word: "Skipped" for a done row whose err is "skipped", else the state's text.
    QString display(const Translate& translate = {}) const;
    bool operator==(const CmFileLog&) const = default;
};

using CmFileLogTable = utils::Observable<QList<CmFileLog>>;

// What a peer of the connection manager does with this machine's files, one log table per
// connection. The connection-manager window shows the table of the selected client, and a row
// that arrives while that log is not in view counts as unread for its client. One instance
// matters: the global session object's, which the event "cm_file_transfer_log" reaches.
//
// A connection's table is made at its first record, or when its tab is first selected: what a
// client does while its tab was never selected (a hidden window, a second client) is kept.
class CmFileModel {
  public:
    static constexpr int kSpeedSampleMs = 1000;

    CmFileModel(std::weak_ptr<FFI> parent, utils::Timers& timers);

    // The event's one record: "transfer", "remove", "create_dir" or "rename", tried in this
    // order; a map with none of them is ignored.
    void onFileTransferLog(const QJsonObject& evt);
    // The client of `connId` was selected: its table (made when there is none) goes on show on
    // the next turn.
    void updateCurrentClientId(int connId);

    // The table on show, and every connection's table; never removed.
    CmFileLogTable shownJobTable;
    std::map<int, std::shared_ptr<CmFileLogTable>> jobTablesByConn;

  private:
    void handleTransfer(const QString& text);
    void handleAction(const QString& text, CmFileAction action);
    CmFileLogTable& tableOf(int connId);
    // The shown table follows the table of the connection on show.
    void refresh(int connId);
    // A new row of `connId` counts as unread unless its log is open in the side page; `removed`
    // rows taken away first are taken off the count when it holds that many.
    void countUnread(int connId, int removed = 0);

    std::weak_ptr<FFI> m_parent;
    utils::Timers& m_timers;
    std::optional<std::int64_t> m_speedClockStart;
    std::int64_t m_prevElapsed = 0;
    std::optional<int> m_shownConn;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace quillmar::model
