// A file-transfer client's work on this machine's files: what it sends, removes, creates and
// renames happens in the fixture's "cm_files_root" and nowhere else, and the connection
// manager's transfer log tells what happened.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/jobs/local_files.h"
#include "host/core/peer/sim_client.h"
#include "tests/host/core/session/cm_test_support.h"

namespace quillmar::core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillmar::testing::read_file;
using quillmar::testing::write_file;
namespace harness = quillmar::testing;

// Gives each test one file-transfer client, "333", already admitted as connection 1. A test sends
// work with file(), waits with answered(), and then compares three things: what the client heard,
// what the log says and what lies on disk.
class CmFilesTest : public CmTest {
  protected:
    CmFilesTest() {
        // The offered directory and the file beside it are made before the core starts, so the
        // client finds both from its first action on. The victim lies outside the root but under
        // the same home, where "../outside" leads.
        fs::create_directories(root);
        write_file(home.path() / "outside" / "victim.txt", "untouched");
        // The client comes in already authorized, so no test here has to approve it before it can
        // work on files.
        json fixture{{"peer_time", "manual"},
                     {"cm_files_root", root.string()},
                     {"clients", {{"333", {{"steps", {{{"dial_in", {{"kind", "file"}, {"authorized", true}}}}}}}}}}};
        makeCm(fixture.dump());
        cmInit();
        EXPECT_TRUE(clients()[0]["is_file_transfer"]);
    }
    // The returned text covers only whether the action could be handed to the client. Whether the
    // file work succeeded is told by answers(), so a refused path still gives an empty string
    // here.
    std::string file(const json& action) { return act("333", {{"file", action}}); }
    // The records of the transfer log under `key` ("transfer", "remove", ...), decoded.
    std::vector<json> log(const std::string& key) {
        std::vector<json> records;
        // The stream's event holds each record as JSON text in a field named after the kind of
        // work, so it is parsed a second time. Events of the other kinds lack the key and are
        // passed over.
        for (const auto& event : events("cm_file_transfer_log"))
            if (event.contains(key)) records.push_back(json::parse(event[key].get<std::string>()));
        return records;
    }
    // What the client heard of its file actions: {"id", "error"} each.
    std::vector<json> answers() {
        std::vector<json> out;
        // The state needs a name of its own: looping over client("333")["heard"] directly would
        // refer into a temporary that is destroyed before the loop runs.
        const json state = client("333");
        for (const auto& heard : state["heard"])
            if (heard["event"] == "file") out.push_back({{"id", heard["id"]}, {"error", heard["error"]}});
        return out;
    }
    // Waits until the client heard `n` answers to its file actions.
    bool answered(size_t n) {
        // act returns before the file work has to be done, so results are polled for. Reading the
        // disk or the log without this wait would be a race.
        return harness::waitUntil([&] { return answers().size() >= n; });
    }
    // Builds the bytes that a sent file of this size must contain. Each depends on its position,
    // so lost or misplaced pieces can be noticed, not just a wrong length.
    static std::string sent(uint64_t size) {
        std::string bytes(size, '\0');
        for (uint64_t i = 0; i < size; ++i) bytes[i] = peer::SimClient::sentByte(i);
        return bytes;
    }
    // Every entry below `dir`, as paths relative to it.
    static std::vector<std::string> tree(const fs::path& dir) {
        std::vector<std::string> out;
        // Symbolic links to directories are listed but not entered, so a link inside the root
        // appears as one entry without what it points to.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            out.push_back(entry.path().lexically_relative(dir));
        // Directories are read in no fixed order, so the paths are sorted before they can be
        // compared with a list.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Initialized after the base class that holds `home` and before the constructor's body, which
    // already uses it.
    fs::path root = home.path() / "offered";
};

TEST_F(CmFilesTest, ASentFileLandsWholeAndItsTransferIsLogged) {
    // This makes 3145745 bytes. The odd 17 keep the size from being a whole number of KiB, so a
    // last piece of uneven length has to arrive as well.
    constexpr uint64_t kSize = 3 * 1024 * 1024 + 17;  // more than the stream's window
    // The directory "in" does not exist yet; sending the file has to create it.
    ASSERT_EQ(file({{"op", "send"}, {"path", "in/a.bin"}, {"size", kSize}}), "");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(answers(), std::vector<json>{json({{"id", 1}, {"error", ""}})});
    EXPECT_EQ(read_file(root / "in" / "a.bin"), sent(kSize));
    EXPECT_EQ(tree(root), (std::vector<std::string>{"in", "in/a.bin"})) << "no temporary is left";
    auto transfers = log("transfer");
    ASSERT_GE(transfers.size(), 2u);
    // The first record is written before any byte has landed: the total is known and both counters
    // are 0. The action gave no id, so the client's first one, 1, is used.
    EXPECT_EQ(transfers.front(), json::parse(R"({"connId": 1, "id": 1, "path": ")" + (root / "in" / "a.bin").string() +
                                             R"(", "isRemote": false, "totalSize": )" + std::to_string(kSize) +
                                             R"(, "finishedSize": 0, "transferred": 0, "done": false, "cancel": false,
                                              "error": ""})"));
    EXPECT_EQ(transfers.back()["finishedSize"], kSize);
    EXPECT_EQ(transfers.back()["transferred"], kSize);
    EXPECT_TRUE(transfers.back()["done"]);
    // Equal neighbours are allowed, since two records may report the same count; a step back is
    // not.
    for (size_t i = 1; i < transfers.size(); ++i)
        EXPECT_GE(transfers[i]["finishedSize"], transfers[i - 1]["finishedSize"]) << "progress only grows";
}

TEST_F(CmFilesTest, DirectoriesAreMadeRenamedAndRemovedFileByFile) {
    write_file(root / "old" / "x.txt", "x");
    write_file(root / "old" / "sub" / "y.txt", "y");
    // The three actions run in the order given: the rename needs the directory made before it. It
    // carries no id and gets 5, the one after the preceding 4.
    ASSERT_EQ(file(json::array({{{"op", "create_dir"}, {"path", "made/deep"}, {"id", 4}},
                                {{"op", "rename"}, {"path", "made"}, {"new_name", "kept"}},
                                {{"op", "remove"}, {"path", "old"}, {"id", 6}}})),
              "");
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(answers(),
              (std::vector<json>{{{"id", 4}, {"error", ""}}, {{"id", 5}, {"error", ""}}, {{"id", 6}, {"error", ""}}}));
    EXPECT_EQ(tree(root), (std::vector<std::string>{"kept", "kept/deep"}));
    // The log keeps the path as it was at the time, so it still says "made/deep" although the
    // directory is called "kept" by now.
    const json made{{"connId", 1}, {"id", 4}, {"path", (root / "made" / "deep").string()}, {"dir", true}};
    EXPECT_EQ(log("create_dir"), std::vector<json>{made});
    const json renamed{{"connId", 1}, {"path", (root / "made").string()}, {"newName", "kept"}};
    EXPECT_EQ(log("rename"), std::vector<json>{renamed});
    auto removed = log("remove");
    // Two files and the directory itself make three records. The emptied "sub" disappears without
    // one of its own.
    ASSERT_EQ(removed.size(), 3u);
    std::vector<std::string> files{removed[0]["path"], removed[1]["path"]};
    // Which of the two files goes first is left open, so they are sorted. The directory must come
    // last, as it can be removed only once it is empty.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{(root / "old" / "sub" / "y.txt").string(), (root / "old" / "x.txt").string()}));
    EXPECT_FALSE(removed[0]["dir"]);
    EXPECT_EQ(removed[2], json({{"connId", 1}, {"id", 6}, {"path", (root / "old").string()}, {"dir", true}}));
}

struct EscapeCase {
    const char* label;
    json action;
};

class CmFilesEscape : public CmFilesTest, public ::testing::WithParamInterface<EscapeCase> {};

// Each case names a path that leads out of the root or is the root itself. The client must get an
// error, and neither side of the border may change.
TEST_P(CmFilesEscape, IsRefusedAndTouchesNothing) {
    // The link lies inside the root but leads out of it, so a check of the path's text alone would
    // let "link/x" through.
    fs::create_symlink(home.path() / "outside", root / "link");
    write_file(root / "inside.txt", "in");
    ASSERT_EQ(file(GetParam().action), "");
    ASSERT_TRUE(answered(1));
    auto answer = answers().at(0);
    EXPECT_NE(answer["error"], "") << GetParam().label;
    // These are the names the cases would leave in home: "../x" would give x, or .x.part while
    // unfinished, and renaming "../outside" would give y.
    for (const char* name : {"x", ".x.part", "y"}) EXPECT_FALSE(fs::exists(home.path() / name)) << name;
    // "link/x" and "link/new" would appear here, and the remove cases would take the victim away.
    EXPECT_EQ(tree(home.path() / "outside"), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(read_file(home.path() / "outside" / "victim.txt"), "untouched");
    EXPECT_EQ(tree(root), (std::vector<std::string>{"inside.txt", "link"}));
    EXPECT_TRUE(events("cm_file_transfer_log").empty()) << "nothing happened, nothing is logged";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CmFilesEscape, ::testing::Values(
    EscapeCase{"SendUp", {{"op", "send"}, {"path", "../x"}, {"size", 10}}},
    EscapeCase{"SendThroughALink", {{"op", "send"}, {"path", "link/x"}, {"size", 10}}},
    EscapeCase{"CreateUp", {{"op", "create_dir"}, {"path", "../x"}}},
    EscapeCase{"CreateThroughALink", {{"op", "create_dir"}, {"path", "link/new"}}},
    EscapeCase{"RemoveUp", {{"op", "remove"}, {"path", "../outside/victim.txt"}}},
    EscapeCase{"RemoveThroughALink", {{"op", "remove"}, {"path", "link/victim.txt"}}},
    EscapeCase{"RemoveTheRoot", {{"op", "remove"}, {"path", "/"}}},
    EscapeCase{"RenameUp", {{"op", "rename"}, {"path", "../outside"}, {"new_name", "y"}}},
    EscapeCase{"RenameOutOfTheDirectory", {{"op", "rename"}, {"path", "inside.txt"}, {"new_name", "../x"}}},
    EscapeCase{"RenameTheRoot", {{"op", "rename"}, {"path", ""}, {"new_name", "y"}}}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(CmFilesTest, AnExistingFileIsKeptWhenTheClientSaysSoAndTheJobIsSkipped) {
    write_file(root / "a.txt", "mine");
    ASSERT_EQ(file({{"op", "send"}, {"path", "a.txt"}, {"size", 10}, {"overwrite", false}}), "");
    ASSERT_TRUE(answered(1));
    // A skipped job is reported through the error field, to the client and in the log alike,
    // although nothing failed.
    EXPECT_EQ(answers().at(0)["error"], "skipped");
    EXPECT_EQ(read_file(root / "a.txt"), "mine");
    ASSERT_FALSE(log("transfer").empty());
    EXPECT_EQ(log("transfer").back()["error"], "skipped");
    // Without "overwrite" the same send replaces the file: the 4 bytes of "mine" give way to the
    // 10 sent ones.
    ASSERT_EQ(file({{"op", "send"}, {"path", "a.txt"}, {"size", 10}}), "");
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(read_file(root / "a.txt"), sent(10));
}

TEST_F(CmFilesTest, AClientThatLeavesMidTransferLeavesNoFileAndTheLogSaysCancelled) {
    // It stalls half-way, so that it leaves with the file unfinished whatever the pace here.
    ASSERT_EQ(act("333", {{"file",
                           {{"op", "send"}, {"path", "big.bin"}, {"size", 8 * 1024 * 1024}, {"sent", 4 * 1024 * 1024}}},
                          {"hang_up", {{"close", false}}}}),
              "");
    // The client has hung up and its answers cannot be waited for, so the log tells when the
    // cancelling is done. It may still be empty at first, and back() must not be called then.
    ASSERT_TRUE(harness::waitUntil([&] {
        auto transfers = log("transfer");
        return !transfers.empty() && transfers.back()["cancel"] == true;
    }));
    EXPECT_FALSE(log("transfer").back()["done"]);
    EXPECT_EQ(tree(root), std::vector<std::string>{}) << "neither the file nor its temporary";
}

TEST_F(CmFilesTest, AClientOfAnotherKindReachesNoFiles) {
    // Closing drops the first connection, so the client can come back as another kind. The dial-in
    // below names no kind and is therefore not a file transfer.
    ASSERT_EQ(act("333", {{"hang_up", {{"close", true}}}}), "");
    ASSERT_EQ(act("333", {{"dial_in", {{"authorized", true}}}}), "");
    ASSERT_EQ(file({{"op", "create_dir"}, {"path", "d"}}), "");
    ASSERT_TRUE(answered(1));
    // Being authorized is not enough: the same action that a file-transfer client may do is
    // refused on this connection.
    EXPECT_NE(answers().at(0)["error"], "");
    EXPECT_EQ(tree(root), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmar::core::testing
