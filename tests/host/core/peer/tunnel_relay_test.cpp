// The two ends of a tunnel relaying socket pairs through the tunnel's streams, each on a loop of
// its own, and the hosts the peer may connect to.

#include "host/core/peer/tunnel_relay.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "host/core/peer/peer_tunnels.h"

namespace quillmar::core::peer {
namespace {

using namespace std::chrono_literals;

// One end of the tunnel: `outside` is what a client (or a target) holds, the other half goes to
// the relay.
struct End {
    int outside = -1;
    int inside = -1;
    End() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        outside = fds[0];
        inside = fds[1];
    }
    ~End() {
        if (outside >= 0) ::close(outside);
    }
};

// Reads from `fd` until `n` bytes came, the end, or 10 s.
std::string readFrom(int fd, size_t n, bool& ended) {
    std::string got;
    char buffer[65536];
    ended = false;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
        if (r <= 0) {
            ended = r == 0;
            break;
        }
        got.append(buffer, size_t(r));
    }
    return got;
}

// Writes what `fd` takes without reading anything back, until it stalls for 200 ms.
size_t writeUntilStalled(int fd, size_t budget) {
    std::string chunk(65536, 's');
    size_t written = 0;
    while (written < budget) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) <= 0) break;
        ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) written += size_t(n);
    }
    return written;
}

class TunnelRelayTest : public ::testing::Test {
  protected:
    TunnelRelayTest() : sessionLoop(realClock(), "session end"), peerLoop(realClock(), "peer end") {}
    ~TunnelRelayTest() override {
        onLoop(sessionLoop, [&] { sessionRelay.reset(); });
        onLoop(peerLoop, [&] { peerRelay.reset(); });
    }

    void start(size_t window = kTunnelWindow) {
        streams = std::make_shared<TunnelStreams>(window);
        onLoop(sessionLoop, [&] {
            sessionRelay = TunnelRelay::start(client.inside, streams, TunnelRelay::Side::Session, sockets, sessionLoop,
                                              [](const std::string&) {});
        });
        onLoop(peerLoop, [&] {
            peerRelay = TunnelRelay::start(target.inside, streams, TunnelRelay::Side::Peer, sockets, peerLoop,
                                           [](const std::string&) {});
        });
    }
    static void onLoop(TaskLoop& loop, const std::function<void()>& task) {
        std::promise<void> done;
        loop.post([&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

    SocketWatcher sockets;
    TaskLoop sessionLoop, peerLoop;
    End client, target;
    std::shared_ptr<TunnelStreams> streams;
    std::shared_ptr<TunnelRelay> sessionRelay, peerRelay;
};

TEST_F(TunnelRelayTest, BytesPassBothWaysUnchangedAndEachSidesCloseFollowsItsBytes) {
    start();
    std::string up(3 * kTunnelWindow + 17, '\0'), down(kTunnelWindow / 3, '\0');
    for (size_t i = 0; i < up.size(); ++i) up[i] = char(i * 31 + i / 251);
    for (size_t i = 0; i < down.size(); ++i) down[i] = char(i * 17 + 5);

    auto writer = std::async(std::launch::async, [&] {
        size_t sent = 0;
        while (sent < up.size()) {
            pollfd p{client.outside, POLLOUT, 0};
            ::poll(&p, 1, 100);
            ssize_t n = ::send(client.outside, up.data() + sent, up.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
        }
        ::shutdown(client.outside, SHUT_WR);
    });
    bool ended;
    EXPECT_TRUE(readFrom(target.outside, up.size(), ended) == up);
    writer.wait();
    // The client's end of writing reaches the target after every byte; the target's answer
    // still reaches the client, and then the target's close.
    readFrom(target.outside, 1, ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(::send(target.outside, down.data(), down.size(), MSG_NOSIGNAL), ssize_t(down.size()));
    ::shutdown(target.outside, SHUT_WR);
    EXPECT_TRUE(readFrom(client.outside, down.size(), ended) == down);
    readFrom(client.outside, 1, ended);
    EXPECT_TRUE(ended);
    onLoop(sessionLoop, [&] {
        EXPECT_EQ(sessionRelay->bytesIn(), up.size());
        EXPECT_EQ(sessionRelay->bytesOut(), down.size());
    });
}

TEST_F(TunnelRelayTest, ASlowReaderHoldsTheWriterBackWithinTheWindow) {
    const size_t window = 64 * 1024;
    start(window);
    size_t written = writeUntilStalled(client.outside, 64 * 1024 * 1024);
    EXPECT_LT(written, size_t(64 * 1024 * 1024));
    EXPECT_LE(streams->up.queued(), window);
    // What was written arrives once the reader reads.
    bool ended;
    EXPECT_EQ(readFrom(target.outside, written, ended).size(), written);
}

// Both ends pump at once, each waking the other from its pumps, with a window far smaller than
// what crosses: every byte arrives both ways, and neither end waits on the other for good.
TEST_F(TunnelRelayTest, BothWaysAtOnceUnderASmallWindowEveryByteArrives) {
    const size_t window = 8 * 1024;
    start(window);
    std::string up(2 * 1024 * 1024 + 3, '\0'), down(2 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < up.size(); ++i) up[i] = char(i * 13 + i / 253);
    for (size_t i = 0; i < down.size(); ++i) down[i] = char(i * 29 + i / 241);
    auto exchange = [](int fd, const std::string& out, size_t expected) {
        std::string in;
        size_t sent = 0;
        char buffer[65536];
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while ((sent < out.size() || in.size() < expected) && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, short(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (p.revents & POLLOUT) {
                ssize_t n = ::send(fd, out.data() + sent, std::min<size_t>(out.size() - sent, 16 * 1024),
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) sent += size_t(n);
            }
            if (p.revents & POLLIN) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) in.append(buffer, size_t(n));
            }
        }
        return in;
    };
    auto atTarget = std::async(std::launch::async, [&] { return exchange(target.outside, down, up.size()); });
    std::string atClient = exchange(client.outside, up, down.size());
    EXPECT_TRUE(atClient == down);
    EXPECT_TRUE(atTarget.get() == up);
    EXPECT_LE(streams->up.queued(), window);
    EXPECT_LE(streams->down.queued(), window);
}

TEST_F(TunnelRelayTest, StoppingOneEndEndsTheOther) {
    start();
    onLoop(sessionLoop, [&] { sessionRelay->stop(); });
    bool ended;
    readFrom(target.outside, 1, ended);
    EXPECT_TRUE(ended);
    readFrom(client.outside, 1, ended);
    EXPECT_TRUE(ended);
}

struct HostCase {
    const char* host;
    bool loopback;
};

class LoopbackHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHosts, OnlyLoopbackHostsAreReached) {
    EXPECT_EQ(isLoopbackHost(GetParam().host), GetParam().loopback) << GetParam().host;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Hosts, LoopbackHosts, ::testing::Values(
    HostCase{"127.0.0.1", true},
    HostCase{"127.255.10.2", true},
    HostCase{"::1", true},
    HostCase{"localhost", true},
    HostCase{"0.0.0.0", false},
    HostCase{"128.0.0.1", false},
    HostCase{"192.0.2.1", false},
    HostCase{"::", false},
    HostCase{"localhost.example", false},
    HostCase{"example.com", false},
    HostCase{"", false}));
// clang-format on

}  // namespace
}  // namespace quillmar::core::peer
