#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/core/peer/byte_stream.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/socket_watcher.h"
#include "host/core/peer/task_loop.h"

namespace quillmar::core::peer {

// One end of a tunnel: relays a connected TCP socket and the tunnel's two streams. What the
// socket sends goes into `fromSocket`, only as much as its window has credit for (a slow reader
// at the other end holds this socket back); what `toSocket` carries is written to the socket as
// fast as the socket takes it.
//
// The bytes move without a hop to a loop: the pumps run on the SocketWatcher's thread when the
// socket is ready, and on the thread of a stream's wake-up when the other end read or wrote (the
// other relay's pumps, or the loop). One thread at a time runs them; a wake-up while they run
// makes that thread run them again, so no thread waits for another's pumps, no lock is held
// across them and no thread waits for one tunnel. start() and stop() are the loop's, and so is
// `ended`.
//
// A close travels as TCP's does: the socket's end finishes `fromSocket`; the end of `toSocket`,
// once what it carried is written, shuts the socket for writing. The relay stops when both
// directions are done, when the other end went away (it cancelled `fromSocket` and ended
// `toSocket`), or at an error. Once stopped the socket is closed, `toSocket` is cancelled and
// `fromSocket` finished, so the other end stops too. The loop and the watcher outlive the relay.
class TunnelRelay : public std::enable_shared_from_this<TunnelRelay> {
  public:
    // Posted once to the loop when the relay stopped by itself (and was not stopped meanwhile):
    // an empty text when a side closed, else the system's reason.
    using Ended = std::function<void(const std::string& error)>;
    enum class Side { Session, Peer };

    // Takes `fd` (a connected socket). The session's end reads `up` from the socket and writes
    // `down` to it; the peer's end the other way round. From the loop.
    static std::shared_ptr<TunnelRelay> start(int fd, std::shared_ptr<TunnelStreams> streams, Side side,
                                              SocketWatcher& sockets, TaskLoop& loop, Ended ended);
    ~TunnelRelay();

    // Ends the relay without calling `ended` (nothing happens when it ended already); once it
    // returns no byte moves any more and the counts stay as they are. From the loop, never from a
    // stream's wake-up: it waits for a thread that pumps now to finish its run.
    void stop();
    bool stopped() const { return m_stopped.load(); }

    // Bytes read from the socket and bytes written to it so far.
    uint64_t bytesIn() const { return m_bytesIn.load(); }
    uint64_t bytesOut() const { return m_bytesOut.load(); }

  private:
    TunnelRelay(int fd, std::shared_ptr<TunnelStreams> streams, Side side, SocketWatcher& sockets, TaskLoop& loop,
                Ended ended);
    // Runs the pumps on this thread, unless another thread runs them now: that one then runs
    // them once more. The thread that runs them owns the socket and the members below it.
    void kick();
    // Socket to `fromSocket`, and `toSocket` to the socket, each until it has to wait.
    void pumpIn();
    void pumpOut();
    // A wake-up that kicks the relay if it is still there.
    ByteStream::Wake kicker();
    // The relay stops by itself and posts `ended`.
    void end(const std::string& error);
    // Closes the socket and ends both streams; answers whether this call did.
    bool shut();

    int m_fd;
    std::shared_ptr<TunnelStreams> m_streams;
    ByteStream& m_fromSocket;
    ByteStream& m_toSocket;
    std::unique_ptr<SocketWatcher::Watch> m_watch;
    TaskLoop& m_loop;
    Ended m_ended;  // on the loop
    // Kicks not answered yet: non-zero while a thread runs the pumps. The thread that raises it
    // from zero runs them, so one thread at a time does, and none waits for another.
    std::atomic<uint32_t> m_kicks{0};
    std::atomic<bool> m_stopping{false};  // stop() asked the pumping thread to shut
    std::atomic<bool> m_stopped{false};
    // Taken from `toSocket` and not written to the socket yet: m_pending[m_sent, m_held).
    std::unique_ptr<char[]> m_pending;
    size_t m_sent = 0, m_held = 0;
    bool m_inDone = false;   // the socket ended
    bool m_outDone = false;  // `toSocket` ended and the socket is shut for writing
    std::atomic<uint64_t> m_bytesIn{0};
    std::atomic<uint64_t> m_bytesOut{0};
};

// The most a tunnel moves in one read or write.
inline constexpr size_t kTunnelChunk = 64 * 1024;
// The credit window of each direction of a tunnel.
inline constexpr size_t kTunnelWindow = 256 * 1024;

}  // namespace quillmar::core::peer
