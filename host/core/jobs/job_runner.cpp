/*
 * Copies the files of transfer jobs from a source end to a destination end, one file after
 * another, as a chain of short steps on the m_loop thread. For each file the destination is
 * probed, a conflict may wait for the user's answer, then chunks are pumped across and committed,
 * until the list is done. The ends answer through callbacks made by back(), which post the next
 * step to the loop and drop answers that are out of date. The loop thread owns m_jobs, so jobs
 * need no lock. A step that ends, fails or skips may erase its job, so the Job reference must not
 * be used after it.
 */
#include "host/core/jobs/job_runner.h"

#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace quillmar::core::jobs {
namespace {

using nlohmann::ordered_json;
using vorn_common::Error;
using vorn_common::ErrorKind;

// Least time between two progress events of one job. Chunks written sooner still count and show up
// in the next event.
constexpr std::chrono::milliseconds kProgressEvery{100};

// Numbers travel in the events as strings.
std::string text(int64_t value) { return std::to_string(value); }

// Paths and error texts may hold bytes that are not UTF-8; they are replaced, where the default
// handler would throw and the event would be lost.
std::string eventText(const ordered_json& event) {
    return event.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

ordered_json named(const char* name, int32_t id) {
    ordered_json event;
    event["name"] = name;
    event["id"] = text(id);
    return event;
}

// An inner path of a directory that would leave the destination: absolute, or with a part
// that is empty, "." or "..".
bool escapes(const std::string& relative) {
    // Both kinds of slash count on every platform, since the listing may come from a peer with
    // other path rules.
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return true;
    size_t start = 0;
    for (;;) {
        // For "a/b" the parts are "a" and "b", and the path passes. "a/" gives "a" and then an
        // empty part after the slash, so a trailing separator is refused just like "a//b".
        size_t end = relative.find_first_of("/\\", start);
        std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

// One transfer and how far it has come. It is held by unique_ptr in m_jobs, so references to it
// stay valid while other jobs are added or erased.
struct JobRunner::Job {
    JobSpec spec;
    JobSides sides;
    Phase phase = Phase::Paused;
    uint64_t attempt = 0;  // moves on with every step that leaves the job for an end's answer
    JobListing listing;
    uint64_t total = 0;
    size_t index = 0;        // the file in work
    uint64_t doneBytes = 0;  // of the files before it
    uint64_t fileBytes = 0;  // of the file in work
    // Bytes of the files before the one the job began at. They count as finished but are left out
    // of the speed.
    uint64_t startBytes = 0;
    std::optional<bool> remembered;  // the answer for the job's later conflicts
    TargetState target;
    std::unique_ptr<ChunkReader> reader;
    std::unique_ptr<ChunkWriter> writer;
    std::chrono::milliseconds started{0};
    // None until the first event, so the first chunk written is reported at once.
    std::optional<std::chrono::milliseconds> reported;

    const JobFile& file() const { return listing.files[index]; }
    std::string fileNum() const { return text(int64_t(index)); }
};

JobRunner::JobRunner(peer::Clock& clock, Post post)
    : m_clock(clock), m_post(std::move(post)), m_loop(clock, "qm-transfers") {}

JobRunner::~JobRunner() { stop(); }

void JobRunner::stop() {
    // The loop stops first so that no step is still using the jobs cleared below.
    m_loop.stop();
    // The ends go with their jobs; their temporaries stay for a resume.
    for (auto& [id, job] : m_jobs)
        if (job->writer) job->writer->abandon(true);
    m_jobs.clear();
}

void JobRunner::drain() { m_loop.drain(); }

void JobRunner::run(std::function<void()> task) { m_loop.post(std::move(task)); }

namespace {

// Runs `task` on `loop` and waits for its answer.
vorn_common::Status onLoop(peer::TaskLoop& loop, const std::function<vorn_common::Status()>& task) {
    // A task posted from the loop's own thread could not run while that thread waits for it, so it
    // is run directly.
    if (loop.onLoopThread()) return task();
    std::promise<vorn_common::Status> answer;
    auto answered = answer.get_future();
    loop.post([&] { answer.set_value(task()); });
    if (answered.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return Error{ErrorKind::TimedOut, "the transfer thread did not answer"};
    return answered.get();
}

}  // namespace

// Success means that the job was taken on; what goes wrong later is told by a job_error event. A
// paused job waits for resume().
vorn_common::Status JobRunner::start(JobSpec spec, JobSides sides, bool paused) {
    auto shared = std::make_shared<JobSides>(std::move(sides));
    return onLoop(m_loop, [&]() -> vorn_common::Status {
        // An ID is free again once its job has ended, failed or been cancelled, as each of these
        // erases it.
        if (m_jobs.contains(spec.id))
            return Error{ErrorKind::InvalidInput, "job " + std::to_string(spec.id) + " exists already"};
        auto job = std::make_unique<Job>();
        job->spec = spec;
        job->sides = std::move(*shared);
        Job& made = *job;
        // Stored before it begins, because the answers look the job up by ID.
        m_jobs.emplace(spec.id, std::move(job));
        if (!paused) begin(made);
        return {};
    });
}

vorn_common::Status JobRunner::resume(int32_t id) {
    return onLoop(m_loop, [&]() -> vorn_common::Status {
        auto it = m_jobs.find(id);
        if (it == m_jobs.end()) return Error{ErrorKind::NotFound, "job " + std::to_string(id) + " is not there"};
        // A job that is already going is left alone, and the call still succeeds.
        if (it->second->phase == Phase::Paused) begin(*it->second);
        return {};
    });
}

// Drops the job without an event. Unlike stop() and interrupt(), it does not keep the temporary
// for a resume.
void JobRunner::cancel(int32_t id) {
    auto drop = [this, id] {
        auto it = m_jobs.find(id);
        if (it == m_jobs.end()) return;
        if (it->second->writer) it->second->writer->abandon(false);
        m_jobs.erase(it);
    };
    // On the transfer thread (other disk work run through `run`) the job is gone when this
    // returns, so what that work does next sees no temporary left.
    if (m_loop.onLoopThread()) return drop();
    m_loop.post(std::move(drop));
}

vorn_common::Status JobRunner::answer(int32_t id, int32_t fileNum, bool overwrite, bool remember) {
    return onLoop(m_loop, [&]() -> vorn_common::Status {
        auto it = m_jobs.find(id);
        // The answer must name the file being asked about. A late or repeated one gets the error,
        // because the job has left Asking or moved to another file.
        if (it == m_jobs.end() || it->second->phase != Phase::Asking || int64_t(it->second->index) != fileNum)
            return Error{ErrorKind::InvalidInput,
                         "job " + std::to_string(id) + " asks nothing about file " + std::to_string(fileNum)};
        Job& job = *it->second;
        // Stored before the step below, since skip() may erase the job.
        if (remember) job.remembered = overwrite;
        overwrite ? copy(job, 0) : skip(job);
        return {};
    });
}

void JobRunner::interrupt(std::function<void(std::vector<JobSpec>)> then) {
    m_loop.post([this, then = std::move(then)] {
        std::vector<JobSpec> left;
        for (auto& [id, job] : m_jobs) {
            JobSpec spec = job->spec;
            // Before the listing is in, index is still 0 and says nothing, so the requested start
            // stays. A job asked to start at file 5 and interrupted while listing is handed back
            // with 5; one interrupted in file 7 is handed back with 7.
            if (job->phase != Phase::Paused && job->phase != Phase::Listing) spec.fileNum = int32_t(job->index);
            left.push_back(std::move(spec));
            if (job->writer) job->writer->abandon(true);
        }
        // Answers still on their way find no job and are dropped.
        m_jobs.clear();
        // Called on the loop thread, with the jobs already gone.
        then(std::move(left));
    });
}

// Turns a step into a callback that an end may call from any thread: the result is posted to the
// loop, and the step runs there if the job still waits for this very answer. Each call gives the
// job a new attempt number, so a job can wait for one answer at a time.
template <class T>
std::function<void(T)> JobRunner::back(Job& job, std::function<void(Job&, T&)> step) {
    // The counter is shared by all jobs, so a reused ID does not match old answers. If job 4 waits
    // with attempt 12, is cancelled and started again with attempt 15, the late answer for 12 is
    // dropped.
    uint64_t attempt = job.attempt = ++m_attempts;
    int32_t id = job.spec.id;
    return [this, id, attempt, step = std::move(step)](T result) {
        // The result may be move-only, as a unique_ptr is, while std::function needs a copyable
        // closure.
        auto shared = std::make_shared<T>(std::move(result));
        m_loop.post([this, id, attempt, step, shared] {
            auto it = m_jobs.find(id);
            if (it == m_jobs.end() || it->second->attempt != attempt) return;
            step(*it->second, *shared);
        });
    };
}

void JobRunner::begin(Job& job) {
    job.phase = Phase::Listing;
    // Taken here and not in start(), so the time a job spends paused does not lower its speed.
    job.started = m_clock.now();
    job.sides.source->list(back<vorn_common::Result<JobListing>>(
        job, [this](Job& j, vorn_common::Result<JobListing>& listing) { listed(j, std::move(listing)); }));
}

void JobRunner::listed(Job& job, vorn_common::Result<JobListing> listing) {
    if (!listing.ok()) return fail(job, listing.error().text);
    job.listing = std::move(listing.value());
    // The whole list is checked before the first file is touched, so one bad name fails the job
    // with nothing written.
    if (job.listing.directory)
        for (const auto& file : job.listing.files)
            if (escapes(file.relative))
                return fail(job, "the peer named a path outside the destination: " + file.relative);
    // The starting value sets the type of the sum; a plain 0 would add up in int and overflow on
    // large folders.
    job.total = std::accumulate(job.listing.files.begin(), job.listing.files.end(), uint64_t(0),
                                [](uint64_t sum, const JobFile& f) { return sum + f.size; });
    ordered_json info;
    info["id"] = job.spec.id;
    info["num_entries"] = job.listing.files.size();
    info["total_size"] = job.total;
    ordered_json totals;
    totals["name"] = "update_folder_files";
    totals["info"] = eventText(info);
    m_post(eventText(totals));
    // Forced into the list's range. With 3 files, -1 starts at file 0, and 5 becomes 3, which
    // nextFile takes as finished.
    job.index = std::min<size_t>(size_t(std::max(job.spec.fileNum, 0)), job.listing.files.size());
    // With sizes 10, 20 and 30 and a start at file 2, doneBytes and startBytes are both 30 of a
    // total of 60.
    for (size_t i = 0; i < job.index; ++i) job.doneBytes += job.listing.files[i].size;
    job.startBytes = job.doneBytes;
    nextFile(job);
}

// Clears what the last file left and probes the next one, or ends the job when the list is used
// up. An empty list ends here as well.
void JobRunner::nextFile(Job& job) {
    job.reader.reset();
    job.writer.reset();
    job.fileBytes = 0;
    if (job.index >= job.listing.files.size()) return end(job);
    job.phase = Phase::Checking;
    job.sides.destination->probe(
        job.file().relative,
        back<vorn_common::Result<TargetState>>(job, [this](Job& j, vorn_common::Result<TargetState>& target) {
            if (!target.ok()) return fail(j, target.error().text);
            probed(j, target.value());
        }));
}

// Settles a conflict by the cheapest test that is enough: no file there, a remembered answer,
// differing sizes, and last the digests.
void JobRunner::probed(Job& job, TargetState target) {
    job.target = target;
    if (!target.file.exists) return copy(job, 0);
    // Comes before the comparisons, so later conflicts are neither asked about nor read for a
    // digest.
    if (job.remembered) return *job.remembered ? copy(job, 0) : skip(job);
    if (target.file.size != job.file().size) return ask(job, false);
    // Equal sizes: the digests of both files tell whether they are the same.
    job.sides.destination->inspect(
        job.file().relative, false, target.file.size,
        back<vorn_common::Result<FileState>>(job, [this](Job& j, vorn_common::Result<FileState>& existing) {
            if (!existing.ok()) return fail(j, existing.error().text);
            // Copied, because this result is gone by the time the source's digest arrives.
            std::string theirs = existing.value().digest;
            j.sides.source->inspect(
                j.file(), j.file().size,
                back<vorn_common::Result<FileState>>(j, [this, theirs](Job& k, vorn_common::Result<FileState>& ours) {
                    if (!ours.ok()) return fail(k, ours.error().text);
                    ask(k, ours.value().digest == theirs);
                }));
        }));
}

// Leaves the job waiting: no step is queued, and answer() takes it further. The new attempt number
// voids any answer still outstanding from an end.
void JobRunner::ask(Job& job, bool identical) {
    job.phase = Phase::Asking;
    job.attempt = ++m_attempts;
    auto event = named("override_file_confirm", job.spec.id);
    event["file_num"] = job.fileNum();
    event["read_path"] = job.sides.destination->pathOf(job.file().relative);
    event["is_identical"] = identical ? "true" : "false";
    event["is_upload"] = job.spec.upload ? "true" : "false";
    m_post(eventText(event));
}

void JobRunner::skip(Job& job) {
    // A job for a single file has nothing left to do, so it ends, with the error text "skipped".
    if (!job.listing.directory) {
        auto event = named("job_error", job.spec.id);
        event["err"] = "skipped";
        event["file_num"] = job.fileNum();
        m_post(eventText(event));
        m_jobs.erase(job.spec.id);
        return;
    }
    // Skipped files count as finished, so finished_size can still reach the total.
    job.doneBytes += job.file().size;
    ++job.index;
    nextFile(job);
}

// Copies the file in work from byte `keep` on. A call with 0 first looks for a usable temporary
// and then calls this method again with the number of bytes to keep.
void JobRunner::copy(Job& job, uint64_t keep) {
    job.phase = Phase::Copying;
    uint64_t partial = job.target.partial;
    // A temporary longer than the source cannot be its beginning and is not considered. With 400
    // bytes there and a source of 1000, the first 400 of both are digested: equal digests go on at
    // 400, others start at 0. Clearing partial keeps that second call from checking again.
    if (keep == 0 && partial > 0 && partial <= job.file().size) {
        // A temporary of an earlier attempt: kept when its bytes are the source's first ones.
        job.target.partial = 0;
        job.sides.destination->inspect(
            job.file().relative, true, partial,
            back<vorn_common::Result<FileState>>(job, [this, partial](Job& j, vorn_common::Result<FileState>& there) {
                // An unreadable temporary costs a fresh start and no more, while an unreadable
                // source fails the job.
                if (!there.ok()) return copy(j, 0);
                std::string theirs = there.value().digest;
                j.sides.source->inspect(j.file(), partial,
                                        back<vorn_common::Result<FileState>>(
                                            j, [this, partial, theirs](Job& k, vorn_common::Result<FileState>& ours) {
                                                if (!ours.ok()) return fail(k, ours.error().text);
                                                ours.value().digest == theirs ? copy(k, partial) : copy(k, 0);
                                            }));
            }));
        return;
    }
    job.target.partial = 0;
    // The kept bytes count as copied, since finishFile compares this number with the full size.
    job.fileBytes = keep;
    job.sides.destination->open(
        job.file().relative, keep, job.file().size,
        back<vorn_common::Result<std::unique_ptr<ChunkWriter>>>(
            job, [this, keep](Job& j, vorn_common::Result<std::unique_ptr<ChunkWriter>>& writer) {
                if (!writer.ok()) return fail(j, writer.error().text);
                j.writer = std::move(writer.value());
                j.sides.source->open(j.file(), keep,
                                     back<vorn_common::Result<std::unique_ptr<ChunkReader>>>(
                                         j, [this](Job& k, vorn_common::Result<std::unique_ptr<ChunkReader>>& reader) {
                                             if (!reader.ok()) return fail(k, reader.error().text);
                                             k.reader = std::move(reader.value());
                                             pump(k);
                                         }));
            }));
}

// Moves one chunk and then calls itself. The next read waits for the write's answer, so a slow
// destination holds the source back and one chunk per job is in hand. Each round is a posted step,
// so the stack does not grow with the file.
void JobRunner::pump(Job& job) {
    job.reader->read(
        back<vorn_common::Result<std::string>>(job, [this](Job& j, vorn_common::Result<std::string>& chunk) {
            if (!chunk.ok()) return fail(j, chunk.error().text);
            // An empty chunk marks the end of the file.
            if (chunk.value().empty()) return finishFile(j);
            // Read before the chunk is moved into the write.
            uint64_t size = chunk.value().size();
            j.writer->write(std::move(chunk.value()),
                            back<vorn_common::Status>(j, [this, size](Job& k, vorn_common::Status& written) {
                                if (!written.ok()) return fail(k, written.error().text);
                                k.fileBytes += size;
                                progress(k);
                                pump(k);
                            }));
        }));
}

void JobRunner::finishFile(Job& job) {
    // The source may have grown or shrunk since it was listed; a copy of another length is not
    // committed.
    if (job.fileBytes != job.file().size)
        return fail(job, "the file changed while it was copied: " + job.sides.destination->pathOf(job.file().relative));
    auto committed = [this](Job& j, vorn_common::Status& status) {
        if (!status.ok()) return fail(j, status.error().text);
        j.writer.reset();
        j.doneBytes += j.file().size;
        ++j.index;
        nextFile(j);
    };
    // A commit answered before it returns (this machine's file, renamed in place) goes on in this
    // same step. Posted, it would leave a step between the rename and the job's end in which a
    // cancel finds the job, drops it without a word and leaves a whole file behind a job that
    // never said it was done.
    struct AtOnce {
        std::mutex mutex;
        bool returned = false;
        std::optional<vorn_common::Status> status;
    };
    auto atOnce = std::make_shared<AtOnce>();
    // The mutex settles which side handles the answer, as it may come from another thread. If it
    // arrives before `returned` is set, it is stored and handled below; otherwise it is posted
    // through `later`.
    job.writer->commit([atOnce, later = back<vorn_common::Status>(job, committed)](vorn_common::Status status) {
        {
            std::lock_guard lock(atOnce->mutex);
            if (!atOnce->returned) {
                atOnce->status = std::move(status);
                return;
            }
        }
        later(std::move(status));
    });
    std::optional<vorn_common::Status> now;
    {
        std::lock_guard lock(atOnce->mutex);
        atOnce->returned = true;
        now = std::move(atOnce->status);
    }
    // Run here and not inside the callback, because `committed` destroys the writer, whose
    // commit() would still be running. The job may be gone afterwards.
    if (now) committed(job, *now);
}

void JobRunner::progress(Job& job) {
    auto now = m_clock.now();
    // After a report at 0 ms, chunks at 40 and 90 ms are silent and one at 130 ms is reported.
    if (job.reported && now - *job.reported < kProgressEvery) return;
    job.reported = now;
    auto event = named("job_progress", job.spec.id);
    event["file_num"] = job.fileNum();
    uint64_t finished = job.doneBytes + job.fileBytes;
    double seconds = std::chrono::duration<double>(now - job.started).count();
    // With startBytes 30, finished 80 and 2 seconds gone, the speed is 25 bytes a second. The min
    // keeps the unsigned difference from wrapping, and no elapsed time gives 0.
    event["speed"] = text(seconds > 0 ? int64_t(double(finished - std::min(finished, job.startBytes)) / seconds) : 0);
    event["finished_size"] = text(int64_t(finished));
    m_post(eventText(event));
}

void JobRunner::end(Job& job) {
    auto event = named("job_done", job.spec.id);
    // The index of the last file: "2" for three files, and "0" for an empty list.
    event["file_num"] = text(job.listing.files.empty() ? 0 : int64_t(job.listing.files.size()) - 1);
    double seconds = std::chrono::duration<double>(m_clock.now() - job.started).count();
    uint64_t moved = job.doneBytes - std::min(job.doneBytes, job.startBytes);
    event["speed"] = text(seconds > 0 ? int64_t(double(moved) / seconds) : 0);
    m_post(eventText(event));
    // Destroys the job, so this has to stay the last use of it.
    m_jobs.erase(job.spec.id);
}

// Ends the job with one job_error event. The unfinished temporary is given up, not kept for a
// resume, and the event is built before the erase because it reads the job.
void JobRunner::fail(Job& job, const std::string& reason) {
    job.reader.reset();
    if (job.writer) job.writer->abandon(false);
    auto event = named("job_error", job.spec.id);
    event["err"] = reason;
    event["file_num"] = job.fileNum();
    m_post(eventText(event));
    m_jobs.erase(job.spec.id);
}

}  // namespace quillmar::core::jobs
