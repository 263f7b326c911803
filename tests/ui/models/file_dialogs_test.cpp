// The questions of the file transfer: the queue of overwrite questions with its answer "for all
// conflicts", the remove flow with its counters, and the rename and create-folder dialogs.

#include "ui/models/file_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/models/support/file_session.h"

namespace quillmar::model {
namespace {

using quillmar::testing::FileSessionTest;
using quillmar::testing::listingJson;
using Answer = SessionShell::FileAnswer;

// The tests play both the peer and the user. File events come in through fileEvent, the session
// turns them into requests recorded by window, answer() replies to the newest request, and the
// reply shows up as calls to the core and as the state of a row in the job table. Overwrite
// questions go through files().evtLoop, which needs onReady() and then 100 ms of test time before
// it asks. Removals instead run as a coroutine that waits by turns for an answer and for the
// core's result, so each confirmed file needs its stepDone() before the next step.
class FileDialogs : public FileSessionTest {
  protected:
    // The numbers and flags are sent as text, the way the core's events carry them. The id is the
    // one that returns in the confirm or cancel call.
    void overwriteQuestion(int id, const char* path = "/home/me/a") {
        fileEvent("override_file_confirm", {{"id", QString::number(id)},
                                            {"file_num", "0"},
                                            {"read_path", path},
                                            {"is_identical", "false"},
                                            {"is_upload", "false"}});
    }
    // The pointers lead into window.requests, so the list should be taken anew after any step that
    // may add a request.
    std::vector<const quillmar::testing::RecordingWindow::Request*> asked(const std::string& kind) const {
        std::vector<const quillmar::testing::RecordingWindow::Request*> out;
        for (const auto& r : window.requests)
            if (r.kind == kind) out.push_back(&r);
        return out;
    }
    // Replies to the newest question of the kind. A failed ASSERT leaves only this helper and not
    // the calling test, which goes on with its own checks.
    void answer(const std::string& kind, Answer value) {
        auto questions = asked(kind);
        ASSERT_FALSE(questions.empty());
        ASSERT_TRUE(questions.back()->answerFile);
        // The callback is copied out first, because calling it may raise the next question and so
        // move the stored requests.
        auto respond = questions.back()->answerFile;
        respond(value);
        settle();
    }
    // getJob gives the position of the job in the table, not the job itself.
    const JobProgress& row(int id) { return jobs().jobTable.value()[jobs().getJob(id)]; }
    // Starts removing the remote directory /r/d; answers its read with `files` under it.
    int removeRemoteDirectory(const std::vector<std::string>& files) {
        SelectedItems selection(false);
        selection.items.set({Entry{.entryKind = 0, .name = "d", .path = "/r/d"}});
        // The removal is spawned and not awaited: it cannot finish before the listing and the
        // answers that the test supplies later.
        utils::spawn(remote().removeAction(selection), "remove");
        settle();
        const auto reads = argsOf("session_read_dir_to_remove_recursive");
        EXPECT_EQ(reads.size(), 1u);
        // ASSERT macros work only in functions returning void, so this helper leaves by hand. It
        // returns 0 both here and when no row was added.
        if (reads.empty()) return 0;
        std::vector<quillmar::testing::ListedEntry> listed;
        for (const std::string& f : files) listed.push_back({.name = f});
        // The listing must carry the job id that the request was sent with, since a recursive read
        // is matched by that id.
        remoteListing(listingJson("/r/d", listed, std::stoi(reads[0][1])));
        return jobs().jobTable.value().isEmpty() ? 0 : jobs().jobTable.value().back().id;
    }
    // Reports one file of the job as finished. The removal waits for exactly this pair of job and
    // file number before it goes on.
    void stepDone(int id, int fileNum) {
        fileEvent("job_done", {{"id", QString::number(id)}, {"file_num", QString::number(fileNum)}});
    }
};

// Both questions are queued before the loop's first tick. The answer to job 5 is kept for the rest
// of the run, so job 6 gets the same call without a dialog.
TEST_F(FileDialogs, OkForAllConflictsAnswersTheQueuedQuestionWithoutADialogUntilTheQueueRunsEmpty) {
    files().evtLoop.onReady();
    overwriteQuestion(5);
    overwriteQuestion(6);
    EXPECT_TRUE(asked("askOverwrite").empty()) << "asked at the loop's next tick";
    advance(100);
    ASSERT_EQ(asked("askOverwrite").size(), 1u);
    EXPECT_EQ(asked("askOverwrite")[0]->args, (QStringList{"Overwrite", "/home/me/a"}));
    answer("askOverwrite", {.choice = true, .forAll = true});
    EXPECT_EQ(argsOf("session_set_confirm_override_file"),
              (std::vector<std::vector<std::string>>{{sid(), "5", "0", "true", "true", "false"},
                                                     {sid(), "6", "0", "true", "true", "false"}}));
    EXPECT_EQ(asked("askOverwrite").size(), 1u);
    // Job 7 arrives after the queue ran empty, and the kept answer is gone by then.
    overwriteQuestion(7);
    advance(100);
    EXPECT_EQ(asked("askOverwrite").size(), 2u) << "a new run of the queue asks again";
    // The open question is answered, so its wait ends with the test.
    answer("askOverwrite", {.choice = true});
}

// The choice has three values: true overwrites, false cancels the job, and no value skips the
// file.
TEST_F(FileDialogs, SkipForAllSkipsTheRestAndCancelCancelsTheJobWithoutAnAnswer) {
    files().evtLoop.onReady();
    // Cancelling marks a row of the table, so this part needs a real job and not just a number.
    const int id = jobs().addTransferJob(Entry{.entryKind = 4, .name = "a", .path = "/r/a", .size = 3}, true);
    overwriteQuestion(id);
    advance(100);
    answer("askOverwrite", {.choice = false});
    EXPECT_EQ(argsOf("session_cancel_job"), (std::vector<std::vector<std::string>>{{sid(), std::to_string(id)}}));
    EXPECT_EQ(script.count("session_set_confirm_override_file"), 0);
    EXPECT_EQ(row(id).state, JobState::done);
    EXPECT_EQ(row(id).display(), "Cancel");

    overwriteQuestion(8);
    overwriteQuestion(9);
    advance(100);
    // Skipping is still an answer to the core, sent with "false" at index 3, where overwriting
    // sends "true". The "true" at index 4 goes with the box for all conflicts.
    answer("askOverwrite", {.choice = std::nullopt, .forAll = true});
    EXPECT_EQ(argsOf("session_set_confirm_override_file"),
              (std::vector<std::vector<std::string>>{{sid(), "8", "0", "false", "true", "false"},
                                                     {sid(), "9", "0", "false", "true", "false"}}));
}

// Cancel can be kept for all conflicts too. The second job is then cancelled when its question is
// taken from the queue, with no second dialog.
TEST_F(FileDialogs, CancelForAllConflictsCancelsTheLaterJobsToo) {
    files().evtLoop.onReady();
    const Entry e{.entryKind = 4, .name = "a", .path = "/r/a"};
    const int first = jobs().addTransferJob(e, true);
    const int second = jobs().addTransferJob(e, true);
    overwriteQuestion(first);
    overwriteQuestion(second);
    advance(100);
    answer("askOverwrite", {.choice = false, .forAll = true});
    EXPECT_EQ(script.count("session_cancel_job"), 2);
    EXPECT_EQ(row(second).display(), "Cancel");
    EXPECT_EQ(asked("askOverwrite").size(), 1u);
}

// The counter in the title is the file's position from 1, while the core numbers files from 0:
// "(2/5)" belongs to file number 1, /r/d/f2.
TEST_F(FileDialogs, AFiveFileDirectoryAsksWithCountersAndForAllRemovesTheRestUnasked) {
    const int id = removeRemoteDirectory({"f1", "f2", "f3", "f4", "f5"});
    ASSERT_EQ(asked("askRemove").size(), 1u);
    EXPECT_EQ(asked("askRemove")[0]->args[0], "Not an empty directory (1/5)");
    EXPECT_EQ(asked("askRemove")[0]->args[1],
              "Are you sure you want to delete the file of this directory?\n\n\n/r/d/f1");
    EXPECT_TRUE(asked("askRemove")[0]->flag) << "with the box for all conflicts";
    EXPECT_EQ(row(id).type, JobType::deleteDir);
    EXPECT_EQ(row(id).totalFiles, 5);
    answer("askRemove", {.choice = true});
    // The second question appears only after the first file's result. Without this step the
    // removal would still be waiting.
    stepDone(id, 0);
    ASSERT_EQ(asked("askRemove").size(), 2u);
    EXPECT_EQ(asked("askRemove")[1]->args[0], "Not an empty directory (2/5)");
    answer("askRemove", {.choice = true, .forAll = true});
    // File 0 is already done, so the loop starts at 1. Every remaining file still needs its own
    // result, although none is asked about any more.
    for (int i = 1; i < 5; ++i) stepDone(id, i);
    EXPECT_EQ(asked("askRemove").size(), 2u);
    const auto removed = argsOf("session_remove_file");
    ASSERT_EQ(removed.size(), 5u);
    // Checks that job id, path and file number stay in step: i = 4 must be /r/d/f5 with number
    // "4".
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(removed[i][1], std::to_string(id));
        EXPECT_EQ(removed[i][2], "/r/d/f" + std::to_string(i + 1));
        EXPECT_EQ(removed[i][3], std::to_string(i));
        EXPECT_EQ(removed[i][4], "true");
    }
    // The directory goes once its files are gone, in one call under the same job id.
    EXPECT_EQ(argsOf("session_remove_all_empty_dirs"),
              (std::vector<std::vector<std::string>>{{sid(), std::to_string(id), "/r/d", "true"}}));
    EXPECT_EQ(row(id).state, JobState::done);
}

// The question shows only the name "d", not the path. A cancelled row also ends in the state done,
// so only its display text tells it from a finished one.
TEST_F(FileDialogs, AnEmptyDirectoryIsAskedOnceWithoutTheBoxAndCancelMarksItsRow) {
    const int id = removeRemoteDirectory({});
    ASSERT_EQ(asked("askRemove").size(), 1u);
    EXPECT_EQ(asked("askRemove")[0]->args, (QStringList{"Are you sure you want to delete this empty directory?", "d"}));
    EXPECT_FALSE(asked("askRemove")[0]->flag);
    answer("askRemove", {.choice = false});
    EXPECT_EQ(script.count("session_remove_all_empty_dirs"), 0);
    EXPECT_EQ(row(id).state, JobState::done);
    EXPECT_EQ(row(id).display(), "Cancel");
}

TEST_F(FileDialogs, ASingleFileIsAskedOnceAndOnlyItsOwnResultEndsTheStep) {
    // The pane shows /r, so the refreshes that follow both results read one and the same path.
    remote().directory.set(FileDirectory{.id = 0, .path = "/r", .entries = {}});
    SelectedItems selection(false);
    selection.items.set({Entry{.entryKind = 4, .name = "a", .path = "/r/a"}});
    utils::spawn(remote().removeAction(selection), "remove");
    settle();
    ASSERT_EQ(asked("askRemove").size(), 1u);
    EXPECT_EQ(asked("askRemove")[0]->args, (QStringList{"Are you sure you want to delete this file?", "/r/a"}));
    EXPECT_FALSE(asked("askRemove")[0]->flag);
    answer("askRemove", {.choice = true});
    const int id = jobs().jobTable.value().back().id;
    // The count is taken before the foreign result, so the check below sees only the read which
    // that result causes.
    const int reads = script.count("session_read_remote_dir");
    // The id is shifted by 100 so that it belongs to no waiting step. The file number is the right
    // one, which shows that the job id is compared as well.
    fileEvent("job_done", {{"id", QString::number(id + 100)}, {"file_num", "0"}});
    EXPECT_EQ(script.count("session_read_remote_dir"), reads + 1) << "the unrelated job's own refresh";
    EXPECT_TRUE(jobs().resultWaiter.waiting());
    stepDone(id, 0);
    EXPECT_FALSE(jobs().resultWaiter.waiting());
    EXPECT_EQ(row(id).state, JobState::done);
    EXPECT_TRUE(loggedPart("Failed to registerReadTask, already have same read job"))
        << "the refreshes after it meet the first one's read of the same path";
}

// The path is looked for anywhere in the element and not by whole folder names: "/x/r/d" and
// "/r/dd" both contain "/r/d" and go too. Only "/r" does not contain it and stays.
TEST_F(FileDialogs, ARemovedDirectoryDropsEveryHistoryElementHoldingItsPath) {
    remote().history.set({"/r", "/r/d", "/r/d/e", "/x/r/d", "/r/dd"});
    remote().sendRemoveEmptyDir("/r/d", 3);
    EXPECT_EQ(remote().history.value(), (QStringList{"/r"}));
}

// The window submits the listed names in turn until one is accepted. "a/b" has a separator and
// "taken" is in the listing; the unchanged "a.txt" closes the dialog without an error, but nothing
// is sent.
TEST_F(FileDialogs, RenameChecksTheNameAndSendsOnlyANewValidOne) {
    remote().directory.set(FileDirectory{.id = 0, .path = "/r", .entries = {Entry{.entryKind = 4, .name = "taken"}}});
    const Entry file{.entryKind = 4, .name = "a.txt", .path = "/r/a.txt"};
    window.nameSubmissions = {"a/b", "taken", "a.txt"};
    run(remote().renameAction(file, false));
    ASSERT_EQ(asked("askName").size(), 1u);
    EXPECT_EQ(asked("askName")[0]->args, (QStringList{"Rename", "Rename a.txt", "a.txt"}));
    EXPECT_EQ(asked("askName")[0]->nameErrors, (QStringList{"Invalid file name", "Already exists"}));
    // An empty name must not reach the core either.
    window.nameSubmissions = {""};
    run(remote().renameAction(file, false));
    EXPECT_EQ(script.count("session_rename_file"), 0);

    window.nameSubmissions = {"x/y", "b.txt"};
    // Entry kind 0 is a folder, which changes the error text. The valid name goes out with the old
    // full path and the new bare name.
    run(remote().renameAction(Entry{.entryKind = 0, .name = "dir", .path = "/r/dir"}, false));
    EXPECT_EQ(asked("askName").back()->nameErrors, QStringList{"Invalid folder name"});
    const auto renamed = argsOf("session_rename_file");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0][2], "/r/dir");
    EXPECT_EQ(renamed[0][3], "b.txt");
    EXPECT_EQ(renamed[0][4], "true");
}

// An empty name leaves the dialog open with an empty error text, so the list of errors begins with
// "". The accepted name is joined to the open directory, giving /home/me/new.
TEST_F(FileDialogs, CreateFolderKeepsTheDialogForAnEmptyOrInvalidNameAndMakesAValidOne) {
    openLocal("/home/me", {});
    window.nameSubmissions = {"", "x/y", "new"};
    run(local().createFolderAction());
    EXPECT_EQ(asked("askName").back()->nameErrors, (QStringList{"", "Invalid folder name"}));
    const auto made = argsOf("session_create_dir");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][2], "/home/me/new");
    EXPECT_EQ(made[0][3], "false");
}

// The state is set by hand to watch the loop pass it on. The kept true answers question 4 at index
// 3 without a dialog, while skip does not show in the call: index 4 stays "false".
TEST_F(FileDialogs, TheLoopHandsItsForAllStateToTheEventAndClearsItWhenTheQueueRunsEmpty) {
    files().evtLoop.overrideConfirm = true;
    files().evtLoop.skip = true;
    files().evtLoop.onReady();
    overwriteQuestion(4);
    advance(100);
    EXPECT_TRUE(asked("askOverwrite").empty());
    EXPECT_EQ(argsOf("session_set_confirm_override_file"),
              (std::vector<std::vector<std::string>>{{sid(), "4", "0", "true", "false", "false"}}));
    // Both values must be reset, or the next run of the queue would be answered without asking.
    EXPECT_FALSE(files().evtLoop.overrideConfirm.has_value());
    EXPECT_FALSE(files().evtLoop.skip);
    EXPECT_TRUE(loggedPart("FileDialogEventLoop: consuming<jobId: 4 overrideConfirm: true, skip: true>"));
}

}  // namespace
}  // namespace quillmar::model
