/*
 * Keeps the table of file jobs in step with the core. User actions add rows or change them and
 * call the bridge; core events arrive as JSON, are matched to a row by job ID and written into it.
 * Except where a caller hands in a state or a row is created with one, state changes are looked up
 * in the transition table. Rows are changed through `jobTable.update`, which is what observers of
 * the table rely on. A separate listener lets a caller await the result of one job, and the
 * display functions turn a row into its status text.
 */
#include "ui/models/job_controller.h"

#include <QJsonDocument>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/common_utils.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/file_event_values.h"
#include "ui/models/session_shell.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models::files";
// The least time between two tip boxes; the comparison is strict, so a gap of exactly 3000 ms
// still suppresses the second one.
constexpr qint64 kTipIntervalMs = 3000;

// An empty `std::function` throws when called, so it is tested first and the key itself stands in
// as the text.
QString shown(const Translate& translate, const QString& key) { return translate ? translate(key) : key; }

// Every transition of a job; a row that names no source state or type holds for any.
struct Transition {
    std::optional<JobState> from;
    std::optional<JobType> type;
    JobEvent event;
    JobState to;
};

// clang-format off
constexpr std::array kTransitions{
    Transition{.from = std::nullopt,     .type = JobType::transfer,   .event = JobEvent::done,         .to = JobState::done},
    Transition{.from = std::nullopt,     .type = JobType::deleteFile, .event = JobEvent::done,         .to = JobState::done},
    Transition{.from = std::nullopt,     .type = JobType::deleteDir,  .event = JobEvent::lastFileDone, .to = JobState::done},
    Transition{.from = std::nullopt,     .type = std::nullopt,        .event = JobEvent::failed,       .to = JobState::error},
    Transition{.from = JobState::error,  .type = JobType::transfer,   .event = JobEvent::skipped,      .to = JobState::done},
    Transition{.from = std::nullopt,     .type = std::nullopt,        .event = JobEvent::resumed,      .to = JobState::inProgress},
    Transition{.from = std::nullopt,     .type = std::nullopt,        .event = JobEvent::cancelled,    .to = JobState::error},
    Transition{.from = std::nullopt,     .type = std::nullopt,        .event = JobEvent::cancelAnswer, .to = JobState::done},
};
// clang-format on

// The window's own job numbers, for when the core gives none.
struct JobIdCounter {
    explicit JobIdCounter(UiInstance&) {}
    // `JobID::next` increments before it returns, so the first number given out is 1.
    int value = 0;
};

}  // namespace

QString displayOf(JobState state, const Translate& translate) {
    switch (state) {
        case JobState::none:
            return shown(translate, QStringLiteral("Waiting"));
        case JobState::inProgress:
            return shown(translate, QStringLiteral("Transfer file"));
        case JobState::done:
            return shown(translate, QStringLiteral("Finished"));
        case JobState::error:
            return shown(translate, QStringLiteral("Error"));
        case JobState::paused:
            return QString();
    }
    // Reached only by a value outside the enumerators; with no `default` in the switch, compilers
    // can still warn about a state that is not handled.
    return QString();
}

// Scans the table from the top and takes the first row that fits, so a specific row would have to
// stand before a general one for the same event. For example, `skipped` moves a transfer from
// error to done but gives no state for one in progress, and `done` gives none for a directory
// removal, which ends only by `lastFileDone`.
std::optional<JobState> nextJobState(JobState from, JobType type, JobEvent event) {
    for (const Transition& t : kTransitions) {
        if (t.event == event && (!t.from || *t.from == from) && (!t.type || *t.type == type)) return t.to;
    }
    return std::nullopt;
}

// The last progress report may stop short of the total, so a finished row with 90 of 100 bytes
// reported shows 100. A cancelled row keeps 90 even when its state is done.
qint64 JobProgress::shownFinishedSize() const {
    return state == JobState::done && !cancelled() ? totalSize : finishedSize;
}

QString JobProgress::display(const Translate& translate) const {
    // Tested before the state, because a cancelled row can stand in error, done or any state
    // passed to `updateJobStatus`, and should read the same in each.
    if (cancelled()) return shown(translate, QStringLiteral("Cancel"));
    if (type == JobType::transfer && state == JobState::done && err == QLatin1String("skipped"))
        return shown(translate, QStringLiteral("Skipped"));
    return displayOf(state, translate);
}

QString JobProgress::getStatus(const Translate& translate) const {
    // `fileNum` counts from 0, so file 2 shows as 2 while it is in work and as 3 once done. The
    // cap at `totalFiles` keeps the count from passing the total; while the total is still 0, the
    // line reads "0/0 files".
    int count = currentFileDone ? fileNum + 1 : fileNum;
    const bool full = state == JobState::done && !cancelled();
    if (full)
        count = totalFiles;
    else
        count = std::min(count, totalFiles);
    const QString filePart = QStringLiteral("%1/%2 files").arg(count).arg(totalFiles);
    const QString sizePart = totalSize < 1 ? QString() : common::readableFileSize(static_cast<double>(totalSize));
    const qint64 finished = shownFinishedSize();
    // Left empty until both a total and some finished bytes are known, so a transfer that has just
    // started shows only its file count.
    const QString progressPart = totalSize < 1 || finished < 1
                                     ? QString()
                                     : common::readableFileSize(static_cast<double>(finished)) + QStringLiteral(" / ") +
                                           common::readableFileSize(static_cast<double>(totalSize));
    // Adds the glue only between two non-empty parts, so a missing state word, size or progress
    // leaves no stray comma.
    const auto append = [](QString& line, const QString& part, const QString& glue) {
        if (part.isEmpty()) return;
        if (!line.isEmpty()) line += glue;
        line += part;
    };
    const QString comma = QStringLiteral(", ");
    QString line;
    switch (type) {
        case JobType::deleteFile:
            return display(translate);
        case JobType::deleteDir:
            if (state == JobState::done || state == JobState::error) line = display(translate);
            append(line, filePart, QStringLiteral(" "));
            append(line, sizePart, comma);
            return line;
        case JobType::transfer:
            // A running or waiting transfer shows no state word. A paused one has an empty word,
            // so with file 2 done of 10 and 4 MB in total its line is "3/10 files, 4.00 MB"; only
            // a running one shows finished bytes against the total.
            if (state != JobState::inProgress && state != JobState::none) line = display(translate);
            append(line, filePart, comma);
            if (state != JobState::inProgress) append(line, sizePart, comma);
            if (state == JobState::inProgress) append(line, progressPart, comma);
            return line;
    }
    return line;
}

int JobID::next(FFI& ffi) {
    try {
        bool ok = false;
        const int id = ffi.bridge().mainGetCommonSync(QStringLiteral("transfer-job-id")).toInt(&ok);
        // `ok` tells a real 0 from text that is no integer; both that text and an exception from
        // the bridge fall through to the counter.
        if (ok) return id;
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "transfer-job-id: {}", e.what());
    }
    return ++ffi.instance().component<JobIdCounter>().value;
}

// A second call while a wait is on is refused through a rejected future, not a throw, and leaves
// the first wait and its timer untouched.
async::Future<QJsonObject> JobResultListener::start(int jobId, int timeoutMs) {
    if (m_pending) {
        async::Promise<QJsonObject> refused;
        refused.reject(std::make_exception_ptr(std::runtime_error("Already start listen")));
        return refused.future();
    }
    m_pending.emplace(Pending{.jobId = jobId, .promise = {}});
    async::Future<QJsonObject> result = m_pending->promise.future();
    m_timer.startOnce(timeoutMs, [this] {
        if (!m_pending) return;
        // The promise is moved out and the wait cleared before the rejection, so a continuation
        // that runs at once can already call `start` again.
        async::Promise<QJsonObject> promise = std::move(m_pending->promise);
        m_pending.reset();
        promise.reject(std::make_exception_ptr(std::runtime_error("Time out")));
    });
    return result;
}

void JobResultListener::complete(const QJsonObject& evt) {
    // An event without a readable `id` gives an empty optional, which compares unequal to every
    // job ID and so is ignored.
    if (!m_pending || file_event::integerOf(evt, "id") != m_pending->jobId) return;
    // The timeout callback checks only that some wait is pending, not whose it is; left running,
    // it could fail a later wait.
    m_timer.stop();
    async::Promise<QJsonObject> promise = std::move(m_pending->promise);
    m_pending.reset();
    promise.resolve(evt);
}

// The tip clock starts at construction, so a tip within the first three seconds of the
// controller's life is not shown.
JobController::JobController(std::weak_ptr<FFI> parent)
    : m_parent(std::move(parent)), m_tipShownAt(utils::Timers::process().nowMs()) {}

// The index holds only until the table changes: removing a row moves the later ones down, so look
// it up again instead of keeping it.
int JobController::getJob(int id) const {
    const QList<JobProgress>& table = jobTable.value();
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].id == id) return static_cast<int>(i);
    return -1;
}

template <class Change>
void JobController::changeRow(int index, Change change) {
    // The index is not checked here, so callers must first rule out -1. All edits made inside
    // `change` reach the table as one update.
    jobTable.update([&](QList<JobProgress>& table) { change(table[index]); });
}

// Any ID already in `row` is replaced by a fresh one. Throws when the session is gone, before the
// table is touched.
int JobController::addJob(JobProgress row) {
    auto ffi = m_parent.lock();
    if (!ffi) throw std::runtime_error("the session is gone");
    row.id = JobID::next(*ffi);
    // Copied out first, since `row` is moved into the table on the next line.
    const int id = row.id;
    jobTable.update([&](QList<JobProgress>& table) { table.append(std::move(row)); });
    return id;
}

// A transfer starts in progress, while removals start in `none`. Its `totalFiles` stays 0 until
// `updateFolderFiles` fills it in.
int JobController::addTransferJob(const Entry& entry, bool isRemote) {
    return addJob({.type = JobType::transfer,
                   .state = JobState::inProgress,
                   .totalSize = entry.size,
                   .isRemote = isRemote,
                   .path = entry.path});
}

int JobController::addDeleteFileJob(const Entry& entry, bool isRemote) {
    return addJob({.type = JobType::deleteFile, .totalSize = entry.size, .isRemote = isRemote, .path = entry.path});
}

// `fileCount` also decides when the job ends: `jobDone` takes the file numbered `fileCount - 1` as
// the last.
int JobController::addDeleteDirJob(const Entry& entry, bool isRemote, int fileCount) {
    return addJob({.type = JobType::deleteDir,
                   .totalSize = entry.size,
                   .totalFiles = fileCount,
                   .isRemote = isRemote,
                   .path = entry.path});
}

void JobController::applyEvent(int id, JobEvent event) {
    const int index = getJob(id);
    if (index < 0) return;
    changeRow(index, [&](JobProgress& row) {
        if (auto to = nextJobState(row.state, row.type, event)) row.state = *to;
    });
}

void JobController::updateJobStatus(int id, JobStatusUpdate update) {
    const int index = getJob(id);
    if (index < 0) return;
    changeRow(index, [&](JobProgress& row) {
        row.currentFileDone = true;
        if (update.fileNum) row.fileNum = *update.fileNum;
        row.err = QStringLiteral("cancel");
        // A given state is written as it is, past the transition table. Without one, a running job
        // goes to error, yet shows "Cancel" because of its `err`.
        if (update.state)
            row.state = *update.state;
        else if (auto to = nextJobState(row.state, row.type, JobEvent::cancelled))
            row.state = *to;
    });
}

QCoro::Task<> JobController::cancelJob(int id) {
    auto ffi = m_parent.lock();
    if (!ffi) co_return;
    auto call = ffi->bridge().sessionCancelJob(ffi->sessionId, id);
    // The strong reference is dropped before the wait, so a suspended call does not keep the
    // session alive. The row is not changed here; `updateJobStatus` marks it.
    ffi.reset();
    co_await call;
}

void JobController::resumeJob(int id) {
    const int index = getJob(id);
    if (index < 0) {
        VORN_INFO(kTarget, "jobId {} is not exists", id);
        return;
    }
    auto ffi = m_parent.lock();
    if (!ffi) return;
    (void)ffi->bridge().sessionResumeJob(ffi->sessionId, id, jobTable.value()[index].isRemote);
    // `resumed` holds for every state and type, so the row goes to in progress without waiting for
    // the core's answer.
    applyEvent(id, JobEvent::resumed);
}

// Only the row goes; the core is not told to stop, and later events for this ID find no row.
void JobController::removeJob(int id) {
    const int index = getJob(id);
    if (index >= 0) jobTable.update([&](QList<JobProgress>& table) { table.removeAt(index); });
}

void JobController::tryUpdateJobProgress(const QJsonObject& evt) {
    const std::optional<qint64> id = file_event::integerOf(evt, "id");
    const int index = id ? getJob(static_cast<int>(*id)) : -1;
    if (index < 0) {
        // Only an event with no readable ID is logged. One for an unknown job is dropped silently,
        // as can happen after its row was removed.
        if (!id) VORN_WARN(kTarget, "Failed to tryUpdateJobProgress, evt: {}", file_event::describe(evt));
        return;
    }
    // Each value in turn: a value that does not read stops there, the ones before it stand.
    changeRow(index, [&](JobProgress& row) {
        // With a `file_num` of 4 and no readable `speed`, the row moves to file 4, keeps its old
        // speed and finished size, and a warning is logged. The state is left alone.
        const auto fileNum = file_event::integerOf(evt, "file_num");
        if (fileNum) row.fileNum = static_cast<int>(*fileNum);
        const auto speed = fileNum ? file_event::numberOf(evt, "speed") : std::nullopt;
        if (speed) row.speed = *speed;
        const auto finished = speed ? file_event::integerOf(evt, "finished_size") : std::nullopt;
        if (finished) {
            row.finishedSize = *finished;
            row.currentFileDone = true;
        } else {
            VORN_WARN(kTarget, "Failed to tryUpdateJobProgress, evt: {}", file_event::describe(evt));
        }
    });
}

QCoro::Task<bool> JobController::jobDone(QJsonObject evt) {
    // Comes before the row lookup, so a waiting caller gets its result even when the job has no
    // row.
    resultWaiter.complete(evt);
    const int id = static_cast<int>(file_event::integerOf(evt, "id").value_or(-1));
    const int index = getJob(id);
    if (index < 0) co_return true;
    // This reference points into the table and is used only before the first `changeRow`;
    // afterwards the row is read from the table again.
    const JobProgress& current = jobTable.value()[index];
    const QJsonValue fileNumValue = evt.value(QStringLiteral("file_num"));
    if (current.type == JobType::deleteDir) {
        // A missing or non-text number counts as 0; a text that is no integer as no number.
        std::optional<qint64> n = fileNumValue.isString() ? file_event::integerOf(evt, "file_num") : qint64{0};
        // Keeps `fileNum` from going backwards: with the row at file 5, an event for file 3
        // changes nothing, while another for file 5 is still applied.
        if (n && *n < current.fileNum) co_return true;
        changeRow(index, [&](JobProgress& row) {
            row.currentFileDone = true;
            if (!n) return;
            row.fileNum = static_cast<int>(*n);
            // File numbers start at 0, so with 3 files number 2 ends the job. With a total of 0
            // the first readable number ends it. `value()` cannot throw, as the table has a
            // `lastFileDone` row for directory removals in any state.
            if (*n >= row.totalFiles - 1) row.state = nextJobState(row.state, row.type, JobEvent::lastFileDone).value();
        });
        co_return jobTable.value()[index].state == JobState::done;
    }
    changeRow(index, [&](JobProgress& row) {
        row.currentFileDone = true;
        if (row.type == JobType::transfer) {
            // A missing or non-text number resets the row to file 0; text that is no integer keeps
            // the number it had.
            if (!fileNumValue.isString())
                row.fileNum = 0;
            else if (auto n = file_event::integerOf(evt, "file_num"))
                row.fileNum = static_cast<int>(*n);
            row.speed = file_event::numberOf(evt, "speed").value_or(0);
        }
        // Only transfers and single-file removals get here, and the table has a `done` row for
        // both from any state. Dropping either row would make `value()` throw.
        row.state = nextJobState(row.state, row.type, JobEvent::done).value();
    });
    co_return true;
}

void JobController::jobError(const QJsonObject& evt) {
    const std::optional<qint64> id = file_event::integerOf(evt, "id");
    if (!id) {
        VORN_WARN(kTarget, "jobError without a job id: {}", file_event::describe(evt));
        return;
    }
    const QJsonValue errValue = evt.value(QStringLiteral("err"));
    // The error may come as a number or boolean; going through `QVariant` turns it into text, so 5
    // becomes "5".
    const QString err = errValue.isString() ? errValue.toString() : errValue.toVariant().toString();
    const int index = getJob(static_cast<int>(*id));
    if (index >= 0) {
        const JobType type = jobTable.value()[index].type;
        if (type != JobType::transfer) resultWaiter.complete(evt);
        changeRow(index, [&](JobProgress& row) {
            row.state = nextJobState(row.state, row.type, JobEvent::failed).value();
            row.err = err;
            row.currentFileDone = true;
            if (row.type == JobType::transfer || row.type == JobType::deleteDir) {
                if (auto n = file_event::integerOf(evt, "file_num")) row.fileNum = static_cast<int>(*n);
            }
            // The order matters: `skipped` is accepted only from error, the state `failed` has
            // just set. A skipped transfer thus goes to error and on to done within one update,
            // and its finished size is raised to the total.
            if (row.type == JobType::transfer && err == QLatin1String("skipped")) {
                row.state = nextJobState(row.state, row.type, JobEvent::skipped).value();
                row.finishedSize = row.totalSize;
            }
        });
    }
    // Stands outside the row check, so the tip can appear for a job that is not in the table. The
    // row, if there is one, is in error by now.
    if (err == QLatin1String("one-way-file-transfer-tip")) {
        auto ffi = m_parent.lock();
        const qint64 now = utils::Timers::process().nowMs();
        if (ffi && ffi->instanceAlive() && now - m_tipShownAt > kTipIntervalMs) {
            m_tipShownAt = now;
            ffi->shell().msgBox({.sessionId = ffi->sessionId,
                                 .type = QStringLiteral("custom-nocancel"),
                                 .title = QStringLiteral("Error"),
                                 .text = err,
                                 .link = QString()});
        }
    }
    VORN_INFO(kTarget, "jobError {}", file_event::describe(evt));
}

void JobController::loadLastJob(const QJsonObject& evt) {
    VORN_INFO(kTarget, "load last job: {}", file_event::describe(evt));
    // `value` is JSON held as text. Text that does not parse gives an empty object, which the
    // field checks below then refuse.
    const QJsonObject job = QJsonDocument::fromJson(evt.value(QStringLiteral("value")).toString().toUtf8()).object();
    const QJsonValue remote = job.value(QStringLiteral("remote")), to = job.value(QStringLiteral("to")),
                     showHidden = job.value(QStringLiteral("show_hidden")),
                     fileNum = job.value(QStringLiteral("file_num")), isRemote = job.value(QStringLiteral("is_remote"));
    // The default of -1 makes a missing or non-numeric `file_num` fail the range check. A fraction
    // such as 2.5 and a number above the `int` range are refused too, so the later casts are
    // exact.
    const double number = fileNum.toDouble(-1);
    if (!remote.isString() || !to.isString() || !showHidden.isBool() || !isRemote.isBool() || number < 0 ||
        std::trunc(number) != number || number > std::numeric_limits<int>::max()) {
        VORN_WARN(kTarget, "load last job: not a job: {}", file_event::describe(evt));
        return;
    }
    auto ffi = m_parent.lock();
    if (!ffi) return;
    const bool receive = isRemote.toBool();
    // `path` holds the side that is read from: the remote path for a receive, the local one for a
    // send.
    const QString source = receive ? remote.toString() : to.toString();
    const QString destination = receive ? to.toString() : remote.toString();
    const int id = JobID::next(*ffi);
    // The row is added before the core hears of the job, so reports on it find their row. It gets
    // a new ID and stays paused until an event such as `resumed` moves it.
    jobTable.update([&](QList<JobProgress>& table) {
        table.append({.type = JobType::transfer,
                      .state = JobState::paused,
                      .id = id,
                      .fileNum = static_cast<int>(number),
                      .isRemote = receive,
                      .path = source});
    });
    (void)ffi->bridge().sessionAddJob(ffi->sessionId, id, source, destination, static_cast<int>(number),
                                      showHidden.toBool(), receive);
}

void JobController::updateFolderFiles(const QJsonObject& evt) {
    const QJsonObject info = QJsonDocument::fromJson(evt.value(QStringLiteral("info")).toString().toUtf8()).object();
    VORN_INFO(kTarget, "update folder files: {}", file_event::describe(info));
    const QJsonValue id = info.value(QStringLiteral("id")), entries = info.value(QStringLiteral("num_entries")),
                     total = info.value(QStringLiteral("total_size"));
    const auto whole = [](const QJsonValue& v) { return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble(); };
    if (!whole(id) || !whole(entries) || !total.isDouble()) return;
    const int index = getJob(id.toInt());
    if (index < 0) return;
    changeRow(index, [&](JobProgress& row) {
        row.totalFiles = entries.toInt();
        // The total needs only to be a number; a fraction is cut off, so 1024.7 is stored as 1024.
        row.totalSize = static_cast<qint64>(total.toDouble());
    });
}

}  // namespace quillmar::model
