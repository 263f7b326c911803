// Option writes of the core against the real IPC server and dispatcher of this process, whose
// store is made late on purpose, as a busy disk makes it: a write that lands is reported as done
// and the core's mirror holds what the service holds.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "host/core/state/service/global_options.h"
#include "host/core/state/service/ipc_service_link.h"
#include "host/core/state/service/service_client.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "tests/ipc/ipc_test_support.h"
#include "tests/ipc/recording_hooks.h"
#include "tests/support/temp_home.h"

namespace quillmar::core::state {
namespace {

using namespace std::chrono_literals;
namespace cfg = vorn_common::config;

// Longer than the one second a read of the service may take.
constexpr auto kStoreDelay = 1500ms;

// The dispatcher asks whether the service goes direct just before it stores a written option map;
// waiting there makes the store, and so its answer, late.
class SlowStoreHooks : public ipc::testing::RecordingHooks {
  public:
    bool is_direct_mode() override {
        std::this_thread::sleep_for(kStoreDelay);
        return false;
    }
};

class SlowStoreTest : public ::testing::Test {
  protected:
    // The pid file is the server's last start-up step: it listens by then.
    SlowStoreTest() {
        EXPECT_TRUE(ipc::testing::eventually([] {
            return quillmar::testing::read_file(cfg::ipc_path("_service") + ".pid") == std::to_string(::getpid());
        }));
    }

    quillmar::testing::TempHome home;
    SlowStoreHooks hooks;
    ipc::testing::ServerThread server{"_service", hooks};
    IpcServiceLink link{cfg::config_file_path("").string()};
    ServiceClient client{link};
    GlobalOptions options{client, home.path() / "options.lock"};
};

TEST_F(SlowStoreTest, AWriteThatLandsLateIsReportedDoneAndMirrored) {
    auto set = options.set("custom-rendezvous-server", "rs.example.com:21116");
    ASSERT_TRUE(set.ok()) << set.error().text;
    EXPECT_EQ(options.get("custom-rendezvous-server"), "rs.example.com:21116");
    EXPECT_EQ(cfg::get_option("custom-rendezvous-server"), "rs.example.com:21116");
}

// The read before a write waits while the service stores another client's write.
TEST_F(SlowStoreTest, AWriteBehindAnotherClientsLateStoreKeepsBoth) {
    std::thread other([] {
        asio::io_context ctx;
        ipc::testing::run_on(ctx, []() -> asio::awaitable<void> {
            auto connection = co_await ipc::ipc_connect(2000, "_service");
            EXPECT_TRUE(connection.ok());
            if (!connection) co_return;
            EXPECT_TRUE((co_await connection->send_text(R"({"t":"Options","c":{"enable-keyboard":"N"}})")).ok());
            auto answer = co_await ipc::ipc_connection_next_timeout(*connection, 10000);
            EXPECT_TRUE(answer.ok());
        }());
    });
    std::this_thread::sleep_for(200ms);  // the other write is being stored now
    auto set = options.set("allow-websocket", "Y");
    other.join();
    ASSERT_TRUE(set.ok()) << set.error().text;
    EXPECT_EQ(cfg::get_option("enable-keyboard"), "N");
    EXPECT_EQ(cfg::get_option("allow-websocket"), "Y");
    EXPECT_EQ(options.all(), (OptionMap{{"allow-websocket", "Y"}, {"enable-keyboard", "N"}}));
}

}  // namespace
}  // namespace quillmar::core::state
