/*
 * Checks the files that several processes share: replacement of a whole file, its change stamp, a
 * JSON object with a cache, and a counter for job numbers. Separate objects on one path stand in
 * for separate processes, and the last test forks a real one. Updates have to start from what is
 * on disk, not from a cached copy, or one writer would undo another.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "host/core/state/stores/job_counter.h"
#include "host/core/state/stores/locked_file.h"
#include "host/core/state/stores/shared_json_file.h"
#include "tests/host/core/state/temp_dir.h"

namespace quillmar::core::state {
namespace {

using testing::modeOf;
using testing::TempDir;

TEST(ReplaceFile, WritesPrivateFileInPrivateDirectory) {
    TempDir dir;
    // Neither "a" nor "b" exists yet, so replaceFile has to create both levels, and both modes are
    // checked below.
    auto path = dir.path() / "a" / "b" / "file";
    ::umask(0);  // even a permissive umask must not widen the modes
    ASSERT_TRUE(replaceFile(path, "first").ok());
    ASSERT_TRUE(replaceFile(path, "second").ok());
    auto content = readWholeFile(path);
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(*content.value(), "second");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);
    EXPECT_EQ(modeOf(dir.path() / "a" / "b"), 0700u);
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(ReadWholeFile, MissingFileIsNoContentNotAnError) {
    TempDir dir;
    auto content = readWholeFile(dir.path() / "none");
    // Two layers are told apart: the read succeeded, and its optional content is empty. A caller
    // can therefore treat a first start differently from a failed read.
    ASSERT_TRUE(content.ok());
    EXPECT_FALSE(content.value().has_value());
}

TEST(FileStamp, ChangesWithEveryReplacement) {
    TempDir dir;
    auto path = dir.path() / "f";
    EXPECT_FALSE(stampOf(path).exists);
    ASSERT_TRUE(replaceFile(path, "x").ok());
    auto first = stampOf(path);
    ASSERT_TRUE(replaceFile(path, "x").ok());  // same size, same second: the inode still differs
    EXPECT_TRUE(first.exists);
    EXPECT_NE(first, stampOf(path));
}

TEST(SharedJsonFile, ReaderSeesChangeOfAnotherWriter) {
    TempDir dir;
    SharedJsonFile first(dir.path() / "opts.json");
    SharedJsonFile second(dir.path() / "opts.json");
    EXPECT_EQ(first.read(), nlohmann::json::object());
    ASSERT_TRUE(second.update([](nlohmann::json& j) { j["k"] = "v"; }).ok());
    EXPECT_EQ(first.read()["k"], "v");
}

TEST(SharedJsonFile, UpdateReloadsSoNoWriterLosesAKey) {
    TempDir dir;
    SharedJsonFile first(dir.path() / "opts.json");
    SharedJsonFile second(dir.path() / "opts.json");
    (void)first.read();  // first caches the empty object
    ASSERT_TRUE(second.update([](nlohmann::json& j) { j["b"] = "2"; }).ok());
    // first still holds the empty object from its read. Without a reload inside update it would
    // write only "a" and lose "b".
    ASSERT_TRUE(first.update([](nlohmann::json& j) { j["a"] = "1"; }).ok());
    auto both = second.read();
    EXPECT_EQ(both["a"], "1");
    EXPECT_EQ(both["b"], "2");
    EXPECT_EQ(modeOf(first.path()), 0600u);
}

TEST(SharedJsonFile, ConcurrentWritersKeepEveryKey) {
    TempDir dir;
    // Keys are w * 100 + k, so writer 3 uses 300 to 324 and no two writers share a key. All 100
    // must survive; kKeys has to stay at or below 100 for this.
    constexpr int kWriters = 4, kKeys = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            SharedJsonFile file(dir.path() / "opts.json");  // each thread like a process of its own
            for (int k = 0; k < kKeys; ++k)
                ASSERT_TRUE(file.update([&](nlohmann::json& j) { j[std::to_string(w * 100 + k)] = "x"; }).ok());
        });
    }
    // The threads use dir by reference, and the count is final only once all of them have ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(SharedJsonFile(dir.path() / "opts.json").read().size(), size_t{kWriters * kKeys});
}

TEST(SharedJsonFile, DamagedFileReadsEmptyAndIsReplacedByNextChange) {
    TempDir dir;
    auto path = dir.path() / "opts.json";
    // The array is cut off, so it does not parse. Reading falls back to an empty object, and the
    // next update writes a valid file over it.
    ASSERT_TRUE(replaceFile(path, "[1,2").ok());
    SharedJsonFile file(path);
    EXPECT_EQ(file.read(), nlohmann::json::object());
    ASSERT_TRUE(file.update([](nlohmann::json& j) { j["k"] = "v"; }).ok());
    EXPECT_EQ(nlohmann::json::parse(*readWholeFile(path).value()), (nlohmann::json{{"k", "v"}}));
}

TEST(JobCounter, NumbersStartAtOneAndGrow) {
    TempDir dir;
    JobCounter counter(dir.path() / "job-id");
    EXPECT_EQ(counter.next().value(), 1);
    EXPECT_EQ(counter.next().value(), 2);
    // A new object carries on at 3 because the count lives in the file, not in the counter.
    EXPECT_EQ(JobCounter(dir.path() / "job-id").next().value(), 3);
}

TEST(JobCounter, DamagedCounterIsRefusedRatherThanRestarted) {
    TempDir dir;
    ASSERT_TRUE(replaceFile(dir.path() / "job-id", "12x").ok());
    // Starting again at 1 would hand out numbers already in use, so "12x" yields an error and no
    // number.
    auto next = JobCounter(dir.path() / "job-id").next();
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error().kind, vorn_common::ErrorKind::InvalidData);
}

TEST(JobCounter, TwoProcessesNeverGetTheSameNumber) {
    TempDir dir;
    auto path = dir.path() / "job-id";
    constexpr int kEach = 200;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the destructor of dir, which the parent
    // still needs, nor goes on with the test program.
    if (child == 0) {
        ::close(pipeFds[0]);
        JobCounter counter(path);
        for (int i = 0; i < kEach; ++i) {
            auto n = counter.next();
            // A failed call is sent as -1, which the parent notices because the smallest number
            // must be 1.
            int64_t value = n.ok() ? n.value() : -1;
            if (::write(pipeFds[1], &value, sizeof value) != sizeof value) ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::multiset<int64_t> seen;
    JobCounter counter(path);
    for (int i = 0; i < kEach; ++i) seen.insert(counter.next().value());
    // The parent has closed its own writing end, so read reports the end of the data once the
    // child is gone instead of blocking forever.
    int64_t value;
    while (::read(pipeFds[0], &value, sizeof value) == sizeof value) seen.insert(value);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A multiset keeps duplicates, so its size counts the calls. With 400 distinct numbers running
    // from 1 to 400 there is neither a repeat nor a gap.
    ASSERT_EQ(seen.size(), size_t{2 * kEach});
    EXPECT_EQ(std::set<int64_t>(seen.begin(), seen.end()).size(), seen.size());
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 2 * kEach);
}

}  // namespace
}  // namespace quillmar::core::state
