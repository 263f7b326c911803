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
    relay->pumpIn();
    if (!relay->stopped()) relay->pumpOut();
    return relay;
}

TunnelRelay::TunnelRelay(int fd, std::shared_ptr<TunnelStreams> streams, Side side, SocketWatcher& sockets,
                         TaskLoop& loop, Ended ended)
    : m_fd(fd),
      m_streams(std::move(streams)),
      m_fromSocket(side == Side::Session ? m_streams->up : m_streams->down),
      m_toSocket(side == Side::Session ? m_streams->down : m_streams->up),
      m_watch(sockets.watch(fd)),
      m_loop(loop),
      m_ended(std::move(ended)) {}

TunnelRelay::~TunnelRelay() { stop(); }

ByteStream::Wake TunnelRelay::later(void (TunnelRelay::*pump)()) {
    return [weak = weak_from_this(), &loop = m_loop, pump] {
        loop.post([weak, pump] {
            if (auto self = weak.lock(); self && !self->stopped()) (self.get()->*pump)();
        });
    };
}

void TunnelRelay::pumpIn() {
    char buffer[kTunnelChunk];
    while (!stopped() && !m_inDone) {
        if (m_fromSocket.cancelled()) return end({});
        size_t credit = m_fromSocket.window() - m_fromSocket.queued();
        if (credit == 0) return m_fromSocket.whenWritable(later(&TunnelRelay::pumpIn));
        ssize_t got = ::recv(m_fd, buffer, std::min(credit, sizeof buffer), MSG_DONTWAIT);
        if (got > 0) {
            // The only writer: what fits now still fits.
            m_fromSocket.write(std::string_view(buffer, size_t(got)));
            m_bytesIn += uint64_t(got);
        } else if (got == 0) {
            m_inDone = true;
            m_fromSocket.finish();
            if (m_outDone) end({});
            return;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return m_watch->when(SocketWatcher::Wait::Readable, m_loop, later(&TunnelRelay::pumpIn));
        } else if (errno != EINTR) {
            return end(std::strerror(errno));
        }
    }
}

void TunnelRelay::pumpOut() {
    while (!stopped() && !m_outDone) {
        if (m_pending.empty()) {
            m_pending = m_toSocket.read(kTunnelChunk);
            if (m_pending.empty()) {
                if (m_toSocket.atEnd()) {
                    m_outDone = true;
                    ::shutdown(m_fd, SHUT_WR);
                    if (m_inDone || m_fromSocket.cancelled()) end({});
                    return;
                }
                return m_toSocket.whenReadable(later(&TunnelRelay::pumpOut));
            }
        }
        ssize_t sent = ::send(m_fd, m_pending.data(), m_pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            m_pending.erase(0, size_t(sent));
            m_bytesOut += uint64_t(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return m_watch->when(SocketWatcher::Wait::Writable, m_loop, later(&TunnelRelay::pumpOut));
        } else if (sent < 0 && errno != EINTR) {
            return end(std::strerror(errno));
        }
    }
}

void TunnelRelay::end(const std::string& error) {
    if (stopped()) return;
    stop();
    if (auto ended = std::exchange(m_ended, nullptr)) ended(error);
}

void TunnelRelay::stop() {
    if (stopped()) return;
    m_watch->cancel();
    ::close(std::exchange(m_fd, -1));
    m_pending.clear();
    m_fromSocket.finish();
    m_toSocket.cancel();
}

}  // namespace quillmar::core::peer
