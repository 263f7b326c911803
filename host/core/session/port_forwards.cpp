/*
 * Forwards local TCP ports over a peer connection by accepting clients on loopback listeners and
 * giving each one a relay. open() binds a port and arms a watch; when a client waits, accept()
 * runs on the peer's loop, asks the peer to open a tunnel and starts a TunnelRelay on the socket.
 * Listeners, connection and loop are shared under a mutex, while the tunnel table belongs to the
 * loop, which is why closing a port posts the tunnel part there. setConnection() has to come
 * before open().
 */
#include "host/core/session/port_forwards.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "host/core/peer/tunnel_relay.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::session {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kLogTarget = "quillmar_core::session";
constexpr int kBacklog = 64;

Error cannotListen(int port, int error) {
    return Error{ErrorKind::Other, "cannot listen on local port " + std::to_string(port) + ": " + std::strerror(error)};
}

// A listening socket on 127.0.0.1:port, or the error naming the port and the reason.
vorn_common::Result<int> listenOn(int port) {
    // The socket must not block, as accept() below takes clients until the system reports that
    // none is left.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return cannotListen(port, errno);
    int on = 1;
    // A port whose last connections linger in TIME_WAIT may be listened on again at once; one
    // that another socket listens on still may not.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
        // close() may overwrite errno, so the reason from bind() or listen() is kept first.
        int error = errno;
        ::close(fd);
        return cannotListen(port, error);
    }
    return fd;
}

}  // namespace

// Owned by shared_ptr because callbacks can come after PortForwards is gone. Watches and relays
// refer to it weakly, while the tasks posted by close() and closeAll() keep it alive until the
// tunnels are ended.
struct PortForwards::Shared : std::enable_shared_from_this<Shared> {
    struct Listener {
        int fd = -1;
        std::unique_ptr<peer::SocketWatcher::Watch> watch;
        state::PortForward forward;
    };
    struct Tunnel {
        int localPort = 0;
        std::shared_ptr<peer::TunnelRelay> relay;
    };

    explicit Shared(peer::SocketWatcher& sockets) : sockets(sockets) {}

    // Waits for the next client of a listener (any thread, under `mutex`).
    void arm(Listener& listener) {
        // The callback carries the port and not the listener, which may have left the map by the
        // time the loop runs it; accept() looks it up again.
        listener.watch->when(peer::SocketWatcher::Wait::Readable, *loop,
                             [weak = weak_from_this(), port = listener.forward.localPort] {
                                 if (auto self = weak.lock()) self->accept(port);
                             });
    }

    // On the loop: the clients waiting at a listener, each a new tunnel.
    void accept(int port) {
        std::vector<int> clients;
        state::PortForward forward;
        std::shared_ptr<peer::PeerConnection> conn;
        {
            // The lock covers taking the clients and copying what they need; the requests and
            // relays below run without it, so open() and close() on other threads do not wait for
            // them.
            std::lock_guard lock(mutex);
            auto it = listeners.find(port);
            if (it == listeners.end()) return;
            // With no client left, accept4() fails with EAGAIN and ends the loop. Another error
            // ends it too, and the listener is armed again in either case.
            for (int fd; (fd = ::accept4(it->second.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                clients.push_back(fd);
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                VORN_WARN(kLogTarget, "local port {}: cannot accept: {}", port, std::strerror(errno));
            forward = it->second.forward;
            conn = connection;
            arm(it->second);
        }
        for (int fd : clients) {
            if (!conn || conn->closed()) {
                ::close(fd);
                continue;
            }
            uint64_t id = nextTunnel++;
            // The same streams go into the request and into the relay, which joins the peer's side
            // to the client's socket. The request is sent first, so that OpenTunnel precedes a
            // CloseTunnel with the same id.
            auto streams = std::make_shared<peer::TunnelStreams>(peer::kTunnelWindow);
            conn->request(
                peer::request::OpenTunnel{id, forward.localPort, forward.remoteHost, forward.remotePort, streams});
            auto relay = peer::TunnelRelay::start(fd, streams, peer::TunnelRelay::Side::Session, sockets, *loop,
                                                  [weak = weak_from_this(), id](const std::string& error) {
                                                      if (auto self = weak.lock()) self->ended(id, error);
                                                  });
            // An ended() that ran before this point would have found no entry for the id, so a
            // relay that has already stopped is closed here instead of being stored.
            if (relay->stopped())
                conn->request(peer::request::CloseTunnel{id, relay->bytesIn(), relay->bytesOut()});
            else
                tunnels[id] = Tunnel{forward.localPort, std::move(relay)};
        }
    }

    // On the loop: a tunnel whose relay ended by itself.
    void ended(uint64_t id, const std::string& error) {
        auto it = tunnels.find(id);
        // The entry is gone when endTunnel() came first, for example after close(), and nothing is
        // left to end.
        if (it == tunnels.end()) return;
        if (!error.empty()) VORN_DEBUG(kLogTarget, "local port {}: a tunnel ended: {}", it->second.localPort, error);
        endTunnel(it);
    }

    // On the loop.
    void endTunnel(std::map<uint64_t, Tunnel>::iterator it) {
        // The entry is erased before stop(), so an ended() for the same id finds nothing and
        // CloseTunnel is not sent twice. The id is copied because erasing invalidates the
        // iterator.
        auto relay = std::move(it->second.relay);
        uint64_t id = it->first;
        tunnels.erase(it);
        relay->stop();
        std::shared_ptr<peer::PeerConnection> conn;
        {
            std::lock_guard lock(mutex);
            conn = connection;
        }
        if (conn) conn->request(peer::request::CloseTunnel{id, relay->bytesIn(), relay->bytesOut()});
    }

    // On the loop: the tunnels of a port (none: of every port).
    void endTunnels(std::optional<int> port) {
        for (auto it = tunnels.begin(); it != tunnels.end();) {
            // endTunnel() erases the current entry, so the next position is taken beforehand;
            // other map iterators stay valid.
            auto next = std::next(it);
            if (!port || it->second.localPort == *port) endTunnel(it);
            it = next;
        }
    }

    // Needs `mutex` held. The watch is cancelled before the descriptor is closed, because the
    // system may give the same number to another socket at once.
    void shut(Listener& listener) {
        listener.watch->cancel();
        ::close(std::exchange(listener.fd, -1));
    }

    peer::SocketWatcher& sockets;
    mutable std::mutex mutex;  // guards the members below
    std::map<int, Listener> listeners;
    std::shared_ptr<peer::PeerConnection> connection;
    // Null until setConnection(). open() refuses until then, so an entry in `listeners` implies a
    // loop, on which arm() and close() rely.
    peer::TaskLoop* loop = nullptr;
    // On the loop only.
    std::map<uint64_t, Tunnel> tunnels;
    uint64_t nextTunnel = 1;
};

PortForwards::PortForwards(peer::SocketWatcher& sockets) : m_shared(std::make_shared<Shared>(sockets)) {}

PortForwards::~PortForwards() { closeAll(); }

void PortForwards::setConnection(std::shared_ptr<peer::PeerConnection> connection, peer::TaskLoop& loop) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->connection = std::move(connection);
    m_shared->loop = &loop;
}

vorn_common::Status PortForwards::open(const state::PortForward& forward) {
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->loop) return Error{ErrorKind::InvalidInput, "the session is not connected to a peer"};
    if (m_shared->listeners.contains(forward.localPort)) return cannotListen(forward.localPort, EADDRINUSE);
    auto fd = listenOn(forward.localPort);
    if (!fd.ok()) return fd.error();
    // The entry is made after the socket listens, so a port that cannot be bound leaves nothing in
    // the map.
    auto& listener = m_shared->listeners[forward.localPort];
    listener.fd = fd.value();
    listener.watch = m_shared->sockets.watch(listener.fd);
    listener.forward = forward;
    m_shared->arm(listener);
    return {};
}

vorn_common::Status PortForwards::probe(int localPort) {
    auto fd = listenOn(localPort);
    if (!fd.ok()) return fd.error();
    ::close(fd.value());
    return {};
}

bool PortForwards::listening(int localPort) const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->listeners.contains(localPort);
}

void PortForwards::close(int localPort) {
    peer::TaskLoop* loop;
    {
        std::lock_guard lock(m_shared->mutex);
        auto it = m_shared->listeners.find(localPort);
        if (it == m_shared->listeners.end()) return;
        m_shared->shut(it->second);
        m_shared->listeners.erase(it);
        loop = m_shared->loop;
    }
    // accept() runs on the same loop, so a round already under way finishes first and its new
    // tunnels are ended by this task as well.
    loop->post([shared = m_shared, localPort] { shared->endTunnels(localPort); });
}

void PortForwards::closeAll() {
    peer::TaskLoop* loop;
    {
        std::lock_guard lock(m_shared->mutex);
        for (auto& [port, listener] : m_shared->listeners) m_shared->shut(listener);
        m_shared->listeners.clear();
        loop = m_shared->loop;
    }
    // Without a loop no listener was ever opened, so there are no tunnels to end.
    if (loop) loop->post([shared = m_shared] { shared->endTunnels(std::nullopt); });
}

}  // namespace quillmar::core::session
