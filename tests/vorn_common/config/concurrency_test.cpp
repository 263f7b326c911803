// Many threads reading and changing the store at once: no update of a single key may be lost,
// the files must end as memory ends, and the lock orders must never deadlock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/config/sync.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "libs/vorn_common/src/password_security/temporary_password.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/record_printers.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
namespace ps = vorn_common::password_security;

constexpr int kRounds = 60;
constexpr auto kDeadline = std::chrono::seconds(90);

// Runs every worker on its own thread and waits for all of them up to the deadline; a deadlock
// ends the test program instead of hanging it.
void run_all(const std::vector<std::function<void()>>& workers) {
    std::mutex mu;
    std::condition_variable done;
    size_t finished = 0;
    std::vector<std::thread> threads;
    for (const auto& work : workers)
        threads.emplace_back([&, work] {
            work();
            std::lock_guard lock(mu);
            ++finished;
            done.notify_all();
        });
    std::unique_lock lock(mu);
    if (!done.wait_for(lock, kDeadline, [&] { return finished == workers.size(); })) {
        std::fprintf(stderr, "workers still running after the deadline: a deadlock\n");
        std::abort();
    }
    lock.unlock();
    for (auto& t : threads) t.join();
}

class StoreConcurrency : public quillmar::testing::StoreTest, public ::testing::WithParamInterface<bool> {};

// With the public key as machine key, every store of a record also reaches the key-pair cache.
TEST_P(StoreConcurrency, NoLostUpdateAndNoDeadlock) {
    if (!GetParam()) facts_->set_machine_id(std::nullopt);
    constexpr int kOptionWriters = 6;
    std::vector<std::function<void()>> workers;
    for (int w = 0; w < kOptionWriters; ++w)
        workers.push_back([w] {
            const std::string key = "key-" + std::to_string(w);
            for (int i = 0; i < kRounds; ++i) {
                config::config_set_option(key, std::to_string(i));
                EXPECT_EQ(config::get_option(key), std::to_string(i));
                (void)config::get_options();
                config::set_local_option(key, std::to_string(i));
            }
        });
    workers.push_back([] {
        for (int i = 0; i < kRounds; ++i) {
            config::set_permanent_password("pw-" + std::to_string(i));
            (void)ps::get_temporary_password();
        }
    });
    workers.push_back([] {
        for (int i = 0; i < kRounds; ++i) {
            config::set_unlock_pin(std::to_string(1000 + i));
            config::set_socks(config::Socks5Server{"socks5://127.0.0.1:" + std::to_string(1000 + i), "u", "p"});
            (void)config::get_socks();
        }
    });
    workers.push_back([] {
        for (int i = 0; i < kRounds; ++i) {
            config::set_trusted_devices(
                {config::TrustedDevice{{static_cast<uint8_t>(i)}, config::now_ms(), "d", "n", "p"}});
            (void)config::get_trusted_devices();
            (void)config::get_key_pair();
        }
    });
    workers.push_back([] {
        for (int i = 0; i < kRounds; ++i) {
            config::update_server_latency("s" + std::to_string(i % 5) + ".example", 100 - i);
            (void)config::get_rendezvous_server();
            (void)config::max_server_latency();
            config::set_salt("salt-" + std::to_string(i));
            (void)config::get_id();
        }
    });
    // Whole-record replacement is left out: a copy given back later replaces what others set
    // meanwhile, by design. Its readers run here.
    workers.push_back([] {
        for (int i = 0; i < kRounds; ++i) {
            std::string json;
            config::config_pair_to_json({config::get_config(), config::get_config2()}, json);
            (void)config::hide_cm_allowed();
        }
    });
    run_all(workers);
    config::Store::global().wait_for_pending_stores();

    for (int w = 0; w < kOptionWriters; ++w) {
        const std::string key = "key-" + std::to_string(w);
        EXPECT_EQ(config::get_option(key), std::to_string(kRounds - 1));
        EXPECT_EQ(config::get_local_option(key), std::to_string(kRounds - 1));
    }
    EXPECT_EQ(config::get_permanent_password(), "pw-" + std::to_string(kRounds - 1));
    EXPECT_EQ(config::get_unlock_pin(), std::to_string(1000 + kRounds - 1));
    EXPECT_EQ(config::get_salt(), "salt-" + std::to_string(kRounds - 1));

    // A second store over the same files reads exactly what memory ends with.
    config::Store next_run;
    home_.share_with(next_run);
    next_run.set_facts(facts_);
    EXPECT_EQ(config::get_config2(next_run), config::get_config2());
    config::Config held = config::get_config();
    held.enc_id = ps::encrypt_stored_value(held.id, ps::kMaxSecretChars);  // as the file has it
    EXPECT_EQ(config::get_config(next_run), held);
    EXPECT_EQ(config::load_local_config(next_run), config::Store::global().local_config().copy());
    EXPECT_EQ(config::get_trusted_devices(next_run), config::get_trusted_devices());
}

INSTANTIATE_TEST_SUITE_P(MachineKey, StoreConcurrency, ::testing::Values(true, false), [](const auto& info) {
    return info.param ? std::string("machine_identifier") : std::string("public_key_fallback");
});

}  // namespace
