/*
 * Times a connection to several rendezvous servers at once and reports the outcomes to the
 * configuration store. One coroutine per server runs on a single-threaded runtime, so their waits
 * overlap while their table updates do not; the table is cleared after the last one has ended.
 */
#include "src/common/rendezvous_latency.h"

#include <chrono>
#include <system_error>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/socket_client/address_text.h"
#include "libs/vorn_common/src/socket_client/socket_client.h"

namespace quillmar::common {
namespace {

asio::awaitable<void> measure_server_latency(std::string server, const LatencyConnector& connect) {
    const auto start = std::chrono::steady_clock::now();
    // The default port is added for the connection alone; the table is updated under the server
    // text as configured.
    const auto connected = co_await connect(vorn_common::socket_client::with_default_port(server));
    if (!connected) {
        vorn_common::config::update_server_latency(server, -1);
        co_return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // A failure is recorded as -1, so a success is kept at 0 or above.
    vorn_common::config::update_server_latency(server, std::max<int64_t>(elapsed.count(), 0));
}

constexpr uint64_t kConnectTimeoutMs = 18000;

asio::awaitable<vorn_common::Status> connect_and_close(std::string target) {
    auto stream = co_await vorn_common::socket_client::connect_tcp(std::move(target), kConnectTimeoutMs);
    if (!stream) co_return stream.error();
    co_return vorn_common::Status{};  // nothing is sent; the stream closes here
}

}  // namespace

void test_rendezvous_server() {
    try {
        std::thread([] { measure_rendezvous_servers(connect_and_close); }).detach();
    } catch (const std::system_error& e) {
        VORN_ERROR("libquillmar::common", "Failed to start the rendezvous server test: {}", e.what());
    }
}

void measure_rendezvous_servers(const LatencyConnector& connect) {
    const auto servers = vorn_common::config::get_rendezvous_servers();
    if (servers.size() < 2) return;
    asio::io_context runtime(1);
    // An exception is dropped in the completion handler, so it ends one server's measurement
    // without stopping the others.
    for (const auto& server : servers)
        asio::co_spawn(runtime, measure_server_latency(server, connect), [](std::exception_ptr) {});
    runtime.run();
    vorn_common::config::clear_server_latencies();
}

}  // namespace quillmar::common
