#include "host/core/peer/socket_watcher.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

namespace quillmar::core::peer {

// One socket in the watcher's epoll set, registered one-shot with the waits asked for. Waits are
// asked for (and a watch cancelled) by epoll_ctl from the caller's thread, so the watcher's
// thread wakes only when a socket is ready; it then hands on the waiters' tasks and registers
// what is still waited for. `mutex` guards the members below it; a task checks `live` before it
// runs, so that cancel() ends the handing on.
struct SocketWatcher::WatchState {
    struct Waiter {
        TaskLoop* loop = nullptr;  // none: the task runs on the watcher's thread
        TaskLoop::Task ready;
    };
    // Tasks of the watcher's thread taken under `mutex`, to run once it is let go.
    using Now = std::vector<TaskLoop::Task>;

    WatchState(int epoll, int fd, uint64_t key) : epoll(epoll), fd(fd), key(key) {}

    // Under `mutex`: registers the waits asked for (none: the registration stays disabled).
    void rearm(const std::shared_ptr<WatchState>& self, Now& now) {
        uint32_t events = (readable ? uint32_t(EPOLLIN | EPOLLRDHUP) : 0u) | (writable ? uint32_t(EPOLLOUT) : 0u);
        if (events == 0) return;
        epoll_event event{};
        event.events = events | EPOLLONESHOT;
        event.data.u64 = key;
        if (::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event) != 0) fire(EPOLLIN | EPOLLOUT, self, now);
    }

    // Under `mutex`: posts the loops' tasks of the waits that `events` answers and puts the
    // watcher thread's ones into `now`.
    void fire(uint32_t events, const std::shared_ptr<WatchState>& self, Now& now) {
        auto hand = [&](std::optional<Waiter>& waiter) {
            if (!waiter) return;
            Waiter taken = std::move(*waiter);
            waiter.reset();
            auto task = [state = self, ready = std::move(taken.ready)] {
                bool stillLive;
                {
                    std::lock_guard lock(state->mutex);
                    stillLive = state->live;
                }
                if (stillLive) ready();
            };
            if (taken.loop)
                taken.loop->post(std::move(task));
            else
                now.push_back(std::move(task));
        };
        constexpr uint32_t kFailed = EPOLLHUP | EPOLLERR;
        if (events & (EPOLLIN | EPOLLRDHUP | kFailed)) hand(readable);
        if (events & (EPOLLOUT | kFailed)) hand(writable);
    }

    // Asks for a wait (`loop` none: on the watcher's thread).
    static void ask(const std::shared_ptr<WatchState>& self, Wait wait, TaskLoop* loop, TaskLoop::Task ready) {
        Now now;
        {
            std::lock_guard lock(self->mutex);
            if (!self->live) return;
            (wait == Wait::Readable ? self->readable : self->writable) = Waiter{loop, std::move(ready)};
            if (self->failed)
                self->fire(wait == Wait::Readable ? EPOLLIN : EPOLLOUT, self, now);
            else
                self->rearm(self, now);
        }
        for (auto& task : now) task();
    }

    const int epoll;
    const int fd;
    const uint64_t key;
    std::mutex mutex;
    bool live = true;
    // The descriptor could not join the set: every wait is answered at once (the read or write
    // that follows tells why).
    bool failed = false;
    std::optional<Waiter> readable, writable;
};

SocketWatcher::Watch::~Watch() { cancel(); }

void SocketWatcher::Watch::when(Wait wait, TaskLoop& loop, TaskLoop::Task ready) {
    WatchState::ask(m_state, wait, &loop, std::move(ready));
}

void SocketWatcher::Watch::whenOnWatcherThread(Wait wait, TaskLoop::Task ready) {
    WatchState::ask(m_state, wait, nullptr, std::move(ready));
}

void SocketWatcher::Watch::cancel() {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->live) return;
    m_state->live = false;
    m_state->readable.reset();
    m_state->writable.reset();
    // Out of the set before the owner closes the descriptor (whose number may then be reused).
    if (!m_state->failed) ::epoll_ctl(m_state->epoll, EPOLL_CTL_DEL, m_state->fd, nullptr);
}

SocketWatcher::SocketWatcher() = default;

SocketWatcher::~SocketWatcher() {
    std::vector<std::shared_ptr<WatchState>> watches;
    {
        std::lock_guard lock(m_mutex);
        if (m_epoll < 0) return;
        for (auto& [key, weak] : m_watches)
            if (auto state = weak.lock()) watches.push_back(std::move(state));
    }
    for (auto& state : watches) {
        std::lock_guard lock(state->mutex);
        state->live = false;
        state->readable.reset();
        state->writable.reset();
    }
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    ::close(m_wake);
    ::close(m_epoll);
}

void SocketWatcher::run() {
    pthread_setname_np(pthread_self(), "peer sockets");
    epoll_event events[64];
    for (;;) {
        int n = ::epoll_wait(m_epoll, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == 0) return;  // the watcher ends
            std::shared_ptr<WatchState> state;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_watches.find(events[i].data.u64);
                if (it != m_watches.end()) state = it->second.lock();
            }
            if (!state) continue;
            WatchState::Now now;
            {
                std::lock_guard lock(state->mutex);
                if (!state->live) continue;
                state->fire(events[i].events, state, now);
                state->rearm(state, now);
            }
            for (auto& task : now) task();
        }
    }
}

std::unique_ptr<SocketWatcher::Watch> SocketWatcher::watch(int fd) {
    std::lock_guard lock(m_mutex);
    if (m_epoll < 0) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.u64 = 0;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake);
        m_thread = std::thread([this] { run(); });
    }
    std::erase_if(m_watches, [](const auto& entry) { return entry.second.expired(); });
    auto state = std::make_shared<WatchState>(m_epoll, fd, ++m_lastKey);
    epoll_event event{};
    event.events = EPOLLONESHOT;  // joined disabled: nothing is waited for yet
    event.data.u64 = state->key;
    state->failed = ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0;
    m_watches.emplace(state->key, state);
    return std::make_unique<Watch>(std::move(state));
}

}  // namespace quillmar::core::peer
