#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/core/peer/byte_stream.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/socket_watcher.h"
#include "host/core/peer/task_loop.h"

namespace quillmar::core::peer {

// One end of a tunnel: relays a connected TCP socket and the tunnel's two streams on a TaskLoop,
// waiting on the socket through the SocketWatcher and on the streams through their wake-ups, so
// no thread waits for one tunnel. What the socket sends goes into `fromSocket`, only as much as
// its window has credit for (a slow reader at the other end holds this socket back); what
// `toSocket` carries is written to the socket as fast as the socket takes it.
//
// A close travels as TCP's does: the socket's end finishes `fromSocket`; the end of `toSocket`,
// once what it carried is written, shuts the socket for writing. The relay stops when both
// directions are done, when the other end went away (it cancelled `fromSocket` and ended
// `toSocket`), or at an error. Once stopped the socket is closed, `toSocket` is cancelled and
// `fromSocket` finished, so the other end stops too. Everything runs on the loop; the loop and
// the watcher outlive the relay.
class TunnelRelay : public std::enable_shared_from_this<TunnelRelay> {
  public:
    // Called once on the loop when the relay stops by itself: an empty text when a side closed,
    // else the system's reason.
    using Ended = std::function<void(const std::string& error)>;
    enum class Side { Session, Peer };

    // Takes `fd` (a connected socket). The session's end reads `up` from the socket and writes
    // `down` to it; the peer's end the other way round. From the loop.
    static std::shared_ptr<TunnelRelay> start(int fd, std::shared_ptr<TunnelStreams> streams, Side side,
                                              SocketWatcher& sockets, TaskLoop& loop, Ended ended);
    ~TunnelRelay();

    // Ends the relay without calling `ended` (nothing happens when it ended already). From the loop.
    void stop();
    bool stopped() const { return m_fd < 0; }

    // Bytes read from the socket and bytes written to it so far.
    uint64_t bytesIn() const { return m_bytesIn; }
    uint64_t bytesOut() const { return m_bytesOut; }

  private:
    TunnelRelay(int fd, std::shared_ptr<TunnelStreams> streams, Side side, SocketWatcher& sockets, TaskLoop& loop,
                Ended ended);
    // Socket to `fromSocket`, and `toSocket` to the socket: each runs until it has to wait.
    void pumpIn();
    void pumpOut();
    // Runs `pump` on the loop later, if the relay is still there.
    ByteStream::Wake later(void (TunnelRelay::*pump)());
    void end(const std::string& error);

    int m_fd;
    std::shared_ptr<TunnelStreams> m_streams;
    ByteStream& m_fromSocket;
    ByteStream& m_toSocket;
    std::unique_ptr<SocketWatcher::Watch> m_watch;
    TaskLoop& m_loop;
    Ended m_ended;
    std::string m_pending;   // taken from `toSocket`, not written to the socket yet
    bool m_inDone = false;   // the socket ended
    bool m_outDone = false;  // `toSocket` ended and the socket is shut for writing
    uint64_t m_bytesIn = 0;
    uint64_t m_bytesOut = 0;
};

// The most a tunnel moves in one read or write.
inline constexpr size_t kTunnelChunk = 64 * 1024;
// The credit window of each direction of a tunnel.
inline constexpr size_t kTunnelWindow = 256 * 1024;

}  // namespace quillmar::core::peer
