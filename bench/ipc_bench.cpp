// Round trips over the real IPC socket and server beside a plain framed echo over a Unix socket
// of the same bytes, measured in the same run, one of each in turn. Each row runs several rounds
// and gives the median over them of its p50 and p99 and the echo's and of their ratios, each with
// its spread beside it (the rounds' range over their median: a wide one says that load from other
// processes moved the figures), and, where the row has targets, the highest ratios it may show.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/sync.h"
#include "src/ipc/connection.h"
#include "src/ipc/server.h"

namespace {

using namespace quillmar::ipc;
namespace cfg = vorn_common::config;
using BenchClock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kRoundTrips = 8000;  // per round
constexpr const char* kPostfix = "_bench";

// A fresh home and application name, and the IPC server of this process on a thread of its own.
struct Service {
    Service() {
        std::string home = (std::filesystem::temp_directory_path() / "qm-ipc-bench-XXXXXX").string();
        if (!::mkdtemp(home.data())) std::abort();
        path = home;
        ::setenv("HOME", home.c_str(), 1);
        app = "QuillmarBench" + std::to_string(::getpid());
        cfg::app_name_static().set(app);
        cfg::set_options({{"allow-websocket", "Y"}, {"enable-keyboard", "N"}, {"theme", "dark"}});
        asio::co_spawn(ctx, ipc_server_loop(kPostfix, hooks), [](std::exception_ptr, vorn_common::Error) {});
        thread = std::thread([this] { ctx.run(); });
        while (!std::filesystem::exists(cfg::ipc_path(kPostfix) + ".pid"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Service() {
        ctx.stop();
        thread.join();
        std::filesystem::remove_all(path);
        std::filesystem::remove_all("/tmp/" + app);
    }
    std::filesystem::path path;
    std::string app;
    ServiceHooks hooks;
    asio::io_context ctx{1};
    std::thread thread;
};

Service& service() {
    static Service s;
    return s;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads one frame with blocking reads; empty on failure.
std::string read_frame(int fd, vorn_common::bytes_codec::BytesCodec& codec, vorn_common::bytes_codec::ByteBuffer& in) {
    for (;;) {
        auto frame = codec.decode_frame(in);
        if (!frame) return {};
        if (*frame) return (*frame)->to_string();
        auto room = in.prepare(65536);
        const ssize_t n = ::recv(fd, room.data(), room.size(), 0);
        if (n <= 0) return {};
        in.commit(static_cast<size_t>(n));
    }
}

std::string frame_of(std::string_view payload) {
    vorn_common::bytes_codec::ByteBuffer out;
    (void)vorn_common::bytes_codec::BytesCodec().encode_frame(
        {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, out);
    return out.to_string();
}

// A plain echo over a Unix socket: reads one frame and answers with the given reply frame.
struct Echo {
    explicit Echo(std::string reply_bytes) : reply(std::move(reply_bytes)) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        client = pair[0];
        server = pair[1];
        thread = std::thread([this] {
            vorn_common::bytes_codec::BytesCodec codec;
            vorn_common::bytes_codec::ByteBuffer in;
            while (!read_frame(server, codec, in).empty())
                if (!write_all(server, reply)) break;
        });
    }
    ~Echo() {
        ::shutdown(client, SHUT_RDWR);
        thread.join();
        ::close(client);
        ::close(server);
    }
    std::string reply;
    int client, server;
    std::thread thread;
};

struct Percentiles {
    double p50_us, p99_us;
};

Percentiles percentiles(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

struct RoundTrips {
    std::vector<double> ours, echo;
    std::string reply;
};

// The round trips of `request` over the real socket and through a plain echo of the same bytes,
// one of each in turn on the same thread, so load from other processes weighs on both alike.
RoundTrips round_trips(const std::string& request) {
    RoundTrips out;
    asio::io_context ctx(1);
    asio::co_spawn(
        ctx,
        [&]() -> asio::awaitable<void> {
            auto connection = co_await ipc_connect(2000, kPostfix);
            if (!connection) std::abort();
            if (!co_await connection->send_text(request)) std::abort();
            {
                auto first = co_await connection->next_frame(std::nullopt);
                if (!first) std::abort();
                out.reply = first->to_string();
            }  // a frame kept would keep the read buffer's first block from being reused
            Echo echo(frame_of(out.reply));
            const std::string request_frame = frame_of(request);
            vorn_common::bytes_codec::BytesCodec codec;
            vorn_common::bytes_codec::ByteBuffer in;
            for (int i = 0; i < kRoundTrips; ++i) {
                auto start = BenchClock::now();
                if (!co_await connection->send_text(request)) std::abort();
                auto frame = co_await connection->next_frame(std::nullopt);
                if (!frame) std::abort();
                out.ours.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - start).count());
                start = BenchClock::now();
                if (!write_all(echo.client, request_frame) || read_frame(echo.client, codec, in).empty()) std::abort();
                out.echo.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - start).count());
            }
        },
        [](std::exception_ptr e) {
            if (e) std::abort();
        });
    ctx.run();
    return out;
}

// One figure over the rounds: the median, and the range over the median.
struct OverRounds {
    double median, spread;
};

OverRounds over_rounds(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    return {median, median > 0 ? (values.back() - values.front()) / median : 0};
}

void compare(benchmark::State& state, const std::string& request) {
    service();
    for (auto _ : state) {
        std::vector<double> p50, p99, echo_p50, echo_p99, ratio_p50, ratio_p99;
        std::string reply;
        for (int round = 0; round < kRounds; ++round) {
            auto trips = round_trips(request);
            const auto a = percentiles(trips.ours);
            const auto b = percentiles(trips.echo);
            p50.push_back(a.p50_us);
            p99.push_back(a.p99_us);
            echo_p50.push_back(b.p50_us);
            echo_p99.push_back(b.p99_us);
            ratio_p50.push_back(a.p50_us / b.p50_us);
            ratio_p99.push_back(a.p99_us / b.p99_us);
            reply = std::move(trips.reply);
        }
        const auto put = [&](const std::string& name, std::vector<double> values) {
            const OverRounds figure = over_rounds(std::move(values));
            state.counters[name] = figure.median;
            state.counters[name + "_spread"] = figure.spread;
            return figure;
        };
        state.SetIterationTime(put("p50_us", p50).median * 1e-6);
        put("p99_us", p99);
        put("echo_p50_us", echo_p50);
        put("echo_p99_us", echo_p99);
        put("ratio_p50", ratio_p50);
        put("ratio_p99", ratio_p99);
        state.counters["request_bytes"] = static_cast<double>(request.size());
        state.counters["reply_bytes"] = static_cast<double>(reply.size());
    }
}

// A read of the merged options: a small request and a small reply.
void BM_OptionsRead(benchmark::State& state) {
    compare(state, R"({"t":"Options"})");
    state.counters["limit_p50"] = 1.3;
    state.counters["limit_p99"] = 2.0;
}

// A SyncConfig carrying 64 KiB of records, equal to what the service holds after the first one, so
// no settings file is written while it is measured.
void BM_SyncConfig64KiB(benchmark::State& state) {
    service();
    auto records = std::pair{cfg::get_config(), cfg::get_config2()};
    for (int i = 0; records.second.options.size() * 64 < 64 * 1024; ++i)
        records.second.options["bench-option-" + std::to_string(i)] = std::string(40, 'v');
    compare(state, data_to_json(Data{data::SyncConfig{std::move(records)}}));
}

BENCHMARK(BM_OptionsRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncConfig64KiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
