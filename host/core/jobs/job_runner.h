#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/jobs/job_sides.h"
#include "host/core/peer/task_loop.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::jobs {

// What a transfer job is asked to do.
struct JobSpec {
    int32_t id = 0;
    bool upload = false;  // from this machine to the peer ("is_upload" of its questions)
    std::string source;   // the path texts as the user interface gave them
    std::string destination;
    bool includeHidden = false;
    int32_t fileNum = 0;  // the file it starts at (a resumed job's)
};

// Runs transfer jobs between the two ends each is given, on a transfer thread of its own: a
// file goes into a temporary in its destination directory, fsynced and renamed over the
// destination once whole. It reports what the user interface follows, as session events
// (JSON texts) through `post`:
// - "update_folder_files" {"info": {"id", "num_entries", "total_size"}} first, for every job, so
//   that its row counts its files (one for a file);
// - "job_progress" {"id", "file_num", "speed", "finished_size"} at most every 100 ms;
// - "override_file_confirm" {"id", "file_num", "read_path", "is_identical", "is_upload"} when a
//   destination exists: that job waits for answer(); its answer overwrites or skips, and
//   remembered it covers the job's later conflicts. A skipped file ends a one-file job with
//   "job_error" err "skipped"; a directory job goes on;
// - "job_done" {"id", "file_num", "speed"};
// - "job_error" {"id", "err", "file_num"}: the reason of the failure (the system's text); the
//   temporary goes, an existing destination keeps its bytes. A directory whose inner paths are
//   absolute or climb out with ".." fails before anything is written.
// Numbers and flags are decimal texts. A temporary left by an earlier attempt is continued when
// its bytes equal the start of the source, else rewritten. Jobs run side by side; none waits
// for another's question. The runner knows nothing of sessions: the ends and `post` are all it
// has.
class JobRunner {
  public:
    using Post = std::function<void(const std::string& event)>;

    // `clock` paces the progress reports.
    JobRunner(peer::Clock& clock, Post post);
    ~JobRunner();  // stop()
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts a job now, or keeps it paused until resume(). A job ID that runs already is
    // refused.
    vorn_common::Status start(JobSpec spec, JobSides sides, bool paused = false);
    vorn_common::Status resume(int32_t id);
    // Stops a job, removes its temporary and posts nothing more for it; an unknown ID is ignored.
    // Called on the transfer thread, it is done when it returns.
    void cancel(int32_t id);
    // The answer to a job's question about its file `fileNum`.
    vorn_common::Status answer(int32_t id, int32_t fileNum, bool overwrite, bool remember);

    // Stops every job without a word, keeping their temporaries, and hands over what each had
    // left (what it was asked to do, from the file it was at), on the transfer thread.
    void interrupt(std::function<void(std::vector<JobSpec>)> then);
    // Runs other disk work on the transfer thread, in order with the jobs' steps.
    void run(std::function<void()> task);
    // Blocks until nothing is left to do now (not from the transfer thread).
    void drain();
    // Ends the transfer thread; what is still queued never runs.
    void stop();

  private:
    struct Job;
    enum class Phase { Paused, Listing, Checking, Asking, Copying };

    void begin(Job& job);
    void listed(Job& job, vorn_common::Result<JobListing> listing);
    void nextFile(Job& job);
    void probed(Job& job, TargetState target);
    void ask(Job& job, bool identical);
    void skip(Job& job);
    void copy(Job& job, uint64_t keep);
    void pump(Job& job);
    void finishFile(Job& job);
    void fail(Job& job, const std::string& reason);
    void progress(Job& job);
    void end(Job& job);
    // A callback of an end that brings its result back to the transfer thread, to the job if
    // it is still the same attempt.
    template <class T>
    std::function<void(T)> back(Job& job, std::function<void(Job&, T&)> step);

    peer::Clock& m_clock;
    Post m_post;
    // Touched on the transfer thread only.
    std::map<int32_t, std::unique_ptr<Job>> m_jobs;
    uint64_t m_attempts = 0;
    peer::TaskLoop m_loop;
};

}  // namespace quillmar::core::jobs
