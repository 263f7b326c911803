// The job runner between two directories of this machine: whole files through a temporary,
// directories, conflicts and their answers, cancel, failures, resume and inner paths that
// would leave the destination.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/jobs/job_runner.h"
#include "host/core/peer/task_loop.h"
#include "tests/host/core/state/temp_dir.h"
#include "tests/support/temp_home.h"

namespace quillmar::core::jobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillmar::testing::read_file;
using quillmar::testing::write_file;

// Fills the buffer with a pattern that repeats every 251 bytes, so a chunk lost or put in the
// wrong place changes the content. With seed 'a' (97) the first bytes are 97, 104, 111; at i = 36,
// 252 % 251 = 1 gives 98. Another seed gives other bytes at every position.
std::string bytes(size_t size, char seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = char(seed + i * 7 % 251);
    return out;
}

// A source that answers its reads only when the test lets it, counting where it was opened.
class HeldSource : public JobSource {
  public:
    explicit HeldSource(std::unique_ptr<JobSource> inner) : m_inner(std::move(inner)) {}
    void list(Then<JobListing> then) override { m_inner->list(std::move(then)); }
    void inspect(const JobFile& file, std::optional<uint64_t> prefix, Then<FileState> then) override {
        m_inner->inspect(file, prefix, std::move(then));
    }
    // Notes the offset before anything else, so an open that fails is counted too. The offset
    // tells whether the runner continued a file or began it again.
    void open(const JobFile& file, uint64_t offset, Then<std::unique_ptr<ChunkReader>> then) override {
        offsets->push_back(offset);
        if (!hold) return m_inner->open(file, offset, std::move(then));
        // The reader never answers: the job stays in the middle of its file.
        struct Silent : ChunkReader {
            void read(Then<std::string>) override {}
        };
        // The inner source is still opened, so its errors reach the runner as usual; only a reader
        // that opened well is swapped for the silent one.
        m_inner->open(file, offset, [then](vorn_common::Result<std::unique_ptr<ChunkReader>> opened) {
            if (!opened.ok()) return then(opened.error());
            then(std::unique_ptr<ChunkReader>(std::make_unique<Silent>()));
        });
    }
    // Has to be set before the source is moved into the job, since the test cannot reach it
    // afterwards.
    bool hold = false;
    // Shared, so that a test can keep a copy and read the offsets after the runner has taken the
    // source.
    std::shared_ptr<std::vector<uint64_t>> offsets = std::make_shared<std::vector<uint64_t>>();

  private:
    std::unique_ptr<JobSource> m_inner;
};

// A directory source whose listing names `relative` (as a hostile peer would).
class NamingSource : public JobSource {
  public:
    explicit NamingSource(std::string relative) : m_relative(std::move(relative)) {}
    // The harmless file comes first on purpose: a runner that checked each name only on reaching
    // it would already have written ok.txt. Both sizes match the two bytes the reader below
    // delivers.
    void list(Then<JobListing> then) override { then(JobListing{true, {{"ok.txt", 2}, {m_relative, 2}}}); }
    void inspect(const JobFile&, std::optional<uint64_t>, Then<FileState> then) override { then(FileState{}); }
    void open(const JobFile&, uint64_t, Then<std::unique_ptr<ChunkReader>> then) override {
        struct Two : ChunkReader {
            bool sent = false;
            // std::exchange returns the old flag while setting it, so the first read gives "xx"
            // and later ones an empty string.
            void read(Then<std::string> then) override { then(std::string(std::exchange(sent, true) ? "" : "xx")); }
        };
        then(std::unique_ptr<ChunkReader>(std::make_unique<Two>()));
    }

  private:
    std::string m_relative;
};

// A destination whose writer, as it commits, has `atCommit` run first: a cancel queued on the
// transfer thread just as the file is renamed into place.
class CommitWatchedDestination : public JobDestination {
  public:
    CommitWatchedDestination(std::unique_ptr<JobDestination> inner, std::function<void()> atCommit)
        : m_inner(std::move(inner)), m_atCommit(std::move(atCommit)) {}
    std::string pathOf(const std::string& relative) const override { return m_inner->pathOf(relative); }
    void probe(const std::string& relative, Then<TargetState> then) override {
        m_inner->probe(relative, std::move(then));
    }
    void inspect(const std::string& relative, bool temporary, uint64_t prefix, Then<FileState> then) override {
        m_inner->inspect(relative, temporary, prefix, std::move(then));
    }
    void open(const std::string& relative, uint64_t keep, uint64_t size,
              Then<std::unique_ptr<ChunkWriter>> then) override {
        // The callback takes copies of `then` and of the hook and does not capture the
        // destination, so it does not depend on this object when it is answered.
        m_inner->open(
            relative, keep, size,
            [then, atCommit = m_atCommit](vorn_common::Result<std::unique_ptr<ChunkWriter>> opened) {
                if (!opened.ok()) return then(opened.error());
                then(std::unique_ptr<ChunkWriter>(std::make_unique<Writer>(std::move(opened.value()), atCommit)));
            });
    }

  private:
    struct Writer : ChunkWriter {
        Writer(std::unique_ptr<ChunkWriter> inner, std::function<void()> atCommit)
            : inner(std::move(inner)), atCommit(std::move(atCommit)) {}
        void write(std::string bytes, Finished then) override { inner->write(std::move(bytes), std::move(then)); }
        void commit(Finished then) override {
            // Runs before the inner commit begins. A hook that queues work therefore has it
            // waiting by the time the rename is made.
            atCommit();
            inner->commit(std::move(then));
        }
        void abandon(bool keep) override { inner->abandon(keep); }
        std::unique_ptr<ChunkWriter> inner;
        std::function<void()> atCommit;
    };

    std::unique_ptr<JobDestination> m_inner;
    std::function<void()> m_atCommit;
};

class JobRunnerTest : public ::testing::Test {
  protected:
    // The runner gets the clock by reference to the member and reports each event as JSON text to
    // heard().
    JobRunnerTest() : runner(clock, [this](const std::string& event) { heard(event); }) {
        fs::create_directories(from);
        fs::create_directories(to);
    }

    // Events come in on the runner's side while the test reads them, hence the lock; the notify
    // wakes a waitFor that is in progress.
    void heard(const std::string& text) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(json::parse(text));
        m_changed.notify_all();
    }
    // Returns a copy made under the lock, so callers can walk through it while more events arrive.
    std::vector<json> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Locks through events(), so it must not be called with the mutex held. The order of arrival
    // is kept.
    std::vector<json> named(const std::string& name) {
        std::vector<json> out;
        for (const auto& e : events())
            if (e["name"] == name) out.push_back(e);
        return out;
    }
    // Waits until an event of one of `names` has come for job `id`; answers it.
    json waitFor(int32_t id, std::initializer_list<const char*> names) {
        std::unique_lock lock(m_mutex);
        json found;
        // The predicate searches from the first event, so one that came before the wait is found
        // at once, and with several matches the earliest wins. The name is compared before the id,
        // which is therefore looked up only in events of the kinds asked for. After ten seconds a
        // null value is returned, whose "name" equals no event name, so the caller's check fails.
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& e : m_events)
                for (const char* name : names)
                    if (e["name"] == name && e["id"] == std::to_string(id)) {
                        found = e;
                        return true;
                    }
            return false;
        });
        return found;
    }
    // Returns when the runner has accepted the job, not when the job has ended: callers go on with
    // waitFor or drain. The hidden flag goes to the source as well as to the spec, which have to
    // agree. A failed assertion here leaves this helper only, not the calling test.
    void start(int32_t id, const fs::path& source, const fs::path& destination, bool hidden = false) {
        ASSERT_TRUE(runner
                        .start(JobSpec{.id = id, .source = source, .destination = destination, .includeHidden = hidden},
                               JobSides{localSource(source, hidden), localDestination(destination)})
                        .ok());
    }
    // Searches subdirectories too, since a temporary may lie beside a file deep in a tree.
    // Anything ending in ".part" counts, so no test may use that ending for its own files.
    std::vector<fs::path> temporaries(const fs::path& dir) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().extension() == ".part") found.push_back(entry.path());
        return found;
    }

    // The order of these members matters: both paths are built from dir, and the runner's
    // constructor is given the clock.
    state::testing::TempDir dir;
    fs::path from = dir.path() / "from";
    fs::path to = dir.path() / "to";
    // Stands still unless a test moves it, which makes the number of progress reports predictable.
    peer::ManualClock clock;
    JobRunner runner;

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<json> m_events;
};

TEST_F(JobRunnerTest, AFileArrivesWholeThroughATemporaryThatGoes) {
    // Three full chunks and a rest of 17 bytes, so that the short last chunk is covered as well.
    auto content = bytes(3 * kChunkSize + 17, 'a');
    write_file(from / "big.bin", content);
    start(1, from / "big.bin", to / "big.bin");
    // Waiting for either ending makes a failed job show its reason at once, where waiting for
    // job_done alone would run into the timeout.
    auto done = waitFor(1, {"job_done", "job_error"});
    ASSERT_EQ(done["name"], "job_done") << done.dump();
    EXPECT_EQ(done["file_num"], "0");
    EXPECT_EQ(read_file(to / "big.bin"), content);
    EXPECT_TRUE(temporaries(to).empty());
    auto progress = named("job_progress");
    ASSERT_FALSE(progress.empty());
    // The clock did not move: one report, since they come at most every 100 ms.
    EXPECT_EQ(progress.size(), 1u);
    // The one report comes after the first chunk; those of the later chunks fall into the same
    // instant and are held back.
    EXPECT_EQ(progress[0]["finished_size"], std::to_string(kChunkSize));
}

TEST_F(JobRunnerTest, ADirectoryAnnouncesItsTotalsFirstAndCarriesItsHiddenFilesOnlyWhenAsked) {
    write_file(from / "tree" / "a.txt", "alpha");
    write_file(from / "tree" / "sub" / "b.txt", "bravo!");
    write_file(from / "tree" / ".secret", "hidden");
    // Two jobs with their own ids and targets: 2 goes to "without", then 3 to "with". Each ends
    // before the next starts, so the first event of all belongs to job 2.
    for (bool hidden : {false, true}) {
        int32_t id = hidden ? 3 : 2;
        fs::path into = to / (hidden ? "with" : "without");
        start(id, from / "tree", into, hidden);
        ASSERT_EQ(waitFor(id, {"job_done", "job_error"})["name"], "job_done");
        EXPECT_EQ(read_file(into / "a.txt"), "alpha");
        EXPECT_EQ(read_file(into / "sub" / "b.txt"), "bravo!");
        EXPECT_EQ(fs::exists(into / ".secret"), hidden);
    }
    auto all = events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0]["name"], "update_folder_files");
    // The total is 5 bytes of "alpha" and 6 of "bravo!", so 11. The subdirectory is not counted as
    // an entry, nor is the hidden file that was not asked for.
    EXPECT_EQ(json::parse(all[0]["info"].get<std::string>()),
              json::parse(R"({"id": 2, "num_entries": 2, "total_size": 11})"));
}

// A row counts its files from the totals, a one-file job's too, also when the job comes back
// from an earlier session.
TEST_F(JobRunnerTest, EveryJobAnnouncesItsTotalsFirstAlsoForOneFileAndWhenResumed) {
    write_file(from / "left.bin", bytes(2 * kChunkSize + 3, 'l'));
    write_file(from / "fresh.bin", bytes(5, 'f'));
    // The last argument marks job 40 as one that comes back from an earlier session; it is carried
    // to its end only after the resume below. Job 41 runs to its end in the meantime.
    ASSERT_TRUE(runner
                    .start(JobSpec{.id = 40, .source = from / "left.bin", .destination = to / "left.bin"},
                           JobSides{localSource(from / "left.bin", false), localDestination(to / "left.bin")}, true)
                    .ok());
    start(41, from / "fresh.bin", to / "fresh.bin");
    ASSERT_EQ(waitFor(41, {"job_done", "job_error"})["name"], "job_done");
    ASSERT_TRUE(runner.resume(40).ok());
    ASSERT_EQ(waitFor(40, {"job_done", "job_error"})["name"], "job_done");
    // The events of one job, its totals among them, in their order.
    auto of = [&](int id) {
        // The totals event has its job's number inside `info`, which is JSON kept as a string and
        // must be parsed a second time. The other events carry the id as text at the top level.
        // Both forms are matched, so that the totals can be compared in order with the rest.
        std::vector<json> mine;
        for (const auto& e : events()) {
            const bool totals =
                e["name"] == "update_folder_files" && json::parse(e["info"].get<std::string>()).value("id", 0) == id;
            if (totals || e.value("id", "") == std::to_string(id)) mine.push_back(e);
        }
        return mine;
    };
    const struct {
        int id;
        uint64_t size;
    } jobs[] = {{41, 5}, {40, 2 * kChunkSize + 3}};
    for (const auto& job : jobs) {
        const std::vector<json> mine = of(job.id);
        ASSERT_FALSE(mine.empty()) << job.id;
        EXPECT_EQ(mine[0]["name"], "update_folder_files") << job.id;
        // The expected object stands in parentheses because the macro would otherwise split it at
        // the commas inside its braces.
        EXPECT_EQ(json::parse(mine[0]["info"].get<std::string>()),
                  (json{{"id", job.id}, {"num_entries", 1}, {"total_size", job.size}}));
    }
}

TEST_F(JobRunnerTest, AnExistingDestinationWaitsForItsAnswerAndSkippingKeepsIt) {
    // Job 4 has equal content on both sides and job 5 different content, to get both values of
    // is_identical.
    write_file(from / "same.txt", "same bytes");
    write_file(to / "same.txt", "same bytes");
    write_file(from / "new.txt", "new bytes");
    write_file(to / "new.txt", "old bytes");
    start(4, from / "same.txt", to / "same.txt");
    start(5, from / "new.txt", to / "new.txt");
    // Neither question is answered before the second arrives, so a runner that let one waiting job
    // block the others would time out here.
    auto first = waitFor(4, {"override_file_confirm"});
    auto second = waitFor(5, {"override_file_confirm"});
    // Both jobs ask at once, each about its own file.
    EXPECT_EQ(first["is_identical"], "true");
    EXPECT_EQ(second["is_identical"], "false");
    EXPECT_EQ(second["read_path"], (to / "new.txt").string());
    EXPECT_EQ(second["file_num"], "0");
    EXPECT_EQ(second["is_upload"], "false");
    // Gives the runner the chance to finish whatever it has queued; a job that went on without its
    // answer would show in the two checks that follow.
    runner.drain();
    EXPECT_EQ(read_file(to / "new.txt"), "old bytes");
    EXPECT_TRUE(named("job_done").empty());

    // An answer must name the file that was asked about. The refused one must leave the question
    // open, since the right answer is given next.
    EXPECT_FALSE(runner.answer(5, 1, true, false).ok()) << "no question about file 1";
    ASSERT_TRUE(runner.answer(5, 0, true, false).ok());
    EXPECT_EQ(waitFor(5, {"job_done", "job_error"})["name"], "job_done");
    EXPECT_EQ(read_file(to / "new.txt"), "new bytes");

    // The third argument says whether to overwrite. For a job of one file a skip leaves nothing to
    // do, and it ends as job_error with "skipped".
    ASSERT_TRUE(runner.answer(4, 0, false, false).ok());
    auto skipped = waitFor(4, {"job_done", "job_error"});
    EXPECT_EQ(skipped["name"], "job_error");
    EXPECT_EQ(skipped["err"], "skipped");
    EXPECT_EQ(read_file(to / "same.txt"), "same bytes");
}

TEST_F(JobRunnerTest, ARememberedAnswerCoversTheLaterConflictsOfItsDirectory) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        write_file(from / "d" / name, std::string("new ") + name);
        write_file(to / "d" / name, "old");
    }
    start(6, from / "d", to / "d");
    ASSERT_EQ(waitFor(6, {"override_file_confirm"})["file_num"], "0");
    // The last argument makes the answer hold for the rest of the job: file 0 is skipped by it,
    // and files 1 and 2 without a question.
    ASSERT_TRUE(runner.answer(6, 0, false, true).ok());
    auto end = waitFor(6, {"job_done", "job_error"});
    EXPECT_EQ(end["name"], "job_done") << "a skip in a directory goes on";
    // Counted after the job has ended, so a later question could not be missed.
    EXPECT_EQ(named("override_file_confirm").size(), 1u);
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) EXPECT_EQ(read_file(to / "d" / name), "old");
}

TEST_F(JobRunnerTest, ACancelledJobLeavesNoTemporaryAndSaysNothingMore) {
    write_file(from / "f.bin", bytes(2 * kChunkSize, 'c'));
    auto source = std::make_unique<HeldSource>(localSource(from / "f.bin", false));
    // Makes the reader silent, which stops the job after its temporary was created and before any
    // content arrives.
    source->hold = true;
    ASSERT_TRUE(runner
                    .start(JobSpec{.id = 7, .source = from / "f.bin", .destination = to / "f.bin"},
                           JobSides{std::move(source), localDestination(to / "f.bin")})
                    .ok());
    // Returns although the job is unfinished, because a job waiting for its reader has nothing
    // queued.
    runner.drain();
    ASSERT_EQ(temporaries(to).size(), 1u) << "the job is in the middle of its file";
    // Events sent before the cancel are allowed; from here on the count must not grow, not even by
    // a job_error.
    auto before = events().size();
    runner.cancel(7);
    // The cancel is carried out by the runner, so the directory is looked at only after its queue
    // has been worked off.
    runner.drain();
    EXPECT_TRUE(temporaries(to).empty());
    EXPECT_FALSE(fs::exists(to / "f.bin"));
    EXPECT_EQ(events().size(), before);
}

TEST_F(JobRunnerTest, ACancelQueuedAsTheFileIsRenamedInPlaceFindsTheJobDone) {
    auto content = bytes(2 * kChunkSize, 'e');
    write_file(from / "f.bin", content);
    // The hook does not cancel directly but queues the cancel through run(), so it comes up only
    // after the commit in progress. The id in it has to be that of the job started below.
    auto destination = std::make_unique<CommitWatchedDestination>(localDestination(to / "f.bin"),
                                                                  [this] { runner.run([this] { runner.cancel(9); }); });
    ASSERT_TRUE(runner
                    .start(JobSpec{.id = 9, .source = from / "f.bin", .destination = to / "f.bin"},
                           JobSides{localSource(from / "f.bin", false), std::move(destination)})
                    .ok());
    // Waits for the queued cancel as well as for the job; checking right after job_done could miss
    // an error reported later.
    runner.drain();
    EXPECT_EQ(read_file(to / "f.bin"), content);
    EXPECT_EQ(named("job_done").size(), 1u) << "a whole file in place is a job done";
    EXPECT_TRUE(named("job_error").empty());
}

TEST_F(JobRunnerTest, AFileWhereTheDirectoryShouldBeFailsTheJobWithTheReasonAndKeepsTheFile) {
    write_file(from / "d" / "x.txt", "payload");
    // The job needs "d" to be a directory, so no path below it can be created.
    write_file(to / "d", "a file in the way");
    start(8, from / "d", to / "d");
    auto failed = waitFor(8, {"job_done", "job_error"});
    ASSERT_EQ(failed["name"], "job_error");
    // Looks for the system's own wording of the error, which must reach the event and not be
    // replaced by a general message.
    EXPECT_NE(failed["err"].get<std::string>().find("Not a directory"), std::string::npos) << failed.dump();
    EXPECT_EQ(read_file(to / "d"), "a file in the way");
    EXPECT_TRUE(temporaries(to).empty());
}

TEST_F(JobRunnerTest, ATemporaryIsContinuedWhenItIsTheSourcesStartAndRewrittenWhenNot) {
    auto content = bytes(3 * kChunkSize, 'r');
    write_file(from / "r.bin", content);
    struct Case {
        std::string left;  // what the earlier attempt left in the temporary
        uint64_t opened;   // where the source is read from
    };
    // In the first case the temporary equals the first kChunkSize + 5 bytes of the source, so
    // reading goes on from there and 2 * kChunkSize - 5 bytes remain. In the second it differs
    // from the first byte on, and reading starts again at 0.
    for (const auto& c : {Case{content.substr(0, kChunkSize + 5), kChunkSize + 5}, Case{bytes(kChunkSize, 'z'), 0}}) {
        // Removes the result of the case before; a file already in place would raise a question
        // that nobody answers.
        fs::remove(to / "r.bin");
        // The name is asked of TemporaryFile, so that the leftover lies exactly where the
        // destination looks for it.
        write_file(TemporaryFile::temporaryOf(to / "r.bin"), c.left);
        auto source = std::make_unique<HeldSource>(localSource(from / "r.bin", false));
        // Copied before the source is moved into the job below.
        auto offsets = source->offsets;
        static int32_t id = 9;
        // Each case needs an id of its own, or waitFor would find the ending of the earlier job.
        // The cases run as 10 and 11.
        ++id;
        ASSERT_TRUE(runner
                        .start(JobSpec{.id = id, .source = from / "r.bin", .destination = to / "r.bin"},
                               JobSides{std::move(source), localDestination(to / "r.bin")})
                        .ok());
        ASSERT_EQ(waitFor(id, {"job_done", "job_error"})["name"], "job_done");
        EXPECT_EQ(read_file(to / "r.bin"), content);
        // Comparing the whole list also proves that the source was opened exactly once.
        EXPECT_EQ(*offsets, std::vector<uint64_t>{c.opened});
    }
}

TEST_F(JobRunnerTest, InnerPathsThatLeaveTheDestinationFailTheJobBeforeAnythingIsWritten) {
    // From to/inside, "../../x" leads to x beside `to`, and "a/../../x" to x within `to`. "/etc/x"
    // is absolute. "sub/./x" would stay inside, yet it is refused too: a dot component is not
    // accepted in any place.
    for (const char* relative : {"../../x", "/etc/x", "a/../../x", "sub/./x"}) {
        static int32_t id = 20;
        ++id;
        fs::path into = to / "inside";
        ASSERT_TRUE(runner
                        .start(JobSpec{.id = id, .source = "remote", .destination = into},
                               JobSides{std::make_unique<NamingSource>(relative), localDestination(into)})
                        .ok());
        auto failed = waitFor(id, {"job_done", "job_error"});
        EXPECT_EQ(failed["name"], "job_error") << relative;
        // Not even the directory was made, although the harmless ok.txt is listed first: all names
        // are checked before the first write.
        EXPECT_FALSE(fs::exists(into)) << relative;
        EXPECT_FALSE(fs::exists(dir.path() / "x")) << relative;
    }
}

TEST_F(JobRunnerTest, AnInterruptedJobKeepsItsTemporaryAndTellsWhereItWas) {
    write_file(from / "d" / "1.txt", "one");
    write_file(from / "d" / "2.bin", bytes(2 * kChunkSize, 'i'));
    // The first file is already there with other content. Since the job begins at the second, this
    // must raise no question and change nothing.
    write_file(to / "d" / "1.txt", "old");
    auto source = std::make_unique<HeldSource>(localSource(from / "d", false));
    source->hold = true;
    // fileNum counts from 0 through the listing, so 1 is "2.bin".
    ASSERT_TRUE(runner
                    .start(JobSpec{.id = 30, .source = from / "d", .destination = to / "d", .fileNum = 1},
                           JobSides{std::move(source), localDestination(to / "d")})
                    .ok());
    runner.drain();
    // Started at its second file (a resumed job), it is held in the middle of it.
    ASSERT_EQ(temporaries(to).size(), 1u);
    // The specs are handed to a callback; the promise brings them over to the test, and get()
    // blocks until they are there.
    std::promise<std::vector<JobSpec>> left;
    auto before = events().size();
    runner.interrupt([&](std::vector<JobSpec> specs) { left.set_value(std::move(specs)); });
    auto specs = left.get_future().get();
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].id, 30);
    // Still 1, as that file was not finished: a job started again from this spec begins with the
    // same file.
    EXPECT_EQ(specs[0].fileNum, 1);
    // Here an interrupt differs from a cancel, which removes the temporary: what has arrived stays
    // for a later attempt to continue.
    EXPECT_EQ(temporaries(to).size(), 1u);
    EXPECT_EQ(read_file(to / "d" / "1.txt"), "old") << "files before the one it started at are left alone";
    runner.drain();
    // An interrupted job has neither ended nor failed, so no event tells of it.
    EXPECT_EQ(events().size(), before);
}

}  // namespace
}  // namespace quillmar::core::jobs
