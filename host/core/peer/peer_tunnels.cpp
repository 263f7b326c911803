/*
 * Connects the tunnels of sessions to local sockets and reports how each went. open() adds a row
 * for the report and a map entry, then starts a non-blocking connect; connected() takes the result
 * and hands the socket to a TunnelRelay; end() removes the entry again, for refusals, closes and
 * relay ends alike. Rows are shared between the map and the report and outlive their tunnel, so an
 * ended one still shows in writeState(). A descriptor belongs to the Tunnel until the relay gets
 * it.
 */
#include "host/core/peer/peer_tunnels.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::peer {
namespace {

constexpr const char* kLogTarget = "quillmar_core::peer";
constexpr size_t kEndedRowsKept = 256;
constexpr const char* kNotLoopback = "the peer connects to loopback addresses only";

// The address of a loopback host, filled into `address`; false for any other host.
bool loopbackAddress(const std::string& host, sockaddr_storage& address, socklen_t& length) {
    // inet_pton reads numeric addresses only, so "localhost" is mapped by hand and no other name
    // is looked up.
    std::string name = host == "localhost" ? std::string("127.0.0.1") : host;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    address = {};
    if (::inet_pton(AF_INET, name.c_str(), &v4->sin_addr) == 1) {
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) return false;
        v4->sin_family = AF_INET;
        length = sizeof *v4;
        return true;
    }
    if (::inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return false;
        v6->sin6_family = AF_INET6;
        length = sizeof *v6;
        return true;
    }
    return false;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
    sockaddr_storage address;
    socklen_t length;
    return loopbackAddress(host, address, length);
}

PeerTunnels::PeerTunnels(PeerContext& context, SocketWatcher* sockets) : m_context(context), m_sockets(sockets) {}

PeerTunnels::~PeerTunnels() {
    for (auto& [key, tunnel] : m_tunnels) {
        if (tunnel.relay) tunnel.relay->stop();
        if (tunnel.connecting) tunnel.connecting->cancel();
        if (tunnel.fd >= 0) ::close(tunnel.fd);
        tunnel.streams->down.finish();
        tunnel.streams->up.cancel();
    }
}

// Drops ended rows from the front and passes over those still connecting or open: with 257 ended
// rows, the first of them goes. This happens when a row is added, not when a tunnel ends.
void PeerTunnels::keepRow(std::shared_ptr<Row> row) {
    m_rows.push_back(std::move(row));
    size_t ended = 0;
    for (const auto& r : m_rows) ended += r->state == "closed" || r->state == "refused";
    for (auto it = m_rows.begin(); ended > kEndedRowsKept && it != m_rows.end();) {
        if ((*it)->state == "closed" || (*it)->state == "refused") {
            it = m_rows.erase(it);
            --ended;
        } else {
            ++it;
        }
    }
}

void PeerTunnels::open(Link& link, request::OpenTunnel& r) {
    if (!r.streams) return;
    Key key{link.id, r.tunnel};
    auto row = std::make_shared<Row>();
    row->session = link.params.sessionId;
    row->localPort = r.localPort;
    row->host = r.host;
    row->port = r.port;
    keepRow(row);
    // refuse() would not do for a duplicate: the key belongs to the tunnel that is open already,
    // and end() would take that one down.
    if (m_tunnels.contains(key)) {
        row->state = "refused";
        row->error = "the tunnel is open already";
        r.streams->down.finish();
        return;
    }
    // Entered before the checks below, so that refuse() can go through end(), which needs the
    // entry to mark the row and end the streams.
    m_tunnels[key].row = row;
    m_tunnels[key].streams = r.streams;
    auto refuse = [&](const std::string& error) {
        end(key, error);
        link.conn->deliver(event::TunnelOpened{r.tunnel, error});
    };
    sockaddr_storage address;
    socklen_t length = 0;
    if (!m_sockets) return refuse("this peer relays no sockets");
    if (link.phase != Phase::Connected) return refuse("the connection is not logged in");
    if (r.port < 1 || r.port > 65535 || !loopbackAddress(r.host, address, length)) return refuse(kNotLoopback);
    reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(uint16_t(r.port));  // same place in v6
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return refuse(std::strerror(errno));
    // EINPROGRESS is the normal start of a non-blocking connect; the outcome is known once the
    // socket turns writable.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        // Taken before close(), which may change errno.
        std::string error = std::strerror(errno);
        ::close(fd);
        return refuse(error);
    }
    auto& tunnel = m_tunnels[key];
    tunnel.fd = fd;
    tunnel.connecting = m_sockets->watch(fd);
    // The link is looked up again by its ID, as it may be gone when the socket turns writable; the
    // tunnel is then closed without an event.
    tunnel.connecting->when(SocketWatcher::Wait::Writable, m_context.loop(), [this, key] {
        for (const auto& l : m_context.links())
            if (l->id == key.first) return connected(*l, key);
        end(key, {});
    });
}

void PeerTunnels::connected(Link& link, Key key) {
    auto it = m_tunnels.find(key);
    if (it == m_tunnels.end()) return;
    Tunnel& tunnel = it->second;
    int error = 0;
    socklen_t size = sizeof error;
    // Writable alone does not mean connected: SO_ERROR holds the result of the connect, 0 for
    // success.
    if (::getsockopt(tunnel.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
        end(key, std::strerror(error));
        link.conn->deliver(event::TunnelOpened{key.second, std::strerror(error)});
        return;
    }
    tunnel.connecting->cancel();
    tunnel.connecting.reset();
    tunnel.row->state = "open";
    // From here the descriptor is the relay's; -1 keeps end() and the destructor from closing it
    // as well.
    int fd = std::exchange(tunnel.fd, -1);
    auto row = tunnel.row;
    link.conn->deliver(event::TunnelOpened{key.second, {}});
    auto relay = TunnelRelay::start(fd, tunnel.streams, TunnelRelay::Side::Peer, *m_sockets, m_context.loop(),
                                    [this, key](const std::string& error) { end(key, error); });
    // The relay may have ended (and the tunnel with it) before it was handed back.
    if (auto again = m_tunnels.find(key); again != m_tunnels.end()) {
        again->second.relay = std::move(relay);
    } else {
        row->up = relay->bytesOut();
        row->down = relay->bytesIn();
    }
}

void PeerTunnels::close(Link& link, const request::CloseTunnel& r) { end({link.id, r.tunnel}, {}); }

void PeerTunnels::closeLink(Link& link) {
    // Keys sort by link first, so tunnel number 0 leads to the link's first entry. The iterator
    // steps on before end() erases the entry it was at.
    for (auto it = m_tunnels.lower_bound({link.id, 0}); it != m_tunnels.end() && it->first.first == link.id;)
        end((it++)->first, {});
}

void PeerTunnels::end(Key key, const std::string& error) {
    auto it = m_tunnels.find(key);
    if (it == m_tunnels.end()) return;
    // Out of the map before anything is stopped, so an end() for the same key in the meantime
    // finds nothing to do.
    Tunnel tunnel = std::move(it->second);
    m_tunnels.erase(it);
    auto& row = *tunnel.row;
    if (tunnel.relay) {
        tunnel.relay->stop();
        row.up = tunnel.relay->bytesOut();
        row.down = tunnel.relay->bytesIn();
    }
    if (tunnel.connecting) tunnel.connecting->cancel();
    if (tunnel.fd >= 0) ::close(tunnel.fd);
    // The peer writes `down` and reads `up`, so it finishes the one and cancels the other.
    tunnel.streams->down.finish();
    tunnel.streams->up.cancel();
    row.state = row.state == "connecting" && !error.empty() ? "refused" : "closed";
    row.error = error;
    if (!error.empty())
        VORN_DEBUG(kLogTarget, "peer {}: tunnel to {}:{} ended: {}", m_context.id(), row.host, row.port, error);
}

void PeerTunnels::writeState(nlohmann::json& state) const {
    auto rows = nlohmann::json::array();
    for (const auto& row : m_rows) {
        // A row gets its totals only when its tunnel ends; for a running one the relay's counts
        // are read.
        uint64_t up = row->up, down = row->down;
        for (const auto& [key, tunnel] : m_tunnels)
            if (tunnel.row == row && tunnel.relay) {
                up = tunnel.relay->bytesOut();
                down = tunnel.relay->bytesIn();
            }
        rows.push_back({{"session", row->session},
                        {"local_port", row->localPort},
                        {"host", row->host},
                        {"port", row->port},
                        {"bytes_up", up},
                        {"bytes_down", down},
                        {"state", row->state},
                        {"error", row->error}});
    }
    state["tunnels"] = rows;
}

}  // namespace quillmar::core::peer
