// File-transfer sessions against a simulated peer whose files are a sandbox directory: listings
// of both sides, paths that leave the sandbox, transfers each way, questions, failures, resume
// across sessions, and where the sandbox comes from.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/core/jobs/local_files.h"
#include "host/core/state/fixtures/core_fixture.h"
#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillmar::testing::mode_of;
using quillmar::testing::read_file;
using quillmar::testing::write_file;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "246810121";

// Within a block of 4096 bytes the values repeat every 253, and each new block adds one more to
// the sum, so blocks that are swapped, lost or sent twice change the content. Byte 1 is 31, byte 9
// is 279 % 253 = 26, and byte 4096 is (126976 + 1) % 253 = 224.
std::string pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = char((i * 31 + i / 4096) % 253);
    return out;
}

// Three places under the test's home directory matter here: `root` is the peer's whole file system
// with `peerHome` inside it, `local` is this machine's side, and `outside` belongs to neither, so
// its file must never change. The paths are built from one another in the order they are declared,
// before the constructor's body writes the first files.
class FileSessionTest : public SessionTest {
  protected:
    FileSessionTest() {
        write_file(peerHome / "docs" / "a.txt", "alpha");
        write_file(peerHome / ".hidden", "h");
        fs::create_directories(local);
        write_file(home.path() / "outside" / "victim.txt", "untouched");
    }
    // `extra` is merged over the default entry: its keys are added, and one named "root" would
    // replace the sandbox path. The result is the fixture text for make().
    std::string fixture(const std::string& extra = {}) {
        json files{{"root", root.string()}};
        if (!extra.empty()) files.merge_patch(json::parse(extra));
        return onePeer(kPeer, json{{"files", files}}.dump());
    }
    // Each call opens a new session and points `heard` at it, so events of an earlier session are
    // no longer seen through `heard`. It returns a value, which rules out ASSERT; a failure is
    // recorded and the test goes on.
    QUuid connect() {
        QUuid session = QUuid::createUuid();
        EXPECT_EQ(addFileTransfer(session, kPeer), QString());
        heard = &start(session, kPeer);
        EXPECT_EQ(heard->named("connection_ready").size(), 1u);
        return session;
    }
    QString q(const fs::path& path) { return QString::fromStdString(path.string()); }
    QString q(const std::string& text) { return QString::fromStdString(text); }
    // The "file_dir" listings heard so far, decoded.
    std::vector<json> listings() {
        // The listing travels as JSON text inside the event's "value", hence the second parse.
        settle();
        std::vector<json> out;
        for (const auto& e : heard->named("file_dir")) out.push_back(json::parse(e["value"].get<std::string>()));
        return out;
    }
    // Waits until job `id` ended; answers its last event.
    json ended(int32_t id, std::chrono::milliseconds step = std::chrono::milliseconds(0)) {
        // Stays null if the job does not end in time, so a comparison of its "name" fails instead
        // of passing by accident.
        json found;
        harness::waitUntil(
            [&] {
                // A peer with a chunk delay moves only as its clock does, so each round of waiting
                // can push the time on by `step`. Without a step the clock stands still.
                if (step.count() > 0) advance(step);
                settle();
                for (const auto& e : heard->events())
                    if ((e.value("name", "") == "job_done" || e.value("name", "") == "job_error") &&
                        e.value("id", "") == std::to_string(id))
                        found = e;
                return !found.is_null();
            },
            10000);
        return found;
    }
    std::vector<std::string> names(const json& listing) {
        std::vector<std::string> out;
        for (const auto& entry : listing["entries"]) out.push_back(entry["name"]);
        return out;
    }

    fs::path root = home.path() / "sandbox";
    fs::path peerHome = root / "home" / "user";
    fs::path local = home.path() / "local";
    Heard* heard = nullptr;
};

TEST_F(FileSessionTest, RemoteListingsEchoTheirPathAndTheEmptyPathAnswersTheHomeByItsRealPath) {
    make(fixture());
    auto session = connect();
    await(impl->sessionReadRemoteDir(session, QString(), false));
    // A detour through "..": the answer must carry this spelling and not the shortened path, so
    // that whoever asked can match it to the request.
    std::string echoed = (peerHome / "docs" / ".." / "docs").string();
    await(impl->sessionReadRemoteDir(session, q(echoed), false));
    await(impl->sessionReadRemoteDir(session, q(peerHome), true));
    auto all = listings();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["path"], peerHome.string());
    EXPECT_EQ(all[0]["id"], 0);
    // ".hidden" exists too, but is left out because the request did not ask for hidden files. The
    // third listing does ask and shows it.
    EXPECT_EQ(names(all[0]), std::vector<std::string>{"docs"});
    EXPECT_EQ(all[0]["entries"][0]["entry_type"], jobs::kDirectory);
    EXPECT_EQ(all[1]["path"], echoed);
    ASSERT_EQ(names(all[1]), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(all[1]["entries"][0]["entry_type"], jobs::kFile);
    // The five bytes of "alpha".
    EXPECT_EQ(all[1]["entries"][0]["size"], 5);
    EXPECT_EQ(names(all[2]), (std::vector<std::string>{".hidden", "docs"}));
    for (const auto& e : heard->named("file_dir")) EXPECT_EQ(e["is_local"], "false");
    // The flag chooses the side: true asks for the peer's platform, false for this machine's.
    EXPECT_EQ(await(impl->sessionGetPlatform(session, true)), QStringLiteral("Linux"));
    EXPECT_EQ(await(impl->sessionGetPlatform(session, false)), QStringLiteral("Mac OS"));
}

TEST_F(FileSessionTest, PathsOutsideTheSandboxAnswerNothingAndTouchNothing) {
    // Two links that look alike in the peer's home, one leading out of the sandbox and one staying
    // inside.
    fs::create_symlink(home.path() / "outside", peerHome / "out");
    fs::create_symlink(peerHome / "docs", peerHome / "in");
    make(fixture());
    auto session = connect();
    const std::string victim = (home.path() / "outside" / "victim.txt").string();
    // Each path leaves in a different way: a relative climb, an absolute path next to the sandbox,
    // the root's own parent, a link, and a system directory.
    for (const std::string& path : {std::string("../x"), (home.path() / "outside").string(), (root / "..").string(),
                                    (peerHome / "out").string(), std::string("/etc")})
        await(impl->sessionReadRemoteDir(session, q(path), true));
    await(impl->sessionRemoveFile(session, 7, q(victim), 0, true));
    // Reaches the same file through the link, so the path itself lies inside the sandbox and only
    // its target does not.
    await(impl->sessionRemoveFile(session, 8, q((peerHome / "out" / "victim.txt").string()), 0, true));
    await(impl->sessionRenameFile(session, 9, q((peerHome / "out" / "victim.txt").string()), QStringLiteral("moved"),
                                  true));
    // A permitted request after all the refused ones: its answer shows that the session still
    // works, and that the silence before it was not a delay.
    await(impl->sessionReadRemoteDir(session, q(peerHome), false));
    auto all = listings();
    ASSERT_EQ(all.size(), 1u) << "only the home was listed";
    // The link out of the sandbox is not listed; the one inside it is.
    EXPECT_EQ(names(all[0]), (std::vector<std::string>{"docs", "in"}));
    EXPECT_TRUE(heard->named("job_done").empty());
    EXPECT_TRUE(heard->named("job_error").empty());
    EXPECT_EQ(read_file(victim), "untouched");
    // Five listings, two removals and one renaming.
    EXPECT_EQ(control.state(kPeer)["files"]["refused"].size(), 8u);
}

TEST_F(FileSessionTest, AFileGoesEachWayWithItsBytesUnchanged) {
    make(fixture());
    auto session = connect();
    // Both sizes run past a whole number of chunks, so the end of a file is tested with a partial
    // chunk.
    auto down = pattern(5 * jobs::kChunkSize + 123);
    // Dropping the first byte shifts the content, so the two files do not start alike and one
    // cannot pass for the other.
    auto up = pattern(3 * jobs::kChunkSize + 7).substr(1);
    write_file(peerHome / "down.bin", down);
    write_file(local / "up.bin", up);
    // The flag before the last says that the source is on the peer, and the last one that it is a
    // directory. The upload below has both false.
    await(impl->sessionSendFiles(session, 1, q(peerHome / "down.bin"), q(local / "down.bin"), 0, false, true, false));
    ASSERT_EQ(ended(1)["name"], "job_done");
    await(impl->sessionSendFiles(session, 2, q(local / "up.bin"), q(peerHome / "up.bin"), 0, false, false, false));
    ASSERT_EQ(ended(2)["name"], "job_done");
    EXPECT_EQ(read_file(local / "down.bin"), down);
    EXPECT_EQ(read_file(peerHome / "up.bin"), up);
    // The bytes arrive in a temporary file beside the destination. Once the job is done neither
    // side may keep one.
    EXPECT_FALSE(fs::exists(jobs::TemporaryFile::temporaryOf(local / "down.bin")));
    EXPECT_FALSE(fs::exists(jobs::TemporaryFile::temporaryOf(peerHome / "up.bin")));
    // The peer's records name paths and counts, never the bytes.
    for (const auto& call : control.calls(kPeer))
        EXPECT_EQ(call.args.dump().find(down.substr(4096, 32)), std::string::npos) << call.op;
}

TEST_F(FileSessionTest, ADirectoryFromThePeerAnnouncesItsFilesAndArrivesUnderItsDestination) {
    write_file(peerHome / "tree" / "one.txt", "1");
    write_file(peerHome / "tree" / "deep" / "two.txt", "22");
    make(fixture());
    auto session = connect();
    await(impl->sessionSendFiles(session, 3, q(peerHome / "tree"), q(local / "tree"), 0, false, true, true));
    ASSERT_EQ(ended(3)["name"], "job_done");
    EXPECT_EQ(read_file(local / "tree" / "deep" / "two.txt"), "22");
    auto totals = heard->named("update_folder_files");
    ASSERT_EQ(totals.size(), 1u);
    // Only files count: "one.txt" and "deep/two.txt", but not the directory "deep".
    EXPECT_EQ(json::parse(totals[0]["info"].get<std::string>())["num_entries"], 2);
    auto all = listings();
    ASSERT_EQ(all.size(), 1u);
    // This listing carries the number of its job, while one asked for by sessionReadRemoteDir
    // carries 0.
    EXPECT_EQ(all[0]["id"], 3);
}

TEST_F(FileSessionTest, AHostilePeersInnerPathsFailTheJobAndNothingIsWrittenOutsideTheDestination) {
    write_file(peerHome / "gift" / "fine.txt", "fine");
    // The peer adds a false name to its listings and, in a directory transfer, a file whose inner
    // path climbs two levels up.
    make(fixture(R"({"hostile": {"names": ["../outside"], "inner_paths": ["../../x"], "bytes": "owned"}})"));
    auto session = connect();
    await(impl->sessionReadRemoteDir(session, q(peerHome), false));
    // The false name is listed as the peer sent it, after the real entries. What counts is that no
    // transfer follows such a path.
    EXPECT_EQ(names(listings()[0]), (std::vector<std::string>{"docs", "gift", "../outside"}));
    await(impl->sessionSendFiles(session, 4, q(peerHome / "gift"), q(local / "gift"), 0, false, true, true));
    auto failed = ended(4);
    EXPECT_EQ(failed["name"], "job_error");
    EXPECT_NE(failed["err"].get<std::string>().find("../../x"), std::string::npos);
    // Not even the harmless "fine.txt" was written: the bad path fails the job before the
    // destination directory is made.
    EXPECT_FALSE(fs::exists(local / "gift"));
    // From local/gift, "../../x" leads to this place. The next check covers a climb of one level
    // only.
    EXPECT_FALSE(fs::exists(home.path() / "x"));
    EXPECT_FALSE(fs::exists(local / "x"));
}

TEST_F(FileSessionTest, AnExistingFileWaitsForItsAnswer) {
    write_file(peerHome / "c.txt", "new");
    write_file(local / "c.txt", "old");
    make(fixture());
    auto session = connect();
    await(impl->sessionSendFiles(session, 5, q(peerHome / "c.txt"), q(local / "c.txt"), 0, false, true, false));
    // Time enough for the transfer to run to its end if it did not wait; the old content and the
    // missing "job_done" below show that it did.
    advance(std::chrono::milliseconds(500));
    auto asked = heard->named("override_file_confirm");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["id"], "5");
    // Names the file that would be overwritten, on this side, and not the source on the peer.
    EXPECT_EQ(asked[0]["read_path"], (local / "c.txt").string());
    EXPECT_EQ(asked[0]["is_identical"], "false");
    EXPECT_EQ(read_file(local / "c.txt"), "old");
    EXPECT_TRUE(heard->named("job_done").empty());
    // Answers for job 5 and its file number 0. The first flag permits the overwriting.
    await(impl->sessionSetConfirmOverrideFile(session, 5, 0, true, false, false));
    ASSERT_EQ(ended(5)["name"], "job_done");
    EXPECT_EQ(read_file(local / "c.txt"), "new");
}

TEST_F(FileSessionTest, ADestinationThatCannotBeWrittenFailsWithTheReasonAndKeepsTheOldFile) {
    write_file(peerHome / "tree" / "f.txt", "f");
    // A plain file sits where the directory has to go, so the system refuses to create anything
    // below it.
    write_file(local / "tree", "in the way");
    make(fixture());
    auto session = connect();
    await(impl->sessionSendFiles(session, 6, q(peerHome / "tree"), q(local / "tree"), 0, false, true, true));
    auto failed = ended(6);
    ASSERT_EQ(failed["name"], "job_error");
    EXPECT_NE(failed["err"].get<std::string>().find("Not a directory"), std::string::npos) << failed.dump();
    EXPECT_EQ(read_file(local / "tree"), "in the way");
}

// One step of a removal, a new directory or a renaming, run in directory `in`.
struct FileStepCase {
    const char* label;
    // Sets up what the step needs in `in`. It runs just before the call, on whichever side is
    // being tested.
    std::function<void(const fs::path& in)> before;
    std::function<quillmar::bridge::Future<void>(quillmar::bridge::QuillmarImpl&, const QUuid&, int32_t job,
                                                 const fs::path& in, bool isRemote)>
        call;
    // The event the job ends with, and its file number.
    const char* ending;
    // Text, because the events carry their numbers as strings.
    const char* fileNum;
    std::function<void(const fs::path& in)> after;
};

// The rows share one directory per side and run in this order, so each uses names of its own and
// cleans up or leaves only what no later row trips over.
const FileStepCase kFileSteps[] = {
    {"a removed file", [](const fs::path& in) { write_file(in / "gone.txt", "g"); },
     [](auto& impl, const QUuid& s, int32_t job, const fs::path& in, bool remote) {
         // The 3 has no meaning for the removal itself; it must come back in the closing event.
         // The next row does the same with 2, in a failure.
         return impl.sessionRemoveFile(s, job, QString::fromStdString((in / "gone.txt").string()), 3, remote);
     },
     "job_done", "3", [](const fs::path& in) { EXPECT_FALSE(fs::exists(in / "gone.txt")); }},
    {"a file that is not there", [](const fs::path&) {},
     [](auto& impl, const QUuid& s, int32_t job, const fs::path& in, bool remote) {
         return impl.sessionRemoveFile(s, job, QString::fromStdString((in / "missing.txt").string()), 2, remote);
     },
     "job_error", "2", [](const fs::path& in) { EXPECT_TRUE(fs::exists(in / "docs" / "a.txt")); }},
    {"empty directories removed, the tree's root last",
     [](const fs::path& in) { fs::create_directories(in / "empty" / "inner"); },
     [](auto& impl, const QUuid& s, int32_t job, const fs::path& in, bool remote) {
         // "empty" holds "inner", so it can be removed only after "inner" has gone.
         return impl.sessionRemoveAllEmptyDirs(s, job, QString::fromStdString((in / "empty").string()), remote);
     },
     "job_done", "0", [](const fs::path& in) { EXPECT_FALSE(fs::exists(in / "empty")); }},
    {"a new directory", [](const fs::path&) {},
     [](auto& impl, const QUuid& s, int32_t job, const fs::path& in, bool remote) {
         // This call takes no file number, and its event reports 0.
         return impl.sessionCreateDir(s, job, QString::fromStdString((in / "made").string()), remote);
     },
     "job_done", "0", [](const fs::path& in) { EXPECT_TRUE(fs::is_directory(in / "made")); }},
    {"a renamed file", [](const fs::path& in) { write_file(in / "old.txt", "kept"); },
     [](auto& impl, const QUuid& s, int32_t job, const fs::path& in, bool remote) {
         // The new name is a bare name, so the file stays in the directory it was in.
         return impl.sessionRenameFile(s, job, QString::fromStdString((in / "old.txt").string()),
                                       QStringLiteral("new.txt"), remote);
     },
     "job_done", "0",
     [](const fs::path& in) {
         EXPECT_FALSE(fs::exists(in / "old.txt"));
         EXPECT_EQ(read_file(in / "new.txt"), "kept");
     }},
};

TEST_F(FileSessionTest, RemovalsNewDirectoriesAndRenamingsWorkOnEitherSideAndEndTheirJob) {
    // The constructor makes this file only on the peer, and the row with the missing file expects
    // it on both sides.
    write_file(local / "docs" / "a.txt", "alpha");
    make(fixture());
    auto session = connect();
    // Counts up before each step, so the ten steps are jobs 41 to 50. ended() searches all events
    // by number, and a reused one would find the ending of an earlier step.
    int32_t job = 40;
    for (const bool isRemote : {true, false}) {
        const fs::path in = isRemote ? peerHome : local;
        for (const FileStepCase& step : kFileSteps) {
            SCOPED_TRACE(std::string(step.label) + (isRemote ? " on the peer" : " here"));
            step.before(in);
            ++job;
            await(step.call(*impl, session, job, in, isRemote));
            const json ending = ended(job);
            EXPECT_EQ(ending.value("name", ""), step.ending) << ending.dump();
            EXPECT_EQ(ending.value("file_num", ""), step.fileNum) << ending.dump();
            // A failure says why; a success has no reason.
            EXPECT_EQ(ending.value("err", "").empty(), std::string(step.ending) == "job_done") << ending.dump();
            step.after(in);
        }
        // The peer's steps stayed in its sandbox: nothing of them reached this machine's side.
        if (isRemote) {
            // This works only because the peer's side goes first: the local round creates these
            // same names.
            EXPECT_FALSE(fs::exists(local / "made") || fs::exists(local / "new.txt"));
        }
    }
}

TEST_F(FileSessionTest, AJobStoppedByADropReturnsAtTheNextSessionAndAppendsToWhatArrived) {
    // At 10 ms a chunk the 24 chunks take far longer than the 60 ms allowed below, so the pause
    // falls in the middle of the file.
    auto content = pattern(24 * jobs::kChunkSize);
    write_file(peerHome / "long.bin", content);
    make(fixture(R"({"chunk_delay_ms": 10})"));
    auto first = connect();
    await(impl->sessionSendFiles(first, 11, q(peerHome / "long.bin"), q(local / "long.bin"), 0, false, true, false));
    advance(std::chrono::milliseconds(60));
    // Holds the transfer still, so that the count read from the peer's state does not move on
    // before the connection is dropped.
    control.command({{"cmd", "pause_transfers"}, {"peer", kPeer}, {"paused", true}});
    advance(std::chrono::milliseconds(60));
    auto jobs = control.state(kPeer)["files"]["jobs"];
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["paused"], true);
    EXPECT_EQ(jobs[0]["id"], 11);
    uint64_t moved = jobs[0]["bytes"];
    // Both bounds matter: with nothing moved, or with everything moved, there would be nothing to
    // resume.
    ASSERT_GT(moved, 0u);
    ASSERT_LT(moved, content.size());
    control.drop(kPeer);
    settle();
    await(impl->sessionClose(first));
    // The pause belongs to the peer and not to the session, so it has to be lifted before the
    // second session can transfer.
    control.command({{"cmd", "pause_transfers"}, {"peer", kPeer}, {"paused", false}});
    // The partial file outlives both the drop and the closed session; the resumed job appends to
    // it.
    auto kept = jobs::TemporaryFile::temporaryOf(local / "long.bin");
    ASSERT_TRUE(fs::exists(kept));
    const uint64_t had = fs::file_size(kept);
    EXPECT_GT(had, 0u);
    // A dropped connection is not a failure of the job, since the job can still go on later.
    EXPECT_TRUE(heard->named("job_error").empty());

    // From here on `heard` is the second session's stream, so the events counted below are all new
    // ones.
    auto second = connect();
    auto loaded = heard->named("load_last_job");
    ASSERT_EQ(loaded.size(), 1u);
    auto value = json::parse(loaded[0]["value"].get<std::string>());
    // The saved job tells its paths and flags but no job number, so the new session gives it one
    // of its own, 21 instead of 11.
    EXPECT_EQ(value, json::parse(R"({"remote": ")" + (peerHome / "long.bin").string() + R"(", "to": ")" +
                                 (local / "long.bin").string() +
                                 R"(", "show_hidden": false, "file_num": 0, "is_remote": true})"));
    await(impl->sessionAddJob(second, 21, q(value["remote"].get<std::string>()), q(value["to"].get<std::string>()), 0,
                              false, true));
    // Several chunks would have arrived in this time if the job had started by itself.
    advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(heard->named("job_progress").empty()) << "listed paused until resumed";
    await(impl->sessionResumeJob(second, 21, true));
    ASSERT_EQ(ended(21, std::chrono::milliseconds(20))["name"], "job_done");
    EXPECT_EQ(read_file(local / "long.bin"), content);
    auto progress = heard->named("job_progress");
    ASSERT_FALSE(progress.empty());
    // The first progress event already includes the bytes kept from the first session; starting
    // over would report fewer.
    EXPECT_GE(std::stoull(progress[0]["finished_size"].get<std::string>()), had);
    // The content alone cannot prove a resume, since a full second transfer would produce the same
    // file. The peer's record of the offset it was asked for can.
    bool appended = false;
    for (const auto& call : control.calls(kPeer))
        if (call.op == "session_read_chunks" && call.args["job"] == 21) appended = call.args["offset"] > 0;
    EXPECT_TRUE(appended) << "the second session read on from where the first one stopped";
}

TEST_F(FileSessionTest, AnUnlistableLocalDirectoryAnswersTheSystemsReason) {
    make(fixture());
    auto session = connect();
    // A local listing comes back as the call's own result and not as a "file_dir" event, so a
    // failure arrives as its error.
    auto error = errorOf(impl->sessionReadLocalDirSync(session, q(local / "missing"), false));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    auto listing =
        json::parse(await(impl->sessionReadLocalDirSync(session, q(home.path() / "outside"), false)).toStdString());
    EXPECT_EQ(names(listing), std::vector<std::string>{"victim.txt"});
}

TEST_F(FileSessionTest, AWindowsPeerListsItsDrivesAtTheTop) {
    // Directories directly under the root play the drives: "C" is listed as "C:".
    fs::create_directories(root / "C" / "Users" / "user");
    fs::create_directories(root / "D");
    make(onePeer(kPeer, json{{"platform", "Windows"}, {"files", {{"root", root.string()}}}}.dump()));
    auto session = connect();
    await(impl->sessionReadRemoteDir(session, QStringLiteral("/"), false));
    await(impl->sessionReadRemoteDir(session, QString(), false));
    auto all = listings();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(names(all[0]), (std::vector<std::string>{"C:", "D:"}));
    EXPECT_EQ(all[0]["entries"][0]["entry_type"], jobs::kDrive);
    // The empty path answers the home in the peer's own spelling, although on disk it is
    // root/C/Users/user.
    EXPECT_EQ(all[1]["path"], "C:\\Users\\user");
}

TEST_F(FileSessionTest, ARelativeRootIsReadAgainstTheFixtureFilesDirectory) {
    // "sandbox" is relative here and must be resolved against the directory of core.json, not the
    // one the test runs in.
    fs::path dir = home.path() / "fixtures";
    write_file(dir / "core.json", onePeer(kPeer, R"({"files": {"root": "sandbox"}})"));
    ::setenv(state::kFixtureVariable, (dir / "core.json").c_str(), 1);
    // The variable is set for this one call and removed right after it, so later tests in the same
    // process do not pick up the fixture.
    auto fixture = state::fixtureFromEnvironment();
    ::unsetenv(state::kFixtureVariable);
    ASSERT_TRUE(fixture.peers);
    EXPECT_EQ(fixture.peers->peers.at(kPeer).files->root, (dir / "sandbox").string());
}

TEST_F(FileSessionTest, WithoutARootThePeerGetsASeededPrivateSandboxThatGoesWithTheCore) {
    // An entry for files without a root: the peer does have files, but no directory was chosen for
    // them.
    make(onePeer(kPeer, R"({"files": {}})"));
    auto session = connect();
    await(impl->sessionReadRemoteDir(session, QString(), false));
    auto all = listings();
    ASSERT_EQ(all.size(), 1u);
    fs::path seededHome = all[0]["path"].get<std::string>();
    EXPECT_FALSE(all[0]["entries"].empty());
    // The home is <sandbox>/home/user, so the sandbox is two levels up.
    fs::path sandbox = seededHome.parent_path().parent_path();
    EXPECT_EQ(sandbox.parent_path(), home.path() / "Library" / "Caches" / store.app_name().get());
    // Only the owner may enter.
    EXPECT_EQ(mode_of(sandbox), 0700);
    EXPECT_TRUE(fs::exists(seededHome / "readme.txt"));
    // Building another core ends the first one, and its sandbox must go with it.
    make("{}");
    EXPECT_FALSE(fs::exists(sandbox));
}

}  // namespace
}  // namespace quillmar::core::testing
