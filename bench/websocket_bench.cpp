// Our WebSocket client beside a Boost.Beast client, both against the same Beast echo server:
// one 16 KiB binary message there and back per operation. "speed" is Beast's time over ours.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>

#include "bench/beast_ws_client.h"
#include "libs/vorn_common/src/websocket/ws_framed_stream.h"
#include "tests/support/net/beast_ws_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorn_common::bytes_codec::ByteBuffer;

// Keeps one message in flight: each answer must arrive before the next send. A failed send, or an
// answer that is not a ByteBuffer, ends the rounds early with false.
asio::awaitable<bool> echo_rounds(vorn_common::websocket::WsFramedStream& stream, const std::string& payload,
                                  int count) {
    for (int i = 0; i < count; ++i) {
        if (!(co_await vorn_common::websocket::ws_send(stream, ByteBuffer(payload))).ok()) co_return false;
        auto answer = co_await vorn_common::websocket::ws_next(stream);
        if (!std::holds_alternative<ByteBuffer>(answer)) co_return false;
    }
    co_return true;
}

template <class T>
std::optional<T> run(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> result;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); }, asio::detached);
    // An io_context that ran out of work stays stopped, and run_one() would then return at once
    // without running anything, so each call restarts it. The loop ends once the result is set and
    // leaves other queued handlers for the next call.
    io.restart();
    while (!result) io.run_one();
    return result;
}

void BM_WsEchoVsBeast(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string payload(size, 'w');
    const int count = 2000;
    quillmar::testing::BeastWsServer server;
    // Declared before the stream, so that the stream is destroyed while its io_context still
    // exists.
    asio::io_context io;
    auto connected = run(io, vorn_common::websocket::ws_connect(server.url(), 5000));
    if (!connected || !connected->ok()) {
        state.SkipWithError("cannot connect");
        return;
    }
    vorn_common::websocket::WsFramedStream stream = std::move(connected->value());
    stream.send_timeout_ms = 0;
    BeastWsClient beast("127.0.0.1", server.port(), "/ws/id");
    // Larger than any real round, so the first measurement replaces it.
    double ours = 1e300;
    double baseline = 1e300;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!run(io, echo_rounds(stream, payload, count)).value_or(false)) state.SkipWithError("echo failed");
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        for (int i = 0; i < count; ++i) {
            if (!beast.echo(payload)) state.SkipWithError("beast echo failed");
        }
        baseline = std::min(baseline, std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Each message counts twice, out and back: 2 * 2000 * 16384 = 65,536,000 bytes a round, so a
    // fastest round of 0.1 s reports 655.36 MB/s.
    const double bytes = 2.0 * count * static_cast<double>(size);
    state.counters["ours_MBps"] = bytes / ours / 1e6;
    state.counters["beast_MBps"] = bytes / baseline / 1e6;
    // With 0.05 s for ours and 0.04 s for Beast this gives 0.8, short of the target, which is only
    // reported beside it.
    state.counters["speed"] = baseline / ours;
    state.counters["target"] = 0.9;
}
// Five iterations, so each side reports the fastest of five rounds of 2000 echoes.
BENCHMARK(BM_WsEchoVsBeast)->Arg(16384)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
