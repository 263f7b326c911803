/*
 * Moves bytes both ways between a connected socket and a tunnel's two streams without ever
 * blocking on either. kick() runs pumpIn() and pumpOut(), and each goes on until its direction is
 * done, the relay ends or it must wait; before waiting it leaves a wake-up that kicks again. An
 * end met by the pumps closes the socket there and posts the callback to the loop. stop() instead
 * drops the callback, has the shutting done by whichever thread is pumping, and waits for it.
 */
#include "host/core/peer/tunnel_relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quillmar::core::peer {

std::shared_ptr<TunnelRelay> TunnelRelay::start(int fd, std::shared_ptr<TunnelStreams> streams, Side side,
                                                SocketWatcher& sockets, TaskLoop& loop, Ended ended) {
    std::shared_ptr<TunnelRelay> relay(new TunnelRelay(fd, std::move(streams), side, sockets, loop, std::move(ended)));
    // Comes after the shared_ptr owns the relay: the wake-ups are made from weak_from_this(),
    // which would still be empty in the constructor.
    relay->kick();
    return relay;
}

// The two sides bind the same streams crosswise, so what one relay reads from its socket the other
// writes to its own. The references point into what m_streams keeps alive, so m_streams must stay
// declared before them.
TunnelRelay::TunnelRelay(int fd, std::shared_ptr<TunnelStreams> streams, Side side, SocketWatcher& sockets,
                         TaskLoop& loop, Ended ended)
    : m_fd(fd),
      m_streams(std::move(streams)),
      m_fromSocket(side == Side::Session ? m_streams->up : m_streams->down),
      m_toSocket(side == Side::Session ? m_streams->down : m_streams->up),
      m_watch(sockets.watch(fd)),
      m_loop(loop),
      m_ended(std::move(ended)),
      m_pending(new char[kTunnelChunk]) {}

TunnelRelay::~TunnelRelay() { stop(); }

// Holds the relay weakly, so a wake-up left in a stream or the watcher does not keep it alive;
// while a kick runs, `self` does.
ByteStream::Wake TunnelRelay::kicker() {
    return [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->kick();
    };
}

void TunnelRelay::kick() {
    // Every kick while the pumps run makes them run again here; a kick never waits, so the two
    // ends may kick each other from their pumps. The count hands the relay's members from one
    // pumping thread to the next.
    if (m_kicks.fetch_add(1) != 0) return;
    uint32_t unanswered = 1;
    do {
        if (m_stopping) {
            shut();
        } else {
            pumpIn();
            pumpOut();
        }
        // Takes off only the kicks seen before this run. If two arrive during the first run the
        // count is 3: subtracting 1 leaves 2 unanswered, one more run answers both, and
        // subtracting 2 gives 0. A wake-up that fires inside a pump is likewise only counted, so
        // the pumps never nest.
        unanswered = m_kicks.fetch_sub(unanswered) - unanswered;
    } while (unanswered != 0);
}

void TunnelRelay::pumpIn() {
    char buffer[kTunnelChunk];
    while (!stopped() && !m_inDone) {
        if (m_fromSocket.cancelled()) return end({});
        // With a window of 262144 bytes and 200000 queued, at most 62144 are read although the
        // buffer holds 65536. At no credit the bytes stay in the socket until the stream's reader
        // makes room.
        size_t credit = m_fromSocket.window() - m_fromSocket.queued();
        if (credit == 0) return m_fromSocket.whenWritable(kicker());
        ssize_t got = ::recv(m_fd, buffer, std::min(credit, sizeof buffer), MSG_DONTWAIT);
        if (got > 0) {
            // The only writer: what fits now still fits.
            m_fromSocket.write(std::string_view(buffer, size_t(got)));
            m_bytesIn += uint64_t(got);
        } else if (got == 0) {
            // At least one byte was asked for, so 0 can only mean that the remote side finished
            // sending. The other direction may go on; whichever finishes second ends the relay.
            m_inDone = true;
            m_fromSocket.finish();
            if (m_outDone) end({});
            return;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return m_watch->whenOnWatcherThread(SocketWatcher::Wait::Readable, kicker());
        } else if (errno != EINTR) {
            return end(std::strerror(errno));
        }
    }
}

void TunnelRelay::pumpOut() {
    while (!stopped() && !m_outDone) {
        // Refills only when everything held was sent. If send() takes 20000 of 65536 bytes, the
        // next one offers the 45536 left; they wait in m_pending across runs, as the stream has
        // already given them up.
        if (m_sent == m_held) {
            m_sent = 0;
            m_held = m_toSocket.read(m_pending.get(), kTunnelChunk);
            if (m_held == 0) {
                if (m_toSocket.atEnd()) {
                    m_outDone = true;
                    ::shutdown(m_fd, SHUT_WR);
                    if (m_inDone || m_fromSocket.cancelled()) end({});
                    return;
                }
                return m_toSocket.whenReadable(kicker());
            }
        }
        // Without MSG_NOSIGNAL, writing to a connection the remote side closed would raise
        // SIGPIPE; this way it comes back as an error and ends the relay.
        ssize_t sent = ::send(m_fd, m_pending.get() + m_sent, m_held - m_sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            m_sent += size_t(sent);
            m_bytesOut += uint64_t(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return m_watch->whenOnWatcherThread(SocketWatcher::Wait::Writable, kicker());
        } else if (sent < 0 && errno != EINTR) {
            return end(std::strerror(errno));
        }
    }
}

// Runs only on the thread that holds the pumps, so checking and setting m_stopped needs no lock.
// The watch ends before the close, because the system may hand the same descriptor number to
// another socket at once.
bool TunnelRelay::shut() {
    if (stopped()) return false;
    m_watch->cancel();
    ::close(std::exchange(m_fd, -1));
    m_sent = m_held = 0;
    m_stopped = true;
    m_stopped.notify_all();
    m_fromSocket.finish();
    m_toSocket.cancel();
    return true;
}

void TunnelRelay::end(const std::string& error) {
    if (!shut()) return;
    m_loop.post([weak = weak_from_this(), error] {
        // m_ended is touched on the loop alone, so a stop() that ran there before this task has
        // emptied it and nothing is called.
        if (auto self = weak.lock())
            if (auto ended = std::exchange(self->m_ended, nullptr)) ended(error);
    });
}

void TunnelRelay::stop() {
    m_ended = nullptr;
    // Set before the kick, so the run that answers the kick sees it, on whichever thread that is.
    m_stopping = true;
    // Shuts here, or has the thread that pumps now shut once its run is over; it never waits for
    // this one, so waiting for it is safe.
    kick();
    m_stopped.wait(false);
}

}  // namespace quillmar::core::peer
