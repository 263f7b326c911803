// Forwarded ports of port-forward sessions: listeners on 127.0.0.1 from the login on, tunnels
// carried through the simulated peer to loopback targets, the records of the forwards, the RDP
// variant, and the system keys of a session view.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/core/session/session_harness.h"
#include "tests/support/net/echo_server.h"
#include "tests/support/net/loopback.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
using quillmar::testing::closed_loopback_port;
using quillmar::testing::LoopbackClient;
using quillmar::testing::LoopbackEchoServer;
using quillmar::testing::test_payload;
namespace harness = quillmar::testing;

// Drives port-forward sessions end to end over real loopback sockets. A test builds a core with a
// simulated peer, connects a session, adds forwards through the bridge and then talks to the local
// ports. Bytes run from a client socket to the forwarded port, through the peer to an echo server,
// and back the same way. Results are read from three sides: what the socket sees, the forwards
// stored for the peer, and the tunnel rows the peer keeps. The order is fixed: the core first,
// then the session, then its forwards.
constexpr const char* kPeer = "123456789";
constexpr const char* kOtherPeer = "555000111";
constexpr size_t kMebibyte = 1024 * 1024;

// A socket that listens on 127.0.0.1:port (another program holding the port).
struct PortHolder {
    explicit PortHolder(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // The port counts as held only when both calls succeed; after a failed bind, listen is not
        // tried.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0;
    }
    ~PortHolder() { ::close(fd); }
    // Owned by the holder and closed with it, so the port stays taken just as long as the holder
    // lives. Tests also ask this socket for its port number.
    int fd;
    bool bound;
};

// Demands ECONNREFUSED itself, so a client that fails for another reason does not pass for a
// closed port.
bool refused(uint16_t port, const std::string& address = "127.0.0.1") {
    LoopbackClient client(port, address);
    return !client.connected() && client.error() == ECONNREFUSED;
}

// Adds port-forward helpers to the session fixture. Two of them, forwardsOf and tunnels, settle
// before they read, so a test can compare right after a bridge call.
class TunnelTest : public SessionTest {
  protected:
    // A connected port-forward session to `peer`.
    QUuid connect(const std::string& peer, Forwarding forwarding = Forwarding::Tunnels) {
        QUuid session = QUuid::createUuid();
        EXPECT_EQ(addPortForward(session, peer, forwarding), QString());
        // Points at the events of the session connected last: after two calls of connect, the
        // first session's events are no longer reachable through this member. The checks here are
        // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
        heard = &start(session, peer);
        EXPECT_EQ(heard->named("connection_ready").size(), 1u);
        return session;
    }
    // Answers the error text, empty on success. The ports are int, not uint16_t, so that -1 and
    // 65536 reach the bridge unchanged instead of wrapping to 65535 and 0.
    std::string addForward(const QUuid& session, int local, const std::string& host, int remote) {
        return errorOf(impl->sessionAddPortForward(session, local, QString::fromStdString(host), remote));
    }
    json forwardsOf(const std::string& peer) {
        settle();
        auto text = impl->mainGetPeerSync(QString::fromStdString(peer)).toStdString();
        // A peer without a record answers an empty text, which would not parse; it counts as
        // having no forwards. Each forward is a triple of local port, target host and target port.
        return text.empty() ? json::array() : json::parse(text)["port_forwards"];
    }
    json tunnels(const std::string& peer) {
        settle();
        return control.state(peer)["tunnels"];
    }
    // Waits until the peer's tunnel rows satisfy `done`.
    bool tunnelsUntil(const std::string& peer, const std::function<bool(const json&)>& done) {
        // Polls, because the relay works on real sockets: a row can reach its final state some
        // time after the client has finished.
        return harness::waitUntil([&] { return done(control.state(peer)["tunnels"]); });
    }
    // Uses a connection of its own for one exchange. The client is destroyed on return, which ends
    // the tunnel and lets its row become "closed".
    std::string echoed(uint16_t port, const std::string& payload) {
        LoopbackClient client(port);
        EXPECT_TRUE(client.connected()) << "port " << port << ": " << std::strerror(client.error());
        return client.exchange(payload);
    }

    Heard* heard = nullptr;
};

TEST_F(TunnelTest, AForwardCarriesAMebibyteThroughThePeerAndListensOnLoopbackOnly) {
    LoopbackEchoServer echo;
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    uint16_t local = closed_loopback_port();
    // The blanks around the host are deliberate: the record compared next holds the host without
    // them.
    ASSERT_EQ(addForward(session, local, " 127.0.0.1 ", echo.port()), "");
    EXPECT_EQ(forwardsOf(kPeer),
              json::parse("[[" + std::to_string(local) + ", \"127.0.0.1\", " + std::to_string(echo.port()) + "]]"));

    auto payload = test_payload(kMebibyte);
    {
        auto back = echoed(local, payload);
        ASSERT_EQ(back.size(), payload.size());
        // A plain comparison inside EXPECT_TRUE keeps gtest from printing two texts of a mebibyte
        // when they differ.
        EXPECT_TRUE(back == payload) << "the bytes came back changed";
    }
    // Another loopback address of this machine does not reach a listener bound to 127.0.0.1.
    EXPECT_TRUE(refused(local, "127.0.0.2"));

    // The counters are compared only once the row is closed, when no more bytes can be added to
    // them.
    ASSERT_TRUE(tunnelsUntil(kPeer, [](const json& rows) { return rows.size() == 1 && rows[0]["state"] == "closed"; }));
    auto row = tunnels(kPeer)[0];
    EXPECT_EQ(row["local_port"], local);
    EXPECT_EQ(row["host"], "127.0.0.1");
    EXPECT_EQ(row["port"], echo.port());
    // An echo sends back what it gets, so both directions count the same 1024 * 1024 = 1048576
    // bytes.
    EXPECT_EQ(row["bytes_up"], kMebibyte);
    EXPECT_EQ(row["bytes_down"], kMebibyte);
    // Still one: the refused attempt on the other loopback address caused no second connection to
    // the target.
    EXPECT_EQ(echo.accepted(), 1);

    // What the peer records of the tunnel names its ends and counts, never a byte of it.
    auto calls = control.calls(kPeer);
    int opened = 0;
    for (const auto& call : calls) {
        if (call.op == "session_open_tunnel") {
            ++opened;
            EXPECT_EQ(call.args["host"], "127.0.0.1");
            EXPECT_EQ(call.args["port"], echo.port());
        }
        // A slice of 64 bytes from offset 1000 stands for the payload; a call that had recorded
        // the data would contain it.
        EXPECT_EQ(call.args.dump().find(payload.substr(1000, 64)), std::string::npos) << call.op;
    }
    EXPECT_EQ(opened, 1);
}

TEST_F(TunnelTest, ARemovedForwardRefusesAtOnceAndItsRecordGoes) {
    LoopbackEchoServer echo;
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    uint16_t local = closed_loopback_port();
    ASSERT_EQ(addForward(session, local, "localhost", echo.port()), "");
    EXPECT_EQ(echoed(local, "ping"), "ping");
    // The removal is awaited, so the next line may demand a refusal at once, without polling.
    await(impl->sessionRemovePortForward(session, local));
    EXPECT_TRUE(refused(local));
    EXPECT_EQ(forwardsOf(kPeer), json::array());
    // Removing the same forward again is an error that names the port, not a silent success.
    EXPECT_NE(errorOf(impl->sessionRemovePortForward(session, local)).find(std::to_string(local)), std::string::npos);
}

// One forward with a single port outside 1 to 65535; the other port is valid, so the error can
// only be about the bad one.
struct BadPortCase {
    const char* label;
    int local;
    int remote;
    int named;  // the port the error names
};

class BadPorts : public TunnelTest, public ::testing::WithParamInterface<BadPortCase> {};

TEST_P(BadPorts, APortOutsideTheRangeIsRefusedByNameAndTheRecordStays) {
    const auto& c = GetParam();
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    uint16_t kept = closed_loopback_port();
    // A valid forward is stored first, so that "unchanged" is checked against a list with an entry
    // in it. Nothing connects to it, so its target needs no server.
    ASSERT_EQ(addForward(session, kept, "localhost", 22), "");
    auto before = forwardsOf(kPeer);
    auto error = addForward(session, c.local, "localhost", c.remote);
    // The blank after the number makes the whole number match: "port 0 " is not found in a text
    // about another port that merely starts with the same digit.
    EXPECT_NE(error.find("port " + std::to_string(c.named) + " "), std::string::npos) << error;
    EXPECT_EQ(forwardsOf(kPeer), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ports, BadPorts, ::testing::Values(
    BadPortCase{.label = "local_zero",     .local = 0,     .remote = 80,    .named = 0},
    BadPortCase{.label = "local_65536",    .local = 65536, .remote = 80,    .named = 65536},
    BadPortCase{.label = "local_negative", .local = -1,    .remote = 80,    .named = -1},
    BadPortCase{.label = "remote_zero",    .local = 40000, .remote = 0,     .named = 0},
    BadPortCase{.label = "remote_65536",   .local = 40000, .remote = 65536, .named = 65536},
    BadPortCase{.label = "remote_negative",.local = 40000, .remote = -1,    .named = -1}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(TunnelTest, AnOccupiedOrForwardedLocalPortIsRefusedWithTheReasonAndTheRecordStays) {
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    PortHolder holder(closed_loopback_port());
    ASSERT_TRUE(holder.bound);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(holder.fd, reinterpret_cast<sockaddr*>(&address), &size);
    // The holder does not keep its port number, so it is read back from the socket, where it is in
    // network byte order.
    int taken = ntohs(address.sin_port);

    auto error = addForward(session, taken, "localhost", 80);
    EXPECT_NE(error.find("local port " + std::to_string(taken)), std::string::npos) << error;
    // The system's own text for an occupied port must be part of the message, not just the port
    // number.
    EXPECT_NE(error.find(std::strerror(EADDRINUSE)), std::string::npos) << error;
    EXPECT_EQ(forwardsOf(kPeer), json::array());

    uint16_t local = closed_loopback_port();
    ASSERT_EQ(addForward(session, local, "localhost", 80), "");
    auto before = forwardsOf(kPeer);
    // The same local port with another target, 81 instead of 80, is refused; it does not replace
    // the forward already there.
    error = addForward(session, local, "localhost", 81);
    EXPECT_NE(error.find("local port " + std::to_string(local)), std::string::npos) << error;
    EXPECT_EQ(forwardsOf(kPeer), before);
}

TEST_F(TunnelTest, TwoSessionsToTwoPeersForwardAtOnce) {
    LoopbackEchoServer echo;
    make(R"({"peers": {")" + std::string(kPeer) + R"(": {}, ")" + kOtherPeer + R"(": {}}})");
    auto first = connect(kPeer);
    auto second = connect(kOtherPeer);
    uint16_t a = closed_loopback_port(), b = closed_loopback_port();
    // Both forwards lead to the same echo server, so the two sessions differ only in their peer
    // and local port.
    ASSERT_EQ(addForward(first, a, "127.0.0.1", echo.port()), "");
    ASSERT_EQ(addForward(second, b, "127.0.0.1", echo.port()), "");
    LoopbackClient one(a), two(b);
    auto payload = test_payload(256 * 1024);
    // The exchanges alternate while both connections stay open: 1000 bytes on the first, 256 KiB
    // on the second, then 256 KiB on the first again. A session that disturbed the other would
    // break the last one.
    EXPECT_TRUE(one.exchange(payload.substr(0, 1000)) == payload.substr(0, 1000));
    EXPECT_TRUE(two.exchange(payload) == payload);
    EXPECT_TRUE(one.exchange(payload) == payload);
    // Each peer sees its own tunnel only.
    EXPECT_EQ(tunnels(kPeer).size(), 1u);
    EXPECT_EQ(tunnels(kOtherPeer).size(), 1u);
}

TEST_F(TunnelTest, StoredForwardsListenFromTheLoginOnAndATakenOnePostsOneBoxNamingIt) {
    LoopbackEchoServer echo;
    uint16_t free = closed_loopback_port();
    // Takes the second port before the session logs in, so the listener for that stored forward
    // must fail.
    PortHolder holder(closed_loopback_port());
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(holder.fd, reinterpret_cast<sockaddr*>(&address), &size);
    int taken = ntohs(address.sin_port);
    auto forwards = "[[" + std::to_string(free) + R"(, "127.0.0.1", )" + std::to_string(echo.port()) + "], [" +
                    std::to_string(taken) + R"(, "127.0.0.1", )" + std::to_string(echo.port()) + "]]";
    // The password holds the session back at the login, which gives the test a moment in which the
    // forwards are stored but must not listen yet.
    make(onePeer(kPeer, R"({"password": "pw", "port_forwards": )" + forwards + "}"));
    EXPECT_EQ(forwardsOf(kPeer), json::parse(forwards));

    QUuid session = QUuid::createUuid();
    ASSERT_EQ(addPortForward(session, kPeer), QString());
    auto& heard = start(session, kPeer);
    ASSERT_EQ(heard.named("connection_ready").size(), 0u);
    EXPECT_TRUE(refused(free)) << "listening before the login";
    await(impl->sessionLogin(session, QString(), QString(), QStringLiteral("pw"), false));
    settle();
    ASSERT_EQ(heard.named("connection_ready").size(), 1u);
    // The free port works although the other stored forward could not listen: one failure does not
    // stop the rest.
    EXPECT_EQ(echoed(free, "after login"), "after login");

    std::vector<json> boxes;
    // Boxes of other types are passed over; only the errors are counted, and the occupied port
    // must cause exactly one.
    for (const auto& box : heard.named("msgbox"))
        if (box["type"] == "error") boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 1u);
    std::string text = boxes[0]["text"];
    EXPECT_NE(text.find("local port " + std::to_string(taken)), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(EADDRINUSE)), std::string::npos) << text;
}

TEST_F(TunnelTest, TheFixtureForwardsAreStoredOnlyForAPeerWithoutStoredOnes) {
    make(onePeer(kPeer, R"({"port_forwards": [[7001, "localhost", 22]]})"));
    ASSERT_EQ(forwardsOf(kPeer), json::parse(R"([[7001, "localhost", 22]])"));
    auto session = connect(kPeer);
    // Removing the fixture's forward and adding another makes the stored list differ from the
    // fixture, so the last comparison can tell which of the two the new core used.
    await(impl->sessionRemovePortForward(session, 7001));
    ASSERT_EQ(addForward(session, closed_loopback_port(), "localhost", 23), "");
    auto changed = forwardsOf(kPeer);
    await(impl->sessionClose(session));
    // A new core (the next start) keeps what the user stored.
    make(onePeer(kPeer, R"({"port_forwards": [[7001, "localhost", 22]]})"));
    EXPECT_EQ(forwardsOf(kPeer), changed);
}

TEST_F(TunnelTest, AnRdpSessionOpensNoListener) {
    uint16_t stored = closed_loopback_port();
    make(onePeer(kPeer, R"({"port_forwards": [[)" + std::to_string(stored) + R"(, "localhost", 3389]]})"));
    auto session = connect(kPeer, Forwarding::Rdp);
    // The stored forward does not listen even though the session is connected, unlike in a session
    // of the Tunnels kind.
    EXPECT_TRUE(refused(stored));
    uint16_t added = closed_loopback_port();
    ASSERT_EQ(addForward(session, added, "localhost", 3390), "");
    EXPECT_TRUE(refused(added));
    // The added forward is recorded all the same, next to the stored one, although neither port
    // has a listener.
    EXPECT_EQ(forwardsOf(kPeer).size(), 2u);
}

TEST_F(TunnelTest, TheNewRdpButtonPostsTheNotSupportedToastAndAnswersItsError) {
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer, Forwarding::Rdp);
    const std::string text = "session_new_rdp: not supported on this platform";
    // The error only has to contain the text, while the toast below must equal it.
    EXPECT_NE(errorOf(impl->sessionNewRdp(session)).find(text), std::string::npos);
    settle();
    auto toasts = heard->named("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["text"], text);
}

TEST_F(TunnelTest, TheTargetsThatRefuseOrGoAwayEndTheirTunnelOnly) {
    LoopbackEchoServer echo, leaving;
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    uint16_t toEcho = closed_loopback_port(), toLeaving = closed_loopback_port();
    uint16_t toNobody = closed_loopback_port(), toAway = closed_loopback_port();
    ASSERT_EQ(addForward(session, toEcho, "127.0.0.1", echo.port()), "");
    ASSERT_EQ(addForward(session, toLeaving, "127.0.0.1", leaving.port()), "");
    ASSERT_EQ(addForward(session, toNobody, "127.0.0.1", closed_loopback_port()), "");
    // This target is not a loopback address; the peer turns it down for that reason, as its error
    // shows below.
    ASSERT_EQ(addForward(session, toAway, "192.0.2.1", 80), "");

    LoopbackClient staying(toEcho), going(toLeaving);
    EXPECT_EQ(staying.exchange("one"), "one");
    EXPECT_EQ(going.exchange("two"), "two");
    // Ends the connections the server holds but not the server: a later connection to it is echoed
    // again.
    leaving.dropAll();
    EXPECT_TRUE(going.closed_by_peer());
    {
        LoopbackClient nobody(toNobody);
        // The local listener accepts before the target is known to be reachable, so the client
        // sees a successful connect followed by a close, not a refusal.
        EXPECT_TRUE(nobody.connected());
        EXPECT_TRUE(nobody.closed_by_peer());
        LoopbackClient away(toAway);
        EXPECT_TRUE(away.connected());
        EXPECT_TRUE(away.closed_by_peer());
    }
    // The other tunnel and every listener go on.
    EXPECT_EQ(staying.exchange("three"), "three");
    EXPECT_EQ(echoed(toLeaving, "again"), "again");

    // Keyed by local port. Two tunnels ran through toLeaving, so its entry is simply the later
    // row, and no check relies on it.
    std::map<int, json> byPort;
    for (const auto& row : tunnels(kPeer)) byPort[row["local_port"].get<int>()] = row;
    EXPECT_EQ(byPort[toEcho]["state"], "open");
    EXPECT_EQ(byPort[toNobody]["state"], "refused");
    EXPECT_EQ(byPort[toNobody]["error"], std::strerror(ECONNREFUSED));
    EXPECT_EQ(byPort[toAway]["state"], "refused");
    EXPECT_EQ(byPort[toAway]["host"], "192.0.2.1");
    EXPECT_NE(byPort[toAway]["error"].get<std::string>().find("loopback"), std::string::npos);
}

TEST_F(TunnelTest, ClosingTheSessionEndsEveryListenerAndTunnelAndKeepsTheRecords) {
    LoopbackEchoServer echo;
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    uint16_t a = closed_loopback_port(), b = closed_loopback_port();
    ASSERT_EQ(addForward(session, a, "127.0.0.1", echo.port()), "");
    ASSERT_EQ(addForward(session, b, "127.0.0.1", echo.port()), "");
    LoopbackClient open(a);
    EXPECT_EQ(open.exchange("x"), "x");
    await(impl->sessionClose(session));
    // Covers a port with an open tunnel and one that was never used; both listeners must be gone
    // once the close is awaited.
    EXPECT_TRUE(refused(a));
    EXPECT_TRUE(refused(b));
    EXPECT_TRUE(open.closed_by_peer());
    EXPECT_EQ(forwardsOf(kPeer).size(), 2u);
}

TEST_F(TunnelTest, ASlowReaderHoldsBackItsWriter) {
    LoopbackEchoServer stalled(LoopbackEchoServer::Mode::Stalled);
    make(onePeer(kPeer, "{}"));
    auto session = connect(kPeer);
    uint16_t local = closed_loopback_port();
    ASSERT_EQ(addForward(session, local, "127.0.0.1", stalled.port()), "");
    LoopbackClient writer(local);
    const size_t budget = 256 * kMebibyte;
    // Stops at 256 MiB or when no progress is made for 300 ms. The target does not read, so the
    // buffers on the way fill up and the writer stalls well before the budget.
    size_t written = writer.write_until_stalled(budget, std::chrono::milliseconds(300));
    // Without a window the relay would take whatever the writer sends.
    EXPECT_LT(written, budget);
    auto row = tunnels(kPeer)[0];
    EXPECT_EQ(row["state"], "open");
    // At most, not equal: bytes the client has written may still wait in a socket buffer,
    // uncounted by the peer.
    EXPECT_LE(row["bytes_up"].get<uint64_t>(), written);
}

TEST_F(TunnelTest, TheSystemKeysAreKeptPerCallingWindow) {
    make(onePeer(kPeer, "{}"));
    // A second bridge on the same core, calling as window 2, while the fixture's own bridge is
    // window 0. The last value per window counts: window 2 goes from true to false and window 0
    // stays true.
    bridge::QuillmarImpl second(harness::inProcessCore(), 2);
    await(impl->hostStopSystemKeyPropagate(true));
    await(second.hostStopSystemKeyPropagate(true));
    await(second.hostStopSystemKeyPropagate(false));
    EXPECT_EQ(control.command({{"cmd", "system_keys"}}),
              json::parse(R"({"ok": true, "windows": {"0": true, "2": false}})"));
}

}  // namespace
}  // namespace quillmar::core::testing
