#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "host/core/peer/task_loop.h"

namespace quillmar::core::peer {

// Waits on sockets for the simulated peers: one thread of its own (started with the first
// watch) waits for every socket under watch in one epoll set, and what waits on a socket runs on
// the TaskLoop it names, so a peer reads and writes its sockets on its own loop, with no thread
// per socket. Work that only moves bytes between a socket and something thread-safe (a tunnel's
// streams) may instead run on the watcher's thread itself, which saves the hop to a loop on
// every wait. Asking for a wait does not wake the thread: it wakes only when a socket is ready.
class SocketWatcher {
  public:
    enum class Wait { Readable, Writable };
    struct WatchState;

    // One socket under watch. The descriptor stays its owner's: nothing here reads, writes or
    // closes it. The loops it posts to outlive it, and the watcher outlives it too.
    class Watch {
      public:
        explicit Watch(std::shared_ptr<WatchState> state) : m_state(std::move(state)) {}
        ~Watch();  // cancel()
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        // Posts `ready` to `loop` once, when the socket is ready for `wait` or has failed or hung
        // up (the read or write that follows tells which). To wait again, call again; a second
        // wait of the same kind before the first fired replaces it.
        void when(Wait wait, TaskLoop& loop, TaskLoop::Task ready);
        // Runs `ready` once on the watcher's thread (outside the watcher's locks) when the socket
        // is ready for `wait` or has failed or hung up; on a descriptor that could not be watched
        // it runs at once on the calling thread. `ready` must not block: every socket waits
        // behind it. It replaces a wait of the same kind asked for with when(), and the other
        // way round.
        void whenOnWatcherThread(Wait wait, TaskLoop::Task ready);
        // Ends the watch: once it returns nothing more is posted, and a task posted already that
        // has not run yet does not run. A task of the watcher's thread that is running already
        // may still be running when it returns.
        void cancel();

      private:
        std::shared_ptr<WatchState> m_state;
    };

    SocketWatcher();
    // Ends every watch and stops the thread.
    ~SocketWatcher();
    SocketWatcher(const SocketWatcher&) = delete;
    SocketWatcher& operator=(const SocketWatcher&) = delete;

    std::unique_ptr<Watch> watch(int fd);

  private:
    void run();

    std::mutex m_mutex;  // guards the members below
    int m_epoll = -1;
    int m_wake = -1;  // an eventfd that ends the thread
    uint64_t m_lastKey = 0;
    std::map<uint64_t, std::weak_ptr<WatchState>> m_watches;
    std::thread m_thread;
};

}  // namespace quillmar::core::peer
