/*
 * Checks which rendezvous server measure_rendezvous_servers chooses, using a connector that waits
 * on a timer and then connects or fails without any network. The tests list servers in the config,
 * describe their behaviour in FakeServers, run the measurement and read the choice back from the
 * config. The latency table in the config is filled while connections complete and is empty again
 * afterwards.
 */
#include "src/common/rendezvous_latency.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <map>
#include <mutex>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/sync.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using quillmar::common::LatencyConnector;
using quillmar::common::measure_rendezvous_servers;
namespace config = vorn_common::config;

// A connector in front of imagined servers: each target takes its time and then connects or fails.
struct FakeServers {
    struct Behaviour {
        std::chrono::milliseconds delay;
        bool reachable;
        std::function<void()> before_answer = {};
    };
    // Keys must match the dialled text, port included, even if the list has none; at() throws for
    // a target that is missing here.
    std::map<std::string, Behaviour> servers;  // by target, as the test dials it
    std::mutex mu;
    std::vector<std::string> dialled;

    LatencyConnector connector() {
        return [this](std::string target) -> asio::awaitable<vorn_common::Status> {
            {
                // Guards the list in case connections start on different threads. The lock ends
                // before the first co_await, so it is not held while waiting.
                std::lock_guard lock(mu);
                dialled.push_back(target);
            }
            const auto& b = servers.at(target);
            asio::steady_timer timer(co_await asio::this_coro::executor, b.delay);
            co_await timer.async_wait(asio::use_awaitable);
            // Runs after the delay but before the result is returned, so the hook sees the latency
            // table without this server's own entry.
            if (b.before_answer) b.before_answer();
            if (!b.reachable) co_return vorn_common::make_error(vorn_common::ErrorKind::ConnectionRefused, "refused");
            co_return vorn_common::Status{};
        };
    }
};

class LatencyTest : public testing::Test {
protected:
    void SetUp() override { config::set_serial(5); }  // the stored list counts above serial 3
    void servers(const char* list) { config::config_set_option("rendezvous-servers", list); }

    quillmar::testing::TempHome home_;
    FakeServers fake_;
};

TEST_F(LatencyTest, TheFasterOfTwoServersWinsAsListedWithoutThePort) {
    servers("slow.example.net:21116,fast.example.net");
    fake_.servers = {{"slow.example.net:21116", {300ms, true}}, {"fast.example.net:21116", {5ms, true}}};
    measure_rendezvous_servers(fake_.connector());
    EXPECT_EQ(fake_.dialled.size(), 2u);
    EXPECT_EQ(config::get_rendezvous_server(), "fast.example.net:21116");
    // The choice is stored as it was listed, without a port; get_rendezvous_server above adds
    // 21116 when it is read.
    EXPECT_EQ(config::get_config2().rendezvous_server, "fast.example.net");
    EXPECT_EQ(config::max_server_latency(), 0);  // the table is emptied at the end
}

TEST_F(LatencyTest, ResultsArriveAsConnectionsCompleteInMicroseconds) {
    servers("first.example.net:1,second.example.net:2");
    // A start value that fails the lower bound below if the hook does not run.
    int64_t seen_by_the_slower = -2;
    fake_.servers = {{"first.example.net:1", {25ms, true}},
                     {"second.example.net:2", {400ms, true, [&] { seen_by_the_slower = config::max_server_latency(); }}}};
    measure_rendezvous_servers(fake_.connector());
    // The first server connects after 25 ms, which is 25000 microseconds, and the second one's
    // hook reads the table at 400 ms. A result held back until all connections end, or given in
    // milliseconds, would fall under the lower bound.
    EXPECT_GE(seen_by_the_slower, 25000);
    EXPECT_LT(seen_by_the_slower, 400000);
    EXPECT_EQ(config::get_config2().rendezvous_server, "first.example.net:1");
}

TEST_F(LatencyTest, UnreachableServersChangeNothing) {
    servers("a.example.net:1,b.example.net:2");
    config::update_server_latency("a.example.net:1", 10);  // an earlier choice
    // Empties the table but leaves the choice made by the line above, which the failed measurement
    // must then keep.
    config::clear_server_latencies();
    fake_.servers = {{"a.example.net:1", {1ms, false}}, {"b.example.net:2", {1ms, false}}};
    measure_rendezvous_servers(fake_.connector());
    EXPECT_EQ(config::get_config2().rendezvous_server, "a.example.net:1");
    EXPECT_EQ(config::max_server_latency(), 0);
}

TEST_F(LatencyTest, ASingleServerIsNotMeasured) {
    // The custom server replaces the list, so just one candidate is left and there is nothing to
    // compare. No connection is made and no choice is stored.
    config::config_set_option("custom-rendezvous-server", "only.example.net");
    servers("a.example.net:1,b.example.net:2");
    measure_rendezvous_servers(fake_.connector());
    EXPECT_TRUE(fake_.dialled.empty());
    EXPECT_EQ(config::get_config2().rendezvous_server, "");
}

}  // namespace
