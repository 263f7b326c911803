#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmar::core::peer {

template <class Protocol>
class Connection;

// The end that answers a connection: a simulated peer that sessions call, or what takes the
// clients that call us. `Protocol` names what the connection carries: `Hello` (what the
// dialling end says as it connects), `Up` (its messages) and `Down` (the answering end's).
template <class Protocol>
class Endpoint {
  public:
    virtual ~Endpoint() = default;
    // A message of the dialling end, called on that end's thread: hand it on, do not wait.
    virtual void receive(std::shared_ptr<Connection<Protocol>> from, typename Protocol::Up message) = 0;
    // The dialling end closed the connection (called once, on its thread).
    virtual void hungUp(std::shared_ptr<Connection<Protocol>> from) = 0;
};

// A connection between two ends, the only way they reach each other: the dialling end sends
// `Up` messages to the answering end's receive(); the answering end delivers `Down` messages
// to the dialling end's listener, on the answering end's thread, one at a time. Either end may
// end it (close() from the dialling end, end() from the answering one); from then on nothing
// passes either way: no message reaches the other end, and once close() or end() has returned
// no listener call is under way (except when it is called from inside that call).
template <class Protocol>
class Connection : public std::enable_shared_from_this<Connection<Protocol>> {
  public:
    using Hello = typename Protocol::Hello;
    using Up = typename Protocol::Up;
    using Down = typename Protocol::Down;
    using Listener = std::function<void(Down&&)>;
    using Ended = std::function<void()>;

    Connection(std::weak_ptr<Endpoint<Protocol>> answering, Hello hello)
        : m_answering(std::move(answering)), m_hello(std::move(hello)) {}

    const Hello& params() const { return m_hello; }

    // The dialling end. `ended` is called when the answering end ends the connection (on its
    // thread), not after close().
    // Not from inside the listener.
    void setListener(Listener listener, Ended ended = {}) {
        std::lock_guard delivering(m_delivering);
        std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
        m_ended = std::move(ended);
    }
    void request(Up message) {
        if (closed()) return;
        if (auto answering = m_answering.lock()) answering->receive(this->shared_from_this(), std::move(message));
    }
    void close() {
        if (!shut()) return;
        if (auto answering = m_answering.lock()) answering->hungUp(this->shared_from_this());
    }
    bool closed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    // The answering end: hands one message to the dialling end's listener.
    void deliver(Down message) {
        std::lock_guard delivering(m_delivering);
        {
            std::lock_guard lock(m_mutex);
            if (m_closed || !m_listener) return;
        }
        m_deliverer = std::this_thread::get_id();
        m_listener(std::move(message));
        m_deliverer = std::thread::id();
    }
    void end() {
        if (!shut()) return;
        Ended ended;
        {
            std::lock_guard lock(m_mutex);
            ended = std::move(m_ended);
            m_ended = nullptr;
        }
        if (ended) ended();
    }

  private:
    // Marks the connection closed and waits for a delivery under way on another thread; answers
    // whether this call closed it. The listener goes with it.
    bool shut() {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return false;
            m_closed = true;
        }
        if (m_deliverer.load() != std::this_thread::get_id()) {
            std::lock_guard delivering(m_delivering);
            m_listener = nullptr;
        }
        return true;
    }

    std::weak_ptr<Endpoint<Protocol>> m_answering;
    Hello m_hello;
    mutable std::mutex m_mutex;  // guards m_closed and m_ended
    bool m_closed = false;
    Ended m_ended;
    // Held by a delivery; the listener is called, set and dropped under it.
    std::mutex m_delivering;
    Listener m_listener;
    std::atomic<std::thread::id> m_deliverer;
};

}  // namespace quillmar::core::peer
