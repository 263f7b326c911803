#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/core/jobs/job_sides.h"
#include "host/core/peer/peer_messages.h"

namespace quillmar::core::session {

// The peer's files as an end of a transfer job: every call is a typed request over the
// session's connection and its answer the peer's event of the same call number; the bytes of a
// file pass a byte stream of their own under its credit window, so memory stays bounded
// whatever the file's size. Wake-ups of a stream only post onto the transfer thread (`run`).
class RemoteFiles : public std::enable_shared_from_this<RemoteFiles> {
  public:
    using Send = std::function<bool(peer::PeerRequest)>;
    using Run = std::function<void(std::function<void()>)>;

    // The credit window of each file's stream.
    static constexpr size_t kWindow = 16 * jobs::kChunkSize;

    RemoteFiles(Send send, Run run) : m_send(std::move(send)), m_run(std::move(run)) {}

    // The peer's `path` as a source (a file, or a directory whose files go) or a destination,
    // with the peer's path separator.
    std::unique_ptr<jobs::JobSource> source(int32_t job, std::string path, bool includeHidden, char separator);
    std::unique_ptr<jobs::JobDestination> destination(int32_t job, std::string path, char separator);

    // Hands an answer of the peer to its call (on the peer's thread); false for other events.
    bool answer(peer::PeerEvent& event);
    // Forgets the calls that wait (the connection ended): they are never answered.
    void clear();

    // Sends a request that an event of type `Answer` under `call` answers; `then` is told
    // "the session is not connected to a peer" when it cannot be sent.
    template <class Answer>
    void call(uint64_t call, peer::PeerRequest request, std::function<void(Answer&)> then,
              std::function<void(const std::string&)> failed);
    uint64_t nextCall();
    void send(peer::PeerRequest request) { m_send(std::move(request)); }
    void run(std::function<void()> task) { m_run(std::move(task)); }

  private:
    Send m_send;
    Run m_run;
    std::mutex m_mutex;  // guards the members below
    uint64_t m_calls = 0;
    std::map<uint64_t, std::function<void(peer::PeerEvent&)>> m_waiting;
};

}  // namespace quillmar::core::session
