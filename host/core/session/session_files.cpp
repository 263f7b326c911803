/*
 * Runs the file transfers of a session and carries unfinished ones over to a later session.
 * transfer() pairs a local end with a remote one from m_remote and hands both to m_runner, which
 * also runs the wake-ups of the remote streams. A login offers the stored jobs to the user
 * interface, a paused transfer takes one up, and a disconnect or close stores the jobs still
 * offered together with those the runner had left.
 */
#include "host/core/session/session_files.h"

#include <future>
#include <utility>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::session {
namespace {

constexpr const char* kLogTarget = "quillmar_core::session";

// An upload from /a to /b gives remote "/b", to "/a" and isRemote false. transfer() compares this
// result with the offered jobs, so a field filled differently here would stop them from matching.
jobs::UnfinishedJob unfinishedOf(const jobs::JobSpec& spec) {
    // A job from the peer reads its source there; one to the peer writes its destination there.
    return jobs::UnfinishedJob{
        .remote = spec.upload ? spec.destination : spec.source,
        .to = spec.upload ? spec.source : spec.destination,
        .showHidden = spec.includeHidden,
        .fileNum = spec.fileNum,
        .isRemote = !spec.upload,
    };
}

}  // namespace

// The lambda reaches m_runner only when it is called, not while the members are being built.
SessionFiles::SessionFiles(Services services)
    : m_services(std::move(services)),
      m_remote(std::make_shared<RemoteFiles>(m_services.send,
                                             [this](std::function<void()> task) { m_runner.run(std::move(task)); })),
      m_runner(m_services.clock, m_services.post) {}

SessionFiles::~SessionFiles() { close(); }

std::optional<std::string> SessionFiles::platform() const {
    std::lock_guard lock(m_mutex);
    return m_platform;
}

// Before the first login the platform is empty, which compares unequal to "Windows" and gives '/'.
char SessionFiles::peerSeparator() const { return platform() == "Windows" ? '\\' : '/'; }

void SessionFiles::connected(const std::string& platform) {
    {
        std::lock_guard lock(m_mutex);
        m_platform = platform;
    }
    // The store is a file: read on the transfer thread, never on the peer's.
    m_runner.run([this] {
        if (!m_services.unfinished) return;
        auto offered = m_services.unfinished->take(m_services.peerId);
        {
            // Recorded before the events go out, so that a transfer started in answer to one finds
            // its entry in m_offered.
            std::lock_guard lock(m_mutex);
            m_offered.insert(m_offered.end(), offered.begin(), offered.end());
        }
        for (const auto& job : offered) {
            nlohmann::ordered_json event;
            event["name"] = "load_last_job";
            // The job is dumped to text first, so "value" is a string holding JSON and the
            // receiver has to parse it a second time.
            event["value"] = jobs::unfinishedJson(job).dump();
            m_services.post(event.dump());
        }
    });
}

// Emptying m_offered here keeps a close after a disconnect from storing the same offers twice.
// With nothing to keep, the store is left alone.
void SessionFiles::keep(std::vector<jobs::JobSpec> left) {
    std::vector<jobs::UnfinishedJob> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs = std::exchange(m_offered, {});
    }
    for (const auto& spec : left) jobs.push_back(unfinishedOf(spec));
    if (!m_services.unfinished || jobs.empty()) return;
    if (auto kept = m_services.unfinished->keep(m_services.peerId, jobs); !kept.ok())
        VORN_WARN(kLogTarget, "cannot keep the unfinished transfers: {}", kept.error().text);
}

void SessionFiles::disconnected() {
    // Ordered before any answer the ending connection still wakes: those find no job.
    m_runner.interrupt([this](std::vector<jobs::JobSpec> left) {
        m_remote->clear();
        keep(std::move(left));
    });
}

void SessionFiles::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
    }
    // The callback refers to this local promise, so the function must wait for it before
    // returning. The runner is stopped only after the wait, when the jobs have been kept.
    std::promise<void> kept;
    m_runner.interrupt([this, &kept](std::vector<jobs::JobSpec> left) {
        m_remote->clear();
        keep(std::move(left));
        kept.set_value();
    });
    kept.get_future().wait();
    m_runner.stop();
}

vorn_common::Status SessionFiles::transfer(const TransferRequest& request) {
    jobs::JobSpec spec{.id = request.id,
                       .upload = !request.fromPeer,
                       .source = request.path,
                       .destination = request.to,
                       .includeHidden = request.includeHidden,
                       .fileNum = request.fileNum};
    jobs::JobSides sides;
    if (request.fromPeer) {
        sides.source = m_remote->source(request.id, request.path, request.includeHidden, peerSeparator());
        sides.destination = jobs::localDestination(request.to);
    } else {
        sides.source = jobs::localSource(request.path, request.includeHidden);
        sides.destination = m_remote->destination(request.id, request.to, peerSeparator());
    }
    if (request.paused) {
        // A job offered again is taken up: it is this session's to keep from now on.
        auto taken = unfinishedOf(spec);
        std::lock_guard lock(m_mutex);
        // Left in m_offered, the job would be stored twice by keep(): once as an offer and once as
        // a job of the runner. All fields must match, so an offer with another fileNum stays.
        std::erase(m_offered, taken);
    }
    return m_runner.start(std::move(spec), std::move(sides), request.paused);
}

vorn_common::Status SessionFiles::resume(int32_t id) { return m_runner.resume(id); }

void SessionFiles::cancel(int32_t id) { m_runner.cancel(id); }

vorn_common::Status SessionFiles::answerConflict(int32_t id, int32_t fileNum, bool overwrite, bool remember) {
    return m_runner.answer(id, fileNum, overwrite, remember);
}

}  // namespace quillmar::core::session
