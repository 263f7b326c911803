#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_link.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/socket_watcher.h"
#include "host/core/peer/tunnel_relay.h"

namespace quillmar::core::peer {

// The peer's side of the tunnels of forwarded ports: for each tunnel a session opens, the peer
// connects to host:port as its own machine would and relays the tunnel's streams (TunnelRelay).
// The peer reaches loopback addresses only (127.0.0.0/8, ::1 and "localhost"), so no test traffic
// leaves the machine; any other host is refused at once. A target that refuses or goes away ends
// its tunnel only. Everything here runs on the peer's thread (the relays move their bytes on the
// watcher's).
class PeerTunnels {
  public:
    // Without a watcher the peer relays no sockets and refuses every tunnel.
    PeerTunnels(PeerContext& context, SocketWatcher* sockets);
    ~PeerTunnels();

    void open(Link& link, request::OpenTunnel& r);
    void close(Link& link, const request::CloseTunnel& r);
    // The connection went away: its tunnels end.
    void closeLink(Link& link);

    // "tunnels": one row per tunnel, in the order they were opened (the latest 256 of those
    // that ended): "session", "local_port", "host", "port", "bytes_up" (sent to the target),
    // "bytes_down" (received from it), "state" ("connecting", "open", "closed" or "refused")
    // and "error" (the reason of a refusal or a failure).
    void writeState(nlohmann::json& state) const;

  private:
    struct Row {
        std::string session;
        int32_t localPort = 0;
        std::string host;
        int32_t port = 0;
        std::string state = "connecting";
        std::string error;
        uint64_t up = 0, down = 0;
    };
    struct Tunnel {
        std::shared_ptr<Row> row;
        std::shared_ptr<TunnelStreams> streams;
        int fd = -1;  // while connecting
        std::unique_ptr<SocketWatcher::Watch> connecting;
        std::shared_ptr<TunnelRelay> relay;
    };
    using Key = std::pair<InputSource, uint64_t>;  // the link and the session's tunnel number

    void connected(Link& link, Key key);
    // Ends a tunnel: "refused" with `error` before it connected, else "closed".
    void end(Key key, const std::string& error);
    void keepRow(std::shared_ptr<Row> row);

    PeerContext& m_context;
    SocketWatcher* m_sockets;
    std::map<Key, Tunnel> m_tunnels;
    std::deque<std::shared_ptr<Row>> m_rows;
};

// Whether the peer may connect to `host`: an address of 127.0.0.0/8, ::1, or "localhost".
bool isLoopbackHost(const std::string& host);

}  // namespace quillmar::core::peer
