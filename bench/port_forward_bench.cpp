// Bytes through a forwarded port, beside a baseline measured in the same run: a client writes a
// block and reads it back, through a port-forward session's local port, the core session, the
// simulated peer and a loopback echo server, against a minimal Asio relay between the same
// client and echo server with the same buffer size (one thread, one read and one write under way
// in each direction).
#include <QUuid>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "host/core/peer/tunnel_relay.h"
#include "tests/support/net/echo_server.h"
#include "tests/support/net/loopback.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace {

using namespace quillmar;
using asio::ip::tcp;
namespace harness = quillmar::testing;

// Repeated as a literal in the fixture text of Forward::core, so the two have to change together,
// or the session asks for a peer that the core does not hold.
constexpr const char* kPeer = "777000111";

// The baseline: accepts on 127.0.0.1 and relays each client to the echo server.
class AsioRelay {
  public:
    // Port 0 lets the system pick a free port, which m_port then reads back from the bound
    // acceptor. This relies on the members being declared in the order m_io, m_acceptor, m_port.
    explicit AsioRelay(uint16_t target)
        : m_acceptor(m_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          m_port(m_acceptor.local_endpoint().port()) {
        asio::co_spawn(m_io, accept(target), asio::detached);
        // Started after the accept loop is queued: run() returns as soon as an io_context has no
        // work, and the thread would end before the first client.
        m_thread = std::thread([this] { m_io.run(); });
    }
    // An accept is still pending here, so run() would not return by itself. The stop ends it, and
    // the join has to come before the members go, because the thread uses m_io and a joinable
    // std::thread must not be destroyed.
    ~AsioRelay() {
        m_io.stop();
        m_thread.join();
    }
    uint16_t port() const { return m_port; }

  private:
    // Carries one direction of a connection. The two pipes of a client share both sockets, so a
    // socket lives until the later of them ends. Reads and writes alternate, which bounds the
    // bytes held per direction to one buffer.
    static asio::awaitable<void> pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
        std::array<char, core::peer::kTunnelChunk> buffer;
        for (;;) {
            // With as_tuple the end of the stream arrives as an error value, not as an exception,
            // so the loop is left normally and the shutdown below still runs.
            auto [read_error, got] =
                co_await from->async_read_some(asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
            if (read_error) break;
            // A read may fill only part of the buffer: after one of 500 bytes exactly 500 go out,
            // and async_write repeats until they are all written or it fails.
            auto [write_error, sent] = co_await asio::async_write(*to, asio::buffer(buffer.data(), got),
                                                                  asio::experimental::as_tuple(asio::use_awaitable));
            if (write_error) break;
        }
        std::error_code ignored;
        // Closes only the sending half, which passes the end of the stream on while the other pipe
        // can still bring back bytes under way.
        to->shutdown(tcp::socket::shutdown_send, ignored);
    }
    asio::awaitable<void> accept(uint16_t target) {
        for (;;) {
            auto client = std::make_shared<tcp::socket>(co_await m_acceptor.async_accept(asio::use_awaitable));
            auto server = std::make_shared<tcp::socket>(m_io);
            co_await server->async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), target),
                                           asio::use_awaitable);
            asio::co_spawn(m_io, pipe(client, server), asio::detached);
            asio::co_spawn(m_io, pipe(server, client), asio::detached);
        }
    }

    // Declared before the acceptor and the thread because both use it, and so destroyed after
    // them.
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    uint16_t m_port;
    std::thread m_thread;
};

// A logged-in port-forward session of the stand-in core with one forward to the echo server.
struct Forward {
    explicit Forward(uint16_t target) {
        harness::ensureQtApp();
        session = QUuid::createUuid();
        impl.sessionAddSync(session, QString::fromLatin1(kPeer), false, false, true, false, QString(), false, QString(),
                            false, std::nullopt);
        subscription = impl.sessionStart(session, QString::fromLatin1(kPeer)).listen([](const auto&) {});
        harness::PeerControl control;
        // The list of connections may still be empty on early polls, so that is checked before the
        // first entry is read. The forward is added only once the phase is "connected".
        if (!harness::waitUntil([&] {
                harness::drainEvents(1);
                auto connections = control.state(kPeer)["connections"];
                return !connections.empty() && connections[0]["phase"] == "connected";
            }))
            throw std::runtime_error("the port-forward session did not log in");
        local = harness::closed_loopback_port();
        harness::await(impl.sessionAddPortForward(session, local, QStringLiteral("127.0.0.1"), target));
    }
    // The close is awaited while the subscription still listens; only then is the stream
    // cancelled.
    ~Forward() {
        harness::await(impl.sessionClose(session));
        subscription.cancel();
    }

    // Comes first so that the core is installed before `impl` asks for the one in this process,
    // and is removed after `impl` is gone.
    bench::PeerCore core{R"({"peers": {"777000111": {}}})"};
    bridge::QuillmarImpl impl{harness::inProcessCore(), 1};
    QUuid session;
    bridge::StreamSubscription subscription;
    uint16_t local = 0;
};

void BM_EchoThroughAForwardVsAsioRelay(benchmark::State& state) {
    const std::string block = harness::test_payload(size_t(state.range(0)));
    harness::LoopbackEchoServer echo;
    Forward forward(echo.port());
    AsioRelay relay(echo.port());
    harness::LoopbackClient throughForward(forward.local), throughRelay(relay.port());
    // Both connections are made before timing starts, so the cost of connecting falls on neither
    // side.
    if (!throughForward.connected() || !throughRelay.connected()) return state.SkipWithError("cannot connect");
    auto roundTrip = [&](harness::LoopbackClient& client) {
        // Compares lengths only: a block that comes back whole but with altered bytes still
        // passes.
        if (client.exchange(block).size() != block.size()) state.SkipWithError("the block did not come back whole");
    };
    bench::compare(
        state, [&] { roundTrip(throughForward); }, [&] { roundTrip(throughRelay); });
    // Each iteration moves the block out and back, hence the factor of 2: a 16 KiB block counts as
    // 32,768 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(block.size()) * 2);
}
// Other threads, such as the relay's, do part of the work, which the CPU time of the measuring
// thread would leave out; wall-clock time includes it.
BENCHMARK(BM_EchoThroughAForwardVsAsioRelay)->Arg(16 * 1024)->Arg(1024 * 1024)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
