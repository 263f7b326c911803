// The connection manager's transfer log: rows from the core's records, their states and speeds,
// the directory removal's pruning and the unread counts of the clients.

#include "ui/models/cm_file_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "tests/ui/models/support/cm_session.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/models/ffi.h"

namespace {

using namespace quillmar;
using nlohmann::json;
using quillmar::testing::CmSessionTest;

// Feeds transfer, remove, rename and create_dir records into the file model as the core's events
// would bring them, then reads back the rows and the clients' unread counts. Rows are kept by
// connection id and exist even where no client was added; unread counts live on the clients, so
// the tests that check them call addConnection first. Time comes from the fixture's timers, which
// the speed tests advance by hand, and the shown table follows a selection after settle.
class CmFileModel : public CmSessionTest {
  protected:
    model::CmFileModel& log() { return *ffi->cmFileModel; }
    // The event carries its payload as JSON text under the key, not as a nested object, hence the
    // dump.
    void record(const char* key, const json& value) {
        log().onFileTransferLog(QJsonObject{{key, QString::fromStdString(value.dump())}});
    }
    // Takes a connection id, whereas unread takes a position in the client list: the client with
    // id 1, added first, is rows(1) but unread(0).
    QList<model::CmFileLog> rows(int conn) { return log().jobTablesByConn.at(conn)->value(); }
    int unread(int index = 0) { return server().clients().at(index)->unreadChatMessageCount.value(); }
    // Selects the client's tab before toggling the file page, so that the page belongs to that
    // client. The fixture is passed to the coroutine as an argument because parameters are kept in
    // its frame, while captures would live only as long as the lambda object.
    void openLogOf(int index) {
        server().tabController.jumpTo(index, false);
        quillmar::testing::runTask(
            [](CmSessionTest& t) -> QCoro::Task<> { (void)co_await t.chat().toggleCMFilePage(); }(*this));
    }
};

json job(int id, json extra = json::object()) {
    json j = {{"connId", 1}, {"id", id}, {"path", "/d/a.bin"}, {"totalSize", 100}};
    // Keys in extra replace the defaults, so a case can also change connId, totalSize or the id
    // given as an argument.
    j.update(extra);
    return j;
}

TEST_F(CmFileModel, FinishedAboveTotalShowsBothEqualAndDone) {
    // 150 of 100 is cut down to 100, and reaching the total makes the job done without a "done"
    // flag. The record names no direction, which reads as local to remote.
    record("transfer", job(1, {{"finishedSize", 150}}));
    const model::CmFileLog row = rows(1).at(0);
    EXPECT_EQ(row.finishedSize, 100);
    EXPECT_EQ(row.state, model::JobState::done);
    EXPECT_EQ(row.action, model::CmFileAction::localToRemote);
}

struct StateRow {
    std::string label;
    json extra;
    model::JobState state;
    QString display;
};

void PrintTo(const StateRow& row, std::ostream* os) { *os << row.label; }

class CmFileModelState : public CmFileModel, public ::testing::WithParamInterface<StateRow> {};

// With a total of 100, 40 finished is in progress. Cancelled and skipped jobs share the state done
// with finished ones, so just the display text tells them apart. The error "skipped" is no error
// state, and "done" is looked at before "cancel".
TEST_P(CmFileModelState, FollowsTheRecord) {
    record("transfer", job(1, GetParam().extra));
    const model::CmFileLog row = rows(1).at(0);
    EXPECT_EQ(row.state, GetParam().state);
    EXPECT_EQ(row.display(), GetParam().display);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, CmFileModelState, ::testing::Values(
    StateRow{"nothing done yet",  json::object(),                                  model::JobState::none,       "Waiting"},
    StateRow{"in progress",       {{"finishedSize", 40}},                          model::JobState::inProgress, "Transfer file"},
    StateRow{"done",              {{"finishedSize", 40}, {"done", true}},          model::JobState::done,       "Finished"},
    StateRow{"cancelled",         {{"finishedSize", 40}, {"cancel", true}},        model::JobState::done,       "Skipped"},
    StateRow{"skipped",           {{"error", "skipped"}},                          model::JobState::done,       "Skipped"},
    StateRow{"another error",     {{"error", "disk full"}},                        model::JobState::error,      "Error"},
    StateRow{"done wins",         {{"done", true}, {"cancel", true}},              model::JobState::done,       "Finished"}),
    quillmar::testing::ByLabel());
// clang-format on

TEST_F(CmFileModel, ARepeatedJobUpdatesItsRowWithoutAnUnreadCount) {
    addConnection({.id = 1, .authorized = true, .isFileTransfer = true});
    record("transfer", job(1));
    EXPECT_EQ(unread(), 1);
    // The same id on the same connection finds the existing row; a second row would also have
    // raised the count to 2.
    record("transfer", job(1, {{"finishedSize", 50}}));
    EXPECT_EQ(rows(1).size(), 1);
    EXPECT_EQ(rows(1).at(0).finishedSize, 50);
    EXPECT_EQ(unread(), 1);
}

TEST_F(CmFileModel, SpeedsAreSampledAtMostOnceASecondForTheWholeEvent) {
    // An array is one event with several jobs, and the sampling clock is shared by them.
    record("transfer", json::array({job(1, {{"transferred", 10}}), job(2, {{"transferred", 20}})}));
    EXPECT_EQ(rows(1).at(0).speed, 0) << "the clock starts with the first event";
    timers.advance(999);
    record("transfer", json::array({job(1, {{"transferred", 30}}), job(2, {{"transferred", 50}})}));
    EXPECT_EQ(rows(1).at(0).speed, 0);
    timers.advance(1);
    // At 1000 ms both jobs are sampled: 60 - 0 and 90 - 0 over one second. The counts of the
    // unsampled events, 10 and 30 for the first job, were not taken as a base. Restarting the
    // clock after the first job would leave the second at speed 0.
    record("transfer", json::array({job(1, {{"transferred", 60}}), job(2, {{"transferred", 90}})}));
    EXPECT_EQ(rows(1).at(0).speed, 60);
    EXPECT_EQ(rows(1).at(1).speed, 90);
    timers.advance(500);
    record("transfer", job(1, {{"transferred", 80}}));
    EXPECT_EQ(rows(1).at(0).speed, 60) << "between samples the speed stays";
}

// Found by cm_file_log_fuzz: counts at both ends of 64 bits took the difference past them.
TEST_F(CmFileModel, ASpeedBetweenCountsAtBothEndsOfTheirRangeIsTheirDistance) {
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    // This first record starts the clock and leaves the previous count at 0, so the next sample
    // gives the lowest value itself.
    record("transfer", job(1));
    timers.advance(1000);
    record("transfer", job(1, {{"transferred", lowest}}));
    EXPECT_EQ(rows(1).at(0).speed, static_cast<double>(lowest));
    timers.advance(1000);
    record("transfer", job(1, {{"transferred", highest}}));
    // The distance is 2^64 - 1, too large for a signed 64-bit integer, so the subtraction has to
    // be done in double. The previous count stays an exact integer.
    EXPECT_EQ(rows(1).at(0).speed, static_cast<double>(highest) - static_cast<double>(lowest));
    EXPECT_EQ(rows(1).at(0).prevTransferred, highest);
}

TEST_F(CmFileModel, RemovingADirectoryPrunesItsRemoveRowsOfBothSeparators) {
    addConnection({.id = 1, .authorized = true, .isFileTransfer = true});
    // "Dx" begins with the directory's name but has no separator after it, so it must survive the
    // pruning. The three records share id 1 and still give three rows: removals are not merged by
    // id as transfers are.
    for (const char* path : {"D/x", "D\\y", "Dx"})
        record("remove", {{"connId", 1}, {"id", 1}, {"path", path}, {"dir", false}});
    EXPECT_EQ(unread(), 3);
    record("remove", {{"connId", 1}, {"id", 2}, {"path", "D"}, {"dir", true}});
    QStringList names;
    for (const auto& row : rows(1)) names << row.fileName;
    EXPECT_EQ(names, (QStringList{"Dx", "D"}));
    EXPECT_EQ(unread(), 2) << "3 less 2 removed, plus the new row";
}

TEST_F(CmFileModel, APruneLargerThanTheCountOnlyAddsOne) {
    addConnection({.id = 1, .authorized = true, .isFileTransfer = true});
    record("remove", {{"connId", 1}, {"id", 1}, {"path", "D/x"}});
    record("remove", {{"connId", 1}, {"id", 1}, {"path", "D/y"}});
    // The count is now lower than the two rows about to be pruned. The subtraction is then left
    // out altogether: 1 + 1 = 2, where stopping at zero would have given 1.
    server().clients()[0]->unreadChatMessageCount.set(1);
    record("remove", {{"connId", 1}, {"id", 2}, {"path", "D"}, {"dir", true}});
    EXPECT_EQ(unread(), 2);
}

TEST_F(CmFileModel, ARenameShowsOneDoneRow) {
    // A rename has no id and no sizes, so its row is done at once. The name shown joins the full
    // old path with the bare new name.
    record("rename", {{"connId", 1}, {"path", "/d/old"}, {"newName", "new"}});
    ASSERT_EQ(rows(1).size(), 1);
    EXPECT_EQ(rows(1).at(0).fileName, "/d/old -> new");
    EXPECT_EQ(rows(1).at(0).state, model::JobState::done);
    EXPECT_EQ(rows(1).at(0).action, model::CmFileAction::rename);
}

TEST_F(CmFileModel, ANeverSelectedConnectionsRecordIsKeptAndShownOnSelection) {
    record("create_dir", {{"connId", 7}, {"id", 3}, {"path", "/d/new"}});
    EXPECT_TRUE(log().shownJobTable.value().isEmpty());
    log().updateCurrentClientId(7);
    EXPECT_TRUE(log().shownJobTable.value().isEmpty()) << "on the next turn";
    // The selection reaches the shown table on a later turn of the event loop; without settle it
    // would still be empty.
    settle();
    ASSERT_EQ(log().shownJobTable.value().size(), 1);
    EXPECT_EQ(log().shownJobTable.value().at(0).action, model::CmFileAction::createDir);
    // The extra connId overrides the default 1, so this job joins the selected connection's table
    // and shows without another settle.
    record("transfer", job(5, {{"connId", 7}}));
    EXPECT_EQ(log().shownJobTable.value().size(), 2) << "later rows show on the page";
}

TEST_F(CmFileModel, TheOpenClientsRecordsAddNoCount) {
    addConnection({.id = 1, .authorized = true, .isFileTransfer = true});
    addConnection({.id = 2, .peerId = "666", .authorized = true, .isFileTransfer = true});
    // Index 0 is the client with id 1. Its new row is already in view and is not counted, while
    // client 2's row still is.
    openLogOf(0);
    record("transfer", job(1));
    record("create_dir", {{"connId", 2}, {"id", 3}, {"path", "/d/new"}});
    EXPECT_EQ(unread(0), 0);
    EXPECT_EQ(unread(1), 1);
}

TEST_F(CmFileModel, ARecordWithAWrongTypeIsDroppedAndLogged) {
    // The text "100" as a size stops the event at the second job, so the valid third one is lost
    // with it.
    record("transfer", json::array({job(1), job(2, {{"totalSize", "100"}}), job(3)}));
    EXPECT_EQ(rows(1).size(), 1) << "the jobs before the failing one stay";
    EXPECT_TRUE(loggedPart("onFileTransferLog:"));
    record("remove", {{"connId", 1}, {"id", 1}, {"dir", "yes"}});
    EXPECT_EQ(rows(1).size(), 1);
}

TEST_F(CmFileModel, AJobIdOfAnyTypeIsReadAsDecimalText) {
    // The id in extra replaces the 0. "12" reads as 12, while 1.5 is not a whole decimal number
    // and falls back to 0; neither record is dropped.
    record("transfer", job(0, {{"id", "12"}}));
    record("transfer", job(0, {{"id", 1.5}}));
    EXPECT_EQ(rows(1).at(0).id, 12);
    EXPECT_EQ(rows(1).at(1).id, 0);
    EXPECT_EQ(model::cmFileActionText(model::CmFileAction::remoteToLocal), "CmFileAction.remoteToLocal");
}

}  // namespace
