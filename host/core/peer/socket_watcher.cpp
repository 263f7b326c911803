#include "host/core/peer/socket_watcher.h"

#include <pthread.h>

#include <optional>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>

namespace quillmar::core::peer {

// The descriptor lives on the watcher's thread: it is made, waited on and let go there, in the
// order asked (so a socket watched again after a cancel is let go before it is taken again).
// `live` is guarded by `mutex`, which a completed wait holds while it posts, so that cancel()
// ends the posting.
struct SocketWatcher::WatchState {
    WatchState(asio::io_context& io, int fd) : io(io), fd(fd) {}

    // On the watcher's thread. A descriptor that cannot be watched is reported ready at every
    // wait: the read or write that follows tells why.
    void open() {
        std::error_code error;
        descriptor.emplace(io);
        descriptor->assign(fd, error);
        if (error) {
            descriptor.reset();
            failed = true;
        }
    }

    // On the watcher's thread.
    void close() {
        if (!descriptor) return;
        std::error_code ignored;
        descriptor->cancel(ignored);
        descriptor->release();
        descriptor.reset();
    }

    asio::io_context& io;
    const int fd;
    std::optional<asio::posix::stream_descriptor> descriptor;
    bool failed = false;
    std::mutex mutex;
    bool live = true;
};

SocketWatcher::Watch::~Watch() { cancel(); }

void SocketWatcher::Watch::when(Wait wait, TaskLoop& loop, TaskLoop::Task ready) {
    asio::post(m_state->io, [state = m_state, wait, &loop, ready = std::move(ready)]() mutable {
        auto done = [state, &loop, ready = std::move(ready)](const std::error_code& error) {
            if (error == asio::error::operation_aborted) return;
            std::lock_guard lock(state->mutex);
            if (!state->live) return;
            loop.post([state, ready] {
                bool live;
                {
                    std::lock_guard lock(state->mutex);
                    live = state->live;
                }
                if (live) ready();
            });
        };
        if (state->failed) return done({});
        if (!state->descriptor) return;
        auto type = wait == Wait::Readable ? asio::posix::stream_descriptor::wait_read
                                           : asio::posix::stream_descriptor::wait_write;
        state->descriptor->async_wait(type, std::move(done));
    });
}

void SocketWatcher::Watch::cancel() {
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->live) return;
        m_state->live = false;
    }
    asio::post(m_state->io, [state = m_state] { state->close(); });
}

SocketWatcher::SocketWatcher() = default;

SocketWatcher::~SocketWatcher() {
    if (!m_io) return;
    asio::post(*m_io, [this] {
        for (auto& weak : m_watches)
            if (auto state = weak.lock()) {
                {
                    std::lock_guard lock(state->mutex);
                    state->live = false;
                }
                state->close();
            }
        m_io->stop();
    });
    m_thread.join();
}

std::unique_ptr<SocketWatcher::Watch> SocketWatcher::watch(int fd) {
    std::lock_guard lock(m_mutex);
    if (!m_io) {
        m_io = std::make_unique<asio::io_context>(1);
        m_thread = std::thread([io = m_io.get()] {
            pthread_setname_np(pthread_self(), "peer sockets");
            auto work = asio::make_work_guard(*io);
            io->run();
        });
    }
    std::erase_if(m_watches, [](const std::weak_ptr<WatchState>& w) { return w.expired(); });
    auto state = std::make_shared<WatchState>(*m_io, fd);
    asio::post(*m_io, [state] { state->open(); });
    m_watches.push_back(state);
    return std::make_unique<Watch>(std::move(state));
}

}  // namespace quillmar::core::peer
