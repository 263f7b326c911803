// Directory reads: local answers, remote requests matched to their answers by path or job ID,
// duplicates, the 2 s timeouts, and an answer that comes before its request's reply.

#include "ui/models/file_fetcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/ui/models/support/file_session.h"

namespace quillmar::model {
namespace {

using quillmar::testing::FileSessionTest;
using quillmar::testing::listingJson;

// Each test starts a read through watch(), which returns an Outcome that fills in later, and then
// plays the peer with remoteListing() or fileEvent(). Time moves only through advance(), so the
// timeouts are exact. pendingCount() shows how many remote reads still wait; it has to fall to 0
// after a match, a timeout or a refused request, because a read left behind would block the next
// one of the same path.
class FileFetcherTest : public FileSessionTest {
  protected:
    // The outcome of a read started now: its listing, or its error once it failed.
    struct Outcome {
        // At most one of the two is set. Both empty means that the read is still waiting.
        std::optional<FileDirectory> listing;
        std::optional<std::string> error;
        bool settled() const { return listing || error; }
    };
    // Runs the read in the background and settles once, so a read that fails or completes at once
    // is already recorded on return.
    template <class T>
    std::shared_ptr<Outcome> watch(QCoro::Task<T> task) {
        auto outcome = std::make_shared<Outcome>();
        // The task and the outcome are passed as parameters and not captured: parameters live in
        // the coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        utils::spawn(
            [](QCoro::Task<T> t, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
                try {
                    if constexpr (std::is_same_v<T, FileDirectory>)
                        out->listing = co_await t;
                    else {
                        (void)co_await t;
                        // Other result types are not kept. The empty listing only marks success.
                        out->listing = FileDirectory{};
                    }
                } catch (const std::exception& e) {
                    out->error = e.what();
                }
            }(std::move(task), outcome),
            "watch");
        settle();
        return outcome;
    }
    FileFetcher& fetcher() { return files().fileFetcher; }
};

// The read is registered under the empty path, but the answer names /home/peer and so does not
// match it. The pane still takes the listing and learns its home from it, while the read itself
// runs into the timeout.
TEST_F(FileFetcherTest, TheRemoteHomeComesWithItsRealPathAndTheReadOfTheEmptyPathTimesOut) {
    auto read = watch(fetcher().fetchDirectory("", false, false));
    EXPECT_EQ(argsOf("session_read_remote_dir"), (std::vector<std::vector<std::string>>{{sid(), "", "false"}}));
    remoteListing(listingJson("/home/peer", {{.name = "h"}}));
    EXPECT_EQ(remote().homePath(), "/home/peer");
    EXPECT_EQ(names(remote()), (QStringList{"h"}));
    // 1999 ms and then 1 more pin the limit to exactly 2000 ms.
    advance(1999);
    EXPECT_FALSE(read->settled());
    advance(1);
    EXPECT_EQ(read->error, "Failed to read dir, timeout");
    EXPECT_EQ(fetcher().pendingCount(), 0u);
}

TEST_F(FileFetcherTest, ALateListingIsDroppedAndTheRemotePaneKeepsWhatItShowed) {
    // With the home already known, an incoming listing is not taken for the answer to the home
    // request.
    remote().setHomePath("/home/peer");
    utils::spawn(remote().openDirectory("/home/peer/x"), "open");
    settle();
    // This is past the 2000 ms limit, so no read waits for the path when the listing arrives.
    advance(2500);
    remoteListing(listingJson("/home/peer/x", {{.name = "late"}}));
    EXPECT_TRUE(names(remote()).isEmpty());
    EXPECT_TRUE(loggedPart("Failed to openDirectory /home/peer/x: Failed to read dir, timeout"));
}

// The read has to be registered before the request is sent. Otherwise this answer would find
// nobody waiting and the read would time out.
TEST_F(FileFetcherTest, AnAnswerPostedBeforeItsRequestsReplyIsStillMatched) {
    remote().setHomePath("/home/peer");
    // A fast peer: its answer is on its way before the request is answered.
    script.beforeReply = [this](const std::string& op) {
        if (op != "session_read_remote_dir") return;
        // The listing is JSON text inside the event's own JSON, and the flag is text too.
        QJsonObject evt{{"name", "file_dir"},
                        {"is_local", "false"},
                        {"value", QString::fromStdString(listingJson("/home/peer/x", {{.name = "fast"}}))}};
        script.postEvent(QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString());
    };
    run(remote().openDirectory("/home/peer/x"));
    EXPECT_EQ(names(remote()), (QStringList{"fast"}));
    EXPECT_EQ(fetcher().pendingCount(), 0u);
}

TEST_F(FileFetcherTest, AFailingRequestTakesItsReadOutAndFailsWithTheCoresError) {
    script.failingOps.insert("session_read_remote_dir");
    auto read = watch(fetcher().fetchDirectory("/x", false, false));
    ASSERT_TRUE(read->error);
    // Only a part of the message is looked for, so text around the core's error does not matter.
    EXPECT_NE(read->error->find("session_read_remote_dir: refused by the test"), std::string::npos) << *read->error;
    EXPECT_EQ(fetcher().pendingCount(), 0u);
    script.failingOps.clear();
    // The same path is used on purpose. A leftover of the failed read would refuse this one as a
    // duplicate; being unsettled shows that it waits as usual.
    auto again = watch(fetcher().fetchDirectory("/x", false, false));
    EXPECT_FALSE(again->settled()) << "no duplicate is left behind";
}

// A path can have only one waiting read. The refusal must leave the first read untouched, so that
// it still receives its listing.
TEST_F(FileFetcherTest, ASecondReadOfAWaitingPathFailsAtOnceAndTheFirstCompletes) {
    auto first = watch(fetcher().fetchDirectory("/x", false, false));
    auto second = watch(fetcher().fetchDirectory("/x", false, false));
    EXPECT_EQ(second->error, "Failed to registerReadTask, already have same read job");
    remote().setHomePath("/home/peer");
    remoteListing(listingJson("/x", {{.name = "a"}}));
    ASSERT_TRUE(first->listing);
    EXPECT_EQ(first->listing->entries.size(), 1);
}

TEST_F(FileFetcherTest, AnswersNobodyWaitsForChangeNothing) {
    auto read = watch(fetcher().fetchDirectoryRecursiveToRemove(7, "/d", false));
    remote().setHomePath("/home/peer");
    // The path is right but the job id is 8 and not 7. Removal reads go by the id, so this listing
    // must not complete the read.
    remoteListing(listingJson("/d", {{.name = "a"}}, 8));
    fileEvent("empty_dirs", {{"value", R"({"path":"/nobody","empty_dirs":[]})"}, {"is_local", "false"}});
    EXPECT_FALSE(read->settled());
    EXPECT_EQ(fetcher().pendingCount(), 1u);
    remoteListing(listingJson("/d", {{.name = "a"}}, 7));
    ASSERT_TRUE(read->listing);
    EXPECT_EQ(read->listing->id, 7);
}

// Both reads are for /d and wait side by side, since the two kinds are kept apart.
TEST_F(FileFetcherTest, EveryKindOfRemoteReadTimesOutWithItsOwnText) {
    auto empty = watch(fetcher().readEmptyDirs("/d", false, true));
    auto removal = watch(fetcher().fetchDirectoryRecursiveToRemove(3, "/d", true));
    EXPECT_EQ(argsOf("session_read_dir_to_remove_recursive"),
              (std::vector<std::vector<std::string>>{{sid(), "3", "/d", "false", "true"}}));
    advance(2000);
    EXPECT_EQ(empty->error, "Failed to read empty dirs, timeout");
    EXPECT_EQ(removal->error, "Failed to read dir, timeout");
    // After the timeout the path is free again, so the first of these waits and only the second is
    // a duplicate.
    auto again = watch(fetcher().readEmptyDirs("/d", false, true));
    auto twice = watch(fetcher().readEmptyDirs("/d", false, true));
    EXPECT_EQ(twice->error, "Failed to registerReadEmptyDirsTask, already have same read job");
    fileEvent("empty_dirs",
              {{"value", QString::fromStdString(R"({"path":"/d","empty_dirs":[)" + listingJson("/d/e", {}) + "]}")},
               {"is_local", "false"}});
    ASSERT_TRUE(again->listing);
}

// Local reads settle without any posted answer or advance of the clock. A missing directory gives
// the core's error, and an entry without its type fails in decoding with the name of the missing
// field.
TEST_F(FileFetcherTest, ALocalListingTheCoreRefusesOrThatDoesNotDecodeFails) {
    auto missing = watch(fetcher().fetchDirectory("/none", true, false));
    ASSERT_TRUE(missing->error);
    EXPECT_NE(missing->error->find("/none: No such file or directory"), std::string::npos);
    script.localDirs["/bad"] = R"({"id":0,"path":"/bad","entries":[{"name":"a"}]})";
    auto bad = watch(fetcher().fetchDirectory("/bad", true, false));
    ASSERT_TRUE(bad->error);
    EXPECT_NE(bad->error->find("entry_type"), std::string::npos) << *bad->error;
}

}  // namespace
}  // namespace quillmar::model
