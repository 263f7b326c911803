#pragma once

#include <memory>
#include <vector>

#include "host/core/peer/peer_connection.h"
#include "host/core/peer/socket_watcher.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/stores/peer_store.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::session {

// The forwarded local ports of one port-forward session: a listener on 127.0.0.1 (never another
// address) for each forward, and for each client it accepts a tunnel carried over the session's
// connection to its peer (request::OpenTunnel), which connects to the forward's host and port.
// The listeners and the tunnels' sockets are waited on through the SocketWatcher: clients are
// accepted and tunnels opened and ended on the loop of the connection's peer, and the tunnels'
// bytes move on the watcher's thread (TunnelRelay): no thread per socket.
//
// open(), close() and closeAll() may be called from any thread. A closed listener refuses new
// connections as soon as close() returns; its tunnels end on the loop soon after.
class PortForwards {
  public:
    explicit PortForwards(peer::SocketWatcher& sockets);
    ~PortForwards();  // closeAll()
    PortForwards(const PortForwards&) = delete;
    PortForwards& operator=(const PortForwards&) = delete;

    // The connection the tunnels go over and the loop of its peer, which serves them (outliving
    // this object). Before it is set no port is listened on; after the connection closed a
    // client that connects is turned away.
    void setConnection(std::shared_ptr<peer::PeerConnection> connection, peer::TaskLoop& loop);

    // Listens on 127.0.0.1 at the forward's local port. The error names the port and the system's
    // reason (a port this session listens on already is refused too).
    vorn_common::Status open(const state::PortForward& forward);
    // Whether 127.0.0.1 at `localPort` could be listened on now (bound and let go again), with
    // the error open() would give.
    static vorn_common::Status probe(int localPort);
    bool listening(int localPort) const;
    // Stops listening on a port and ends its tunnels.
    void close(int localPort);
    // Stops every listener and ends every tunnel.
    void closeAll();

  private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace quillmar::core::session
