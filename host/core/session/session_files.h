#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/core/jobs/job_runner.h"
#include "host/core/jobs/unfinished_jobs.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/task_loop.h"
#include "host/core/session/remote_files.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::session {

// A transfer the user interface asks for: `path` is the source, `to` the destination, each on
// the side `fromPeer` says (true: from the peer to this machine).
struct TransferRequest {
    int32_t id = 0;
    std::string path;
    std::string to;
    bool includeHidden = false;
    bool fromPeer = false;
    int32_t fileNum = 0;
    bool paused = false;  // listed until resumed (a job of an earlier session)
};

// The file side of one file-transfer session: its transfer jobs on the job runner, between this
// machine's files and the peer's (RemoteFiles), and this machine's other file work, all on the
// runner's transfer thread. A job unfinished when the connection ends (closed or dropped) is
// kept among the peer's unfinished jobs and offered again ("load_last_job") when a later
// file-transfer session to the peer logs in.
class SessionFiles {
  public:
    struct Services {
        peer::Clock& clock;
        std::string peerId;
        std::function<void(const std::string& event)> post;
        std::function<bool(peer::PeerRequest)> send;
        jobs::UnfinishedJobs* unfinished = nullptr;  // none: nothing is kept
    };

    explicit SessionFiles(Services services);
    ~SessionFiles();  // close()

    // The login succeeded: the peer's platform, and the jobs it has left offered again.
    void connected(const std::string& platform);
    // The connection ended: the jobs stop and are kept.
    void disconnected();
    // The session ends: as disconnected(), then the transfer thread ends (waits for it).
    void close();
    // An answer of the peer to a transfer's call; false for other events.
    bool answer(peer::PeerEvent& event) { return m_remote->answer(event); }

    // The peer's platform; none before the login.
    std::optional<std::string> platform() const;

    vorn_common::Status transfer(const TransferRequest& request);
    vorn_common::Status resume(int32_t id);
    void cancel(int32_t id);
    vorn_common::Status answerConflict(int32_t id, int32_t fileNum, bool overwrite, bool remember);
    // Runs this machine's file work of the session on the transfer thread (move-only callables
    // too); a task still queued when the session ends never runs.
    template <class F>
    void local(F&& task) {
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
        m_runner.run([holder] { (*holder)(); });
    }
    void post(const std::string& event) { m_services.post(event); }
    void drain() { m_runner.drain(); }

  private:
    char peerSeparator() const;
    void keep(std::vector<jobs::JobSpec> left);

    Services m_services;
    std::shared_ptr<RemoteFiles> m_remote;
    mutable std::mutex m_mutex;  // guards the members below
    std::optional<std::string> m_platform;
    // Offered again at the login and not yet taken up with session_add_job.
    std::vector<jobs::UnfinishedJob> m_offered;
    bool m_closed = false;

    // Last: its thread ends before the members its tasks use.
    jobs::JobRunner m_runner;
};

}  // namespace quillmar::core::session
