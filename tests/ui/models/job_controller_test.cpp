// The job table: rows made by sending, the core's job events, status lines, the one-way tip,
// job IDs, the removal step's waiter and what a peer's names may not choose.

#include "ui/models/job_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/models/support/file_session.h"
#include "ui/models/ffi_model.h"
#include "ui/models/peer_info.h"

namespace quillmar::model {
namespace {

using quillmar::testing::FileSessionTest;
using quillmar::testing::listingJson;

// Sizes built on this are whole multiples, so the formatted text comes out exact: 4 * kMb is
// 4194304 bytes and prints as "4.00 MB".
constexpr qint64 kMb = 1024 * 1024;

// One call of nextJobState and its expected answer. An empty `to` means the event is not accepted
// in that state for that job type, so a caller gets no new state to store.
struct TransitionRow {
    const char* name;
    JobState from;
    JobType type;
    JobEvent event;
    std::optional<JobState> to;
};

// clang-format off
const TransitionRow kTransitionRows[] = {
    {"done ends a transfer",            JobState::inProgress, JobType::transfer,   JobEvent::done,         JobState::done},
    {"done ends a file removal",        JobState::none,       JobType::deleteFile, JobEvent::done,         JobState::done},
    {"done alone keeps a directory",    JobState::none,       JobType::deleteDir,  JobEvent::done,         std::nullopt},
    {"its last file ends a directory",  JobState::none,       JobType::deleteDir,  JobEvent::lastFileDone, JobState::done},
    {"an error from any state",         JobState::paused,     JobType::transfer,   JobEvent::failed,       JobState::error},
    {"skipped after the error",         JobState::error,      JobType::transfer,   JobEvent::skipped,      JobState::done},
    {"skipped only from the error",     JobState::inProgress, JobType::transfer,   JobEvent::skipped,      std::nullopt},
    {"skipped is a transfer's",         JobState::error,      JobType::deleteFile, JobEvent::skipped,      std::nullopt},
    {"resume",                          JobState::paused,     JobType::transfer,   JobEvent::resumed,      JobState::inProgress},
    {"a cancel marks an error",         JobState::none,       JobType::deleteDir,  JobEvent::cancelled,    JobState::error},
    {"Cancel at a question ends it",    JobState::inProgress, JobType::transfer,   JobEvent::cancelAnswer, JobState::done},
};
// clang-format on

TEST(JobController, TheTransitionTableMovesEachStateAsWritten) {
    for (const TransitionRow& row : kTransitionRows) {
        // The trace puts the row's name into a failure message; since the check is an EXPECT, the
        // rows after a failing one still run.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nextJobState(row.from, row.type, row.event), row.to);
    }
}

// One hand-built JobProgress with the two texts it must yield. Fields a row leaves out keep
// JobProgress's defaults, and the ones it names must follow the declaration order, as designated
// initializers require.
struct StatusRow {
    const char* name;
    JobProgress row;
    QString display;
    QString status;
};

// clang-format off
const StatusRow kStatusRows[] = {
    {"a transfer in progress",
     {.type = JobType::transfer, .state = JobState::inProgress, .currentFileDone = true, .fileNum = 2,
      .finishedSize = 1 * kMb, .totalSize = 4 * kMb, .totalFiles = 10},
     "Transfer file", "3/10 files, 1.00 MB / 4.00 MB"},
    {"the same transfer done",
     {.type = JobType::transfer, .state = JobState::done, .currentFileDone = true, .fileNum = 2,
      .finishedSize = 1 * kMb, .totalSize = 4 * kMb, .totalFiles = 10},
     "Finished", "Finished, 10/10 files, 4.00 MB"},
    {"a skipped transfer",
     {.type = JobType::transfer, .state = JobState::done, .totalSize = 2048, .totalFiles = 1, .err = "skipped"},
     "Skipped", "Skipped, 1/1 files, 2.00 KB"},
    {"a fresh file removal",
     {.type = JobType::deleteFile, .totalSize = 5}, "Waiting", "Waiting"},
    {"a loaded paused transfer with its totals",
     {.type = JobType::transfer, .state = JobState::paused, .fileNum = 4, .totalSize = 9 * kMb, .totalFiles = 9},
     "", "4/9 files, 9.00 MB"},
    {"a directory removal under way",
     {.type = JobType::deleteDir, .currentFileDone = true, .fileNum = 1, .totalSize = 0, .totalFiles = 5},
     "Waiting", "2/5 files"},
    {"a cancelled directory removal",
     {.type = JobType::deleteDir, .state = JobState::done, .currentFileDone = true, .fileNum = 5, .totalFiles = 5,
      .err = "cancel"},
     "Cancel", "Cancel 5/5 files"},
    {"a transfer cancelled at its question is not filled",
     {.type = JobType::transfer, .state = JobState::done, .currentFileDone = true, .fileNum = 0,
      .finishedSize = 0, .totalSize = 4 * kMb, .totalFiles = 3, .err = "cancel"},
     "Cancel", "Cancel, 1/3 files, 4.00 MB"},
    {"a cancelled file removal",
     {.type = JobType::deleteFile, .state = JobState::error, .err = "cancel"}, "Cancel", "Cancel"},
};
// clang-format on

TEST(JobController, StatusLinesAndStateWordsOfEachKindOfRow) {
    // fileNum counts from zero, so a finished current file adds one: fileNum 2 with
    // currentFileDone reads "3/10 files", while the paused row with fileNum 4 and no finished file
    // reads "4/9". The count is capped at the total, as 5 plus one of 5 still reads "5/5". A
    // transfer that is done shows its totals instead, 10/10 and 4.00 MB, unless err is "cancel",
    // where 1/3 stays as it was.
    for (const StatusRow& row : kStatusRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.row.display(), row.display);
        EXPECT_EQ(row.row.getStatus(), row.status);
    }
}

TEST(JobController, AFinishedRowShowsFullProgressUnlessCancelled) {
    // Done with 1 of 10 bytes reports 10, because a finished row counts as full. Setting err to
    // "cancel" on the same row brings back the real figure, 1.
    JobProgress done{.state = JobState::done, .finishedSize = 1, .totalSize = 10};
    EXPECT_EQ(done.shownFinishedSize(), 10);
    done.err = "cancel";
    EXPECT_EQ(done.shownFinishedSize(), 1);
}

// Fixture with short ways to build entries, place both panes, run jobDone to its end and read a
// row back by job ID.
class Jobs : public FileSessionTest {
  protected:
    // The name is taken from the last part of the path, so "/home/me/a" gives "a". Tests that need
    // a name at odds with its path build the Entry by hand.
    Entry file(const QString& path, qint64 size = 1) {
        return Entry{.entryKind = 4, .name = path.section('/', -1), .path = path, .size = size};
    }
    Entry dir(const QString& path) { return Entry{.entryKind = 0, .name = path.section('/', -1), .path = path}; }
    // The index from getJob goes straight into the list, so the ID must belong to a row that
    // exists. Looking the row up anew on each call lets a check after an event see the row as it
    // is then.
    const JobProgress& row(int id) { return jobs().jobTable.value()[jobs().getJob(id)]; }
    // Runs the jobDone coroutine to its end and returns its answer. The optional tells a coroutine
    // that has not finished from one that answered false; the first fails the test here, and false
    // is returned so the caller can go on.
    bool done(const QJsonObject& evt) {
        std::optional<bool> result;
        // The lambda captures nothing and takes all it needs as parameters: a coroutine's frame
        // keeps its parameters, but captures would live in the lambda object, which is gone after
        // this statement. The result is held by reference, so the coroutine has to finish, through
        // settle, before this function returns.
        utils::spawn(
            [](JobController& j, QJsonObject e, std::optional<bool>& out) -> QCoro::Task<> {
                out = co_await j.jobDone(std::move(e));
            }(jobs(), evt, result),
            "jobDone");
        settle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }
    // Both panes at a directory: local "/home/me", remote "/r" (POSIX unless told).
    void panes(bool remoteWindows = false) {
        openLocal("/home/me", {});
        DirectoryOptions options;
        options.isWindows = remoteWindows;
        options.home = "/r";
        // The remote pane's options and listing are written in directly, so a test starts with a
        // known remote directory without a listing from the peer.
        remote().options.set(options);
        FileDirectory listing;
        listing.path = remoteWindows ? "C:\\r" : "/r";
        remote().directory.set(listing);
    }
    void select(SelectedItems& selection, QList<Entry> entries) { selection.items.set(std::move(entries)); }
};

TEST_F(Jobs, SendingThreeEntriesMakesThreeRowsInSelectionOrderBeforeAnyEvent) {
    panes();
    select(local().selectedItems, {file("/home/me/a", 5), dir("/home/me/d"), file("/home/me/b")});
    local().sendFiles(local().selectedItems, local().otherPaneData());
    // The table is read before settle, which shows that sendFiles adds its rows at once, without
    // waiting for the core to answer.
    const QList<JobProgress>& table = jobs().jobTable.value();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].path, "/home/me/a");
    EXPECT_EQ(table[1].path, "/home/me/d");
    EXPECT_EQ(table[2].path, "/home/me/b");
    EXPECT_EQ(table[0].totalSize, 5);
    EXPECT_NE(table[0].id, table[1].id);
    EXPECT_NE(table[1].id, table[2].id);
    for (const JobProgress& r : table) EXPECT_EQ(r.state, JobState::inProgress);
    settle();
    const auto sent = argsOf("session_send_files");
    ASSERT_EQ(sent.size(), 3u);
    // The target is the other pane's directory plus the entry's name, "/r" and "d". The last three
    // values are the hidden files choice, whether the source is remote, and whether the entry is a
    // directory.
    EXPECT_EQ(sent[1], (std::vector<std::string>{sid(), std::to_string(table[1].id), "/home/me/d", "/r/d", "0", "false",
                                                 "false", "true"}));
    // Three entries were sent but one is a directory, so one read of empty directories is
    // expected; plain files cause none.
    EXPECT_EQ(script.count("session_read_local_empty_dirs_recursive_sync"), 1) << "local: always re-created";
}

TEST_F(Jobs, ARemoteSourceBelowOneThreeThreeReCreatesNoEmptyDirectories) {
    panes();
    // The version decides just the extra read of empty directories: with 1.3.2 the directory
    // itself is still sent. 1.3.3 is the first version that gets the read, so the bound is
    // inclusive.
    ffi->ffiModel->pi->version = "1.3.2";
    select(remote().selectedItems, {dir("/r/d")});
    remote().sendFiles(remote().selectedItems, remote().otherPaneData());
    settle();
    EXPECT_EQ(script.count("session_send_files"), 1);
    EXPECT_EQ(script.count("session_read_remote_empty_dirs_recursive_sync"), 0);
    ffi->ffiModel->pi->version = "1.3.3";
    remote().sendFiles(remote().selectedItems, remote().otherPaneData());
    settle();
    EXPECT_EQ(script.count("session_read_remote_empty_dirs_recursive_sync"), 1);
}

TEST_F(Jobs, PeerNamesThatWouldChooseALocalPathGetErrorRowsAndNothingIsSent) {
    panes();
    // A version above 1.3.3 lets remote empty directories be read, so the count of zero at the end
    // comes from the refused name and not from the version.
    ffi->ffiModel->pi->version = "1.4.0";
    select(
        remote().selectedItems,
        {Entry{.entryKind = 4, .name = "/etc/x", .path = "/etc/x"},
         Entry{.entryKind = 4, .name = "../x", .path = "/r/../x"}, Entry{.entryKind = 0, .name = "..", .path = "/r/.."},
         Entry{.entryKind = 4, .name = "", .path = "/r/"}, Entry{.entryKind = 4, .name = "a\\b", .path = "/r/a\\b"}});
    remote().sendFiles(remote().selectedItems, remote().otherPaneData());
    settle();
    const QList<JobProgress>& table = jobs().jobTable.value();
    ASSERT_EQ(table.size(), 5);
    // A refused entry still gets its row, in selection order, so the user sees which one failed.
    // The first four would leave the destination or name nothing in it: an absolute path, two with
    // "..", and an empty name. The fifth passes because a backslash is an ordinary character in a
    // POSIX file name.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].state, JobState::error);
        EXPECT_EQ(table[i].err, "invalid name");
    }
    EXPECT_EQ(table[4].state, JobState::inProgress);
    EXPECT_EQ(argsOf("session_send_files"),
              (std::vector<std::vector<std::string>>{
                  {sid(), std::to_string(table[4].id), "/r/a\\b", "/home/me/a\\b", "0", "false", "true", "false"}}));
    EXPECT_EQ(script.count("session_read_remote_empty_dirs_recursive_sync"), 0) << "not for a refused directory";
}

TEST_F(Jobs, TheSourcePanesHiddenFilesChoiceGoesWithADirectory) {
    panes();
    DirectoryOptions shown = local().options.value();
    shown.showHidden = true;
    // Options are copied, changed and set back as a whole, so the other settings of the pane stay
    // as they were.
    local().options.set(shown);
    select(local().selectedItems, {dir("/home/me/d")});
    local().sendFiles(local().selectedItems, local().otherPaneData());
    settle();
    EXPECT_EQ(argsOf("session_send_files").at(0).at(5), "true");
    EXPECT_EQ(argsOf("session_read_local_empty_dirs_recursive_sync"),
              (std::vector<std::vector<std::string>>{{sid(), "/home/me/d", "true"}}));
}

TEST_F(Jobs, EmptyDirectoriesAreMadeUnderTheDestinationOnly) {
    panes();
    ffi->ffiModel->pi->version = "1.4.0";
    select(remote().selectedItems, {dir("/r/d")});
    remote().sendFiles(remote().selectedItems, remote().otherPaneData());
    settle();
    // The value is JSON inside a string, with three listings. "/r/d/e" lies under the source, so
    // its "/r/d" is replaced by "/home/me/d". "/r/d/../../etc/x" begins with the same prefix but
    // climbs out of it, and "/etc/y" is outside altogether, so neither may lead to a directory
    // being made.
    fileEvent("empty_dirs",
              {{"value",
                QString::fromStdString(R"({"path":"/r/d","empty_dirs":[)" + listingJson("/r/d/e", {}) + "," +
                                       listingJson("/r/d/../../etc/x", {}) + "," + listingJson("/etc/y", {}) + "]}")},
               {"is_local", "false"}});
    const auto made = argsOf("session_create_dir");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][2], "/home/me/d/e");
    EXPECT_EQ(made[0][3], "false") << "made on this side";
}

TEST_F(Jobs, ProgressWhoseSpeedIsNoNumberChangesOnlyTheFileNumber) {
    const int id = jobs().addTransferJob(file("/a", 10), false);
    fileEvent("job_progress",
              {{"id", QString::number(id)}, {"file_num", "1"}, {"speed", "1.5"}, {"finished_size", "4"}});
    EXPECT_EQ(row(id).speed, 1.5);
    // The first event set speed 1.5 and size 4. Here file_num is stored before the bad speed stops
    // the update, so the row ends with fileNum 2 beside the older speed and size; the 8 is not
    // taken.
    fileEvent("job_progress",
              {{"id", QString::number(id)}, {"file_num", "2"}, {"speed", "fast"}, {"finished_size", "8"}});
    EXPECT_EQ(row(id).fileNum, 2);
    EXPECT_EQ(row(id).speed, 1.5);
    EXPECT_EQ(row(id).finishedSize, 4);
    EXPECT_EQ(row(id).state, JobState::inProgress);
    EXPECT_TRUE(loggedPart("Failed to tryUpdateJobProgress, evt: "));
}

TEST_F(Jobs, DoneOfAnUnknownJobAndAnOlderDirectoryStepYieldTrue) {
    // An answer of true also covers an ID without a row, so a caller can't read it as proof that a
    // job was found.
    EXPECT_TRUE(done({{"id", "999"}}));
    const int id = jobs().addDeleteDirJob(dir("/d"), false, 5);
    // With five files the numbers run from 0 to 4. Number 3 moves the row on but leaves it
    // unfinished, hence false; 1 is behind 3 and changes nothing; 4 is the last and ends the
    // directory.
    EXPECT_FALSE(done({{"id", QString::number(id)}, {"file_num", "3"}}));
    EXPECT_EQ(row(id).fileNum, 3);
    EXPECT_TRUE(done({{"id", QString::number(id)}, {"file_num", "1"}})) << "a lower number is ignored";
    EXPECT_EQ(row(id).fileNum, 3);
    EXPECT_TRUE(done({{"id", QString::number(id)}, {"file_num", "4"}}));
    EXPECT_EQ(row(id).state, JobState::done);
}

TEST_F(Jobs, DoneRefreshesBothPanesThroughTheDispatcher) {
    openLocal("/home/me", {});
    // Opening the local pane may already have read the directory, so the count is taken first and
    // compared by difference. The job ID has no row, which shows that the refresh doesn't depend
    // on finding one.
    const int reads = script.count("session_read_local_dir_sync");
    fileEvent("job_done", {{"id", "12345"}});
    EXPECT_EQ(script.count("session_read_local_dir_sync"), reads + 1);
    EXPECT_EQ(script.count("session_read_remote_dir"), 1);
}

TEST_F(Jobs, ASkippedTransferCountsAsDoneWithFullProgress) {
    const int id = jobs().addTransferJob(file("/a", 100), true);
    // In the transition table a skip leads to done only from the error state, so this one event
    // has to take the running row through error and on to done. The finished size is then filled
    // to 100.
    fileEvent("job_error", {{"id", QString::number(id)}, {"err", "skipped"}, {"file_num", "0"}});
    EXPECT_EQ(row(id).state, JobState::done);
    EXPECT_EQ(row(id).finishedSize, 100);
    EXPECT_EQ(row(id).display(), "Skipped");
}

TEST_F(Jobs, TwoOneWayTipsASecondApartShowOneBox) {
    // Moving the clock on first keeps the first tip clear of any gap counted from the start of the
    // test.
    advance(3001);
    fileEvent("job_error", {{"id", "1"}, {"err", "one-way-file-transfer-tip"}});
    advance(1000);
    fileEvent("job_error", {{"id", "2"}, {"err", "one-way-file-transfer-tip"}});
    ASSERT_EQ(window.kinds(), std::vector<std::string>{"msgBox"});
    EXPECT_EQ(window.requests[0].args, (QStringList{"custom-nocancel", "Error", "one-way-file-transfer-tip", ""}));
    // The third tip comes 3001 ms after the first but 2001 ms after the second. It is shown, so
    // the gap runs from the last box shown, and a tip that was held back does not restart it. None
    // of the three IDs has a row.
    advance(2001);
    fileEvent("job_error", {{"id", "3"}, {"err", "one-way-file-transfer-tip"}});
    EXPECT_EQ(window.kinds().size(), 2u);
}

TEST_F(Jobs, ALoadedJobWaitsPausedAndResumesAsItsOwnRow) {
    fileEvent(
        "load_last_job",
        {{"value", R"({"remote":"/r/big","to":"/home/me/big","show_hidden":true,"file_num":4,"is_remote":true})"}});
    ASSERT_EQ(jobs().jobTable.value().size(), 1);
    // A copy, not a reference, because the events below change the row while its ID is still
    // needed.
    const JobProgress loaded = jobs().jobTable.value()[0];
    EXPECT_EQ(loaded.state, JobState::paused);
    EXPECT_EQ(loaded.fileNum, 4);
    EXPECT_EQ(loaded.path, "/r/big");
    EXPECT_EQ(argsOf("session_add_job"),
              (std::vector<std::vector<std::string>>{
                  {sid(), std::to_string(loaded.id), "/r/big", "/home/me/big", "4", "true", "true"}}));
    // The total arrives with a fraction: 9437184.7 is just over 9 * 1048576, so the size reads
    // "9.00 MB". The event fills in the totals but leaves the job paused at file 4.
    fileEvent("update_folder_files",
              {{"info", QString(R"({"id":%1,"num_entries":9,"total_size":9437184.7})").arg(loaded.id)}});
    EXPECT_EQ(row(loaded.id).getStatus(), "4/9 files, 9.00 MB");
    // Resuming keeps the row and its ID; the core gets that same ID, so later events still find
    // the row.
    jobs().resumeJob(loaded.id);
    settle();
    EXPECT_EQ(row(loaded.id).state, JobState::inProgress);
    EXPECT_EQ(argsOf("session_resume_job"),
              (std::vector<std::vector<std::string>>{{sid(), std::to_string(loaded.id), "true"}}));
}

TEST_F(Jobs, ResumingAnUnknownJobSendsNothing) {
    // No row has this ID, so the call ends in a log line and the core is not asked to resume
    // anything.
    jobs().resumeJob(77);
    settle();
    EXPECT_EQ(script.count("session_resume_job"), 0);
    EXPECT_TRUE(logged("jobId 77 is not exists") || loggedPart("jobId 77 is not exists"));
}

TEST_F(Jobs, JobIdsComeFromTheCoreAndOtherwiseFromTheWindowsCounter) {
    script.nextJobId = 40;
    EXPECT_EQ(JobID::next(*ffi), 40);
    EXPECT_EQ(JobID::next(*ffi), 41);
    // Without an ID from the core, the window's own counter is used. It starts at 1 and does not
    // carry on from the core's 41.
    script.nextJobId.reset();
    EXPECT_EQ(JobID::next(*ffi), 1);
    EXPECT_EQ(JobID::next(*ffi), 2);
}

TEST_F(Jobs, TheRemovalWaiterCompletesOnlyOnItsOwnJob) {
    const int id = jobs().addDeleteFileJob(file("/a"), false);
    std::optional<QJsonObject> result;
    std::optional<std::string> failure;
    utils::spawn(
        [](JobController& j, int job, std::optional<QJsonObject>& out,
           std::optional<std::string>& error) -> QCoro::Task<> {
            // The waiter reports failure by throwing, so the exception is caught here and kept as
            // text instead of leaving the spawned task.
            try {
                out = co_await j.resultWaiter.start(job);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }(jobs(), id, result, failure),
        "wait");
    // The task must have reached its wait before the events below are sent, or they would pass
    // with nobody waiting.
    settle();
    // One done and one error event for other jobs: both kinds are matched by ID, and neither may
    // end the wait.
    fileEvent("job_done", {{"id", "31337"}, {"file_num", "0"}});
    fileEvent("job_error", {{"id", "31338"}, {"err", "x"}});
    EXPECT_FALSE(result);
    EXPECT_TRUE(jobs().resultWaiter.waiting());
    fileEvent("job_done", {{"id", QString::number(id)}, {"file_num", "0"}});
    ASSERT_TRUE(result);
    // The waiter hands back the event itself, and the row is still updated from the same event, so
    // waiting does not take it away from the table.
    EXPECT_EQ(result->value("id").toString(), QString::number(id));
    EXPECT_EQ(row(id).state, JobState::done);
}

TEST_F(Jobs, TheRemovalWaiterTimesOutAndRefusesASecondWait) {
    std::vector<std::string> errors;
    auto wait = [](JobController& j, std::vector<std::string>& out) -> QCoro::Task<> {
        try {
            (void)co_await j.resultWaiter.start(1);
        } catch (const std::exception& e) {
            out.push_back(e.what());
        }
    };
    utils::spawn(wait(jobs(), errors), "first");
    // A waiter serves one wait at a time. The second call fails at once, and the first goes on
    // undisturbed, as its later time-out shows.
    utils::spawn(wait(jobs(), errors), "second");
    settle();
    EXPECT_EQ(errors, std::vector<std::string>{"Already start listen"});
    // The limit is 5000 ms: at 4999 the first wait is still open, and one more millisecond ends it
    // with "Time out".
    advance(4999);
    EXPECT_EQ(errors.size(), 1u);
    advance(1);
    EXPECT_EQ(errors, (std::vector<std::string>{"Already start listen", "Time out"}));
}

}  // namespace
}  // namespace quillmar::model
