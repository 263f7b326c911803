#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "libs/async/future.h"
#include "ui/models/file_listing.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {

class FFI;

// The state of a job, in this order.
enum class JobState { none, inProgress, done, error, paused };
enum class JobType { transfer, deleteFile, deleteDir };

// Turns a translation key into the text shown; none shows the key.
using Translate = std::function<QString(const QString&)>;

// "Waiting", "Transfer file", "Finished", "Error" and "" for paused, translated.
QString displayOf(JobState state, const Translate& translate = {});

// What moves a job from one state to another.
enum class JobEvent {
    done,          // "job_done" of a transfer or a single file's removal
    lastFileDone,  // "job_done" of a directory's removal at its last file
    failed,        // "job_error"
    skipped,       // "job_error" of a transfer whose error is "skipped"
    resumed,       // resumeJob
    cancelled,     // updateJobStatus without a state
    cancelAnswer,  // Cancel at an overwrite question
};
// The row's next state, from the one transition table; none when the event leaves it as it is.
std::optional<JobState> nextJobState(JobState from, JobType type, JobEvent event);

// One row of the job table.
struct JobProgress {
    JobType type = JobType::transfer;
    JobState state = JobState::none;
    // Set by every report of the core on this job: the file in work counts as done.
    bool currentFileDone = false;
    int id = 0;
    int fileNum = 0;
    double speed = 0;
    qint64 finishedSize = 0;
    qint64 totalSize = 0;
    int totalFiles = 0;
    // The job works on the remote side (a receive, or a removal there).
    bool isRemote = false;
    QString path{};
    // The core's last error text; "skipped" and "cancel" have their own words.
    QString err{};

    bool cancelled() const { return err == QLatin1String("cancel"); }
    // The bytes shown as done: a finished row that was not cancelled counts in full.
    qint64 shownFinishedSize() const;
    // The state word: "Cancel" for a cancelled row, "Skipped" for a finished, skipped transfer,
    // else the state's text.
    QString display(const Translate& translate = {}) const;
    // The status line of the transfer list, such as "3/10 files, 1.00 MB / 4.00 MB".
    QString getStatus(const Translate& translate = {}) const;
    bool operator==(const JobProgress&) const = default;
};

// The source of job IDs: the core's "transfer-job-id" (unique across the user's processes),
// else a counter of the window, used only when the core gives no integer.
class JobID {
  public:
    static int next(FFI& ffi);
};

// Waits for the result of one removal step: the next "job_done" or "job_error" of its own job.
// One wait at a time; it fails with "Time out" after `timeoutMs`.
class JobResultListener {
  public:
    static constexpr int kTimeoutMs = 5000;

    explicit JobResultListener(utils::Timers& timers = utils::Timers::process()) : m_timer(timers) {}

    // The event that ends the step of job `jobId`; fails at once with "Already start listen"
    // while another wait is on.
    async::Future<QJsonObject> start(int jobId, int timeoutMs = kTimeoutMs);
    // Completes the wait when `evt` names its job; anything else changes nothing.
    void complete(const QJsonObject& evt);
    bool waiting() const { return m_pending.has_value(); }

  private:
    struct Pending {
        int jobId;
        async::Promise<QJsonObject> promise;
    };
    std::optional<Pending> m_pending;
    utils::ScopedTimer m_timer;
};

// What JobController::updateJobStatus changes besides marking the row cancelled.
struct JobStatusUpdate {
    std::optional<int> fileNum{};
    std::optional<JobState> state{};
};

// The job table of one file-transfer session, shared by both panes; views observe `jobTable`.
class JobController {
  public:
    explicit JobController(std::weak_ptr<FFI> parent);

    utils::Observable<QList<JobProgress>> jobTable;
    JobResultListener resultWaiter;

    // The index of the first row of `id`, or -1.
    int getJob(int id) const;
    int addTransferJob(const Entry& entry, bool isRemote);
    int addDeleteFileJob(const Entry& entry, bool isRemote);
    int addDeleteDirJob(const Entry& entry, bool isRemote, int fileCount);
    // Marks the row cancelled ("cancel"): its state becomes `state`, else error.
    void updateJobStatus(int id, JobStatusUpdate update = {});
    QCoro::Task<> cancelJob(int id);
    void resumeJob(int id);
    // Takes a row out of the table (the transfer list's Delete).
    void removeJob(int id);

    void tryUpdateJobProgress(const QJsonObject& evt);
    // True unless the job is a directory removal that has not finished yet.
    QCoro::Task<bool> jobDone(QJsonObject evt);
    void jobError(const QJsonObject& evt);
    void loadLastJob(const QJsonObject& evt);
    void updateFolderFiles(const QJsonObject& evt);

    // Applies `event` to the row of `id` through the transition table.
    void applyEvent(int id, JobEvent event);

  private:
    int addJob(JobProgress row);
    template <class Change>
    void changeRow(int index, Change change);

    std::weak_ptr<FFI> m_parent;
    qint64 m_tipShownAt;
};

}  // namespace quillmar::model
