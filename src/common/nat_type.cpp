/*
 * Finds out whether the public port stays the same towards two ports of the rendezvous server, and
 * stores the answer in the configuration. A run takes the process-wide mark, refreshes the proxy
 * settings, asks whether connections go direct, and then repeats the probe with growing pauses
 * until a type is known. The steps come in as functions; the default ones block the calling thread
 * and run their coroutines on short-lived runtimes, so a run started by a mode change gets a
 * detached thread.
 */
#include "src/common/nat_type.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/proxy/proxy_connect.h"
#include "libs/vorn_common/src/socket_client/address_text.h"
#include "libs/vorn_common/src/stream/transport_stream.h"
#include "src/common/direct_mode.h"
#include "src/common/stream_next_timeout.h"
#include "src/ipc/connection.h"

namespace quillmar::common {
namespace {

constexpr const char* kTarget = "libquillmar::common";

std::atomic<bool>& running_mark() {
    static std::atomic<bool> mark{false};
    return mark;
}

// Holds the process-wide mark for one run and releases it however the run ends.
class RunningGuard {
public:
    RunningGuard() {
        bool expected = false;
        // When another run holds the mark, the exchange fails and owns_ stays false, so this
        // guard's destructor leaves the other run's mark alone.
        owns_ = running_mark().compare_exchange_strong(expected, true, std::memory_order_acq_rel);
    }
    ~RunningGuard() {
        if (owns_) running_mark().store(false, std::memory_order_release);
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
    bool owns() const { return owns_; }

private:
    bool owns_ = false;
};

constexpr uint64_t kConnectTimeoutMs = 18000;

std::string_view nat_type_name(int32_t type) {
    switch (type) {
        case 1: return "ASYMMETRIC";
        case 2: return "SYMMETRIC";
        default: return "UNKNOWN_NAT";
    }
}

// The endpoint carries the port as well as the IP. Streams other than FramedStream give none, and
// the second probe connection is then not tied to the first one's address.
std::optional<asio::ip::tcp::endpoint> local_address_of(const vorn_common::stream::TransportStream& stream) {
    if (const auto* tcp = std::get_if<vorn_common::tcp::FramedStream>(&stream)) return tcp->local_addr;
    return std::nullopt;
}

template <class T>
asio::awaitable<void> store_into(asio::awaitable<T> task, std::optional<T>& out) {
    out.emplace(co_await std::move(task));
}

// Runs `task` to its end on a new single-threaded runtime of this thread.
template <class T>
T run_on_fresh_runtime(asio::awaitable<T> task) {
    asio::io_context runtime(1);
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(runtime, store_into(std::move(task), result), [&](std::exception_ptr e) { failure = e; });
    // Returns once the coroutine has finished, which keeps the locals captured by reference alive
    // long enough; with no failure, result is filled.
    runtime.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

void measure_until_known(const NatTestSteps& steps) {
    std::chrono::seconds pause{0};
    for (;;) {
        auto result = steps.probe();
        if (result && *result) return;
        if (!result) VORN_ERROR(kTarget, "test nat: {}", result.error().text);
        // Also reached after a probe that returned false without an error. A type left by an
        // earlier run counts too, so one failed probe is then enough to end the loop.
        if (steps.stored_nat_type() != 0) return;
        pause = next_nat_pause(pause);
        steps.sleep(pause);
    }
}

}  // namespace

std::chrono::seconds next_nat_pause(std::chrono::seconds previous) {
    const auto next = previous * 2 + std::chrono::seconds(1);
    return std::min(next, std::chrono::seconds(300));
}

bool nat_test_running() { return running_mark().load(std::memory_order_acquire); }

std::string duration_text(std::chrono::nanoseconds d) {
    const int64_t ns = d.count();
    struct Unit {
        int64_t size;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "\u00b5s"}, {1, "ns"}};
    for (const auto& unit : kUnits) {
        // The last unit takes whatever is left, so zero gives "0ns" and a negative duration is
        // written in nanoseconds.
        if (ns < unit.size && unit.size != 1) continue;
        std::string text = std::to_string(ns / unit.size);
        if (const int64_t rest = ns % unit.size; rest != 0) {
            // Zeros pad the rest to the digits of the unit: 1,050,000 ns is 1 ms and rest 50000,
            // padded to 050000 and trimmed to 05, giving "1.05ms"; unpadded it would read "1.5ms".
            std::string fraction = fmt::format("{:0{}}", rest, std::to_string(unit.size).size() - 1);
            fraction.erase(fraction.find_last_not_of('0') + 1);
            text += "." + fraction;
        }
        return text + unit.name;
    }
    return "0ns";
}

asio::awaitable<vorn_common::Result<bool>> probe_nat_type() {
    namespace config = vorn_common::config;
    VORN_INFO(kTarget, "Testing nat ...");
    const auto start = std::chrono::steady_clock::now();
    const std::string first = config::get_rendezvous_server();
    // Both targets are fixed before the loop, so a server list stored from the first answer does
    // not change where the second request goes.
    const std::string targets[2] = {first, vorn_common::socket_client::offset_port(first, -1)};
    vorn_common::protos::RendezvousMessage request;
    request.mutable_nat_test_request()->set_serial(config::get_serial());
    int32_t ports[2] = {0, 0};
    std::optional<asio::ip::tcp::endpoint> local;
    for (int i = 0; i < 2; ++i) {
        auto stream = co_await vorn_common::proxy::proxy_connect(targets[i], local, kConnectTimeoutMs);
        if (!stream) co_return stream.error();
        if (i == 0) {
            local = local_address_of(*stream);
            if (local) config::config_set_option("local-ip-addr", local->address().to_string());
        }
        if (auto sent = co_await vorn_common::stream::stream_send(*stream, request); !sent) co_return sent.error();
        const auto message = co_await stream_next_timeout(*stream, std::nullopt);
        if (!message) break;  // no second connection after a missing answer
        if (message->has_nat_test_response()) {
            const auto& response = message->nat_test_response();
            VORN_DEBUG(kTarget, "Got nat response from {}: port={}", targets[i], response.port());
            ports[i] = response.port();
            if (response.has_server_list_update()) {
                const auto& update = response.server_list_update();
                config::config_set_option("rendezvous-servers", fmt::format("{}", fmt::join(update.servers(), ",")));
                config::set_serial(update.serial());
            }
        }
        // The stream closes here, before the next connection binds the same local address.
    }
    // A missing answer or one of another kind leaves its port at 0, so no type is stored and the
    // caller may try again.
    if (ports[0] <= 0 || ports[1] <= 0) co_return false;
    // For example, 40000 and 40000 give 1, while 40000 and 40001 give 2.
    const int32_t type = ports[0] == ports[1] ? 1 : 2;
    config::set_nat_type(type);
    VORN_INFO(kTarget, "Tested nat type: {} in {}", nat_type_name(type),
              duration_text(std::chrono::steady_clock::now() - start));
    co_return true;
}

NatTestSteps default_nat_test_steps() {
    NatTestSteps steps;
    // The returned settings are dropped because the coroutine has already stored those it
    // received.
    steps.refresh_proxy_settings = [] { run_on_fresh_runtime(ipc::get_socks_via_ipc()); };
    steps.is_direct_mode = is_direct_mode;
    steps.probe = [] { return run_on_fresh_runtime(probe_nat_type()); };
    steps.stored_nat_type = [] { return vorn_common::config::get_nat_type(); };
    steps.store_nat_type = [](int32_t type) { vorn_common::config::set_nat_type(type); };
    steps.sleep = [](std::chrono::seconds d) { std::this_thread::sleep_for(d); };
    return steps;
}

void test_nat_type_if_mode_changed(bool previous) {
    if (is_direct_mode() == previous) return;
    try {
        std::thread([] { test_nat_type(default_nat_test_steps()); }).detach();
    } catch (const std::system_error& e) {
        VORN_ERROR(kTarget, "test nat: {}", e.what());
    }
}

void test_nat_type(const NatTestSteps& steps) {
    // Declared outside the try block, so the mark is held through the pauses between probes and
    // until a caught exception has been logged.
    RunningGuard guard;
    if (!guard.owns()) return;
    try {
        steps.refresh_proxy_settings();
        if (!steps.is_direct_mode()) {
            steps.store_nat_type(2);
            return;
        }
        // Error results are retried inside; a thrown exception ends the run, and without the
        // handler below it would terminate the process from the detached thread.
        measure_until_known(steps);
    } catch (const std::exception&) {
        VORN_ERROR(kTarget, "Failed building the Runtime");
    }
}

}  // namespace quillmar::common
