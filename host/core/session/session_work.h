#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "host/core/peer/task_loop.h"

namespace quillmar::core::session {

// The kinds of a session's work that take longer than a post to its stream, and so never run
// on the simulated peer's thread (where they would stall the peer and every other session to
// it). A peer event names its kind; the rest of the events are handled where they arrive.
enum class WorkKind {
    Textures,   // event::Frame in texture mode: the write into the display's sink, then the frame back
    Recording,  // event::Frame while recording: a copy of the picture encoded as PNG and written
    PrintJobs,  // event::PrintJob: the job's file written, then "printer_request"
    Forwards,   // event::Connected of a port-forward session: its stored forwards read and listened on
};

// The threads of one session's slow work, one per kind, each started with its first task. A
// kind runs its tasks one at a time in the order they were posted (the frames of a display
// stay in order, so do the recorded pictures); kinds never wait for each other, nor do the
// sessions. Thread-safe.
class SessionWork {
  public:
    SessionWork() = default;
    ~SessionWork();  // stop()
    SessionWork(const SessionWork&) = delete;
    SessionWork& operator=(const SessionWork&) = delete;

    // Runs `task` (move-only callables too) on the kind's thread after the ones posted before;
    // after stop() it is dropped without running.
    template <class F>
    void post(WorkKind kind, F&& task) {
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
        enqueue(kind, [holder] { (*holder)(); });
    }
    // Blocks until every task posted so far has run (not from a task).
    void drain();
    // Waits for the tasks that run now; what is still queued, or posted later, never runs.
    void stop();

  private:
    void enqueue(WorkKind kind, std::function<void()> task);

    std::mutex m_mutex;  // guards the members below
    bool m_stopped = false;
    // Made once and kept until destruction, so a drain may use one outside the lock.
    std::map<WorkKind, std::unique_ptr<peer::TaskLoop>> m_loops;
};

}  // namespace quillmar::core::session
