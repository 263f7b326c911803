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
constexpr auto kStall = std::chrono::seconds(60);

// A worker counts each round it finishes in `rounds`, shared by all of them.
using Worker = std::function<void(std::atomic<uint64_t>& rounds)>;

// Runs every worker on its own thread and waits for all of them. A deadlock ends the test
// program instead of hanging it: when no worker has finished a round for kStall, nothing is
// moving. Progress is watched rather than the time taken, because every round syncs files to
// disk, which a busy disk slows many times over while every worker still moves on.
void run_all(const std::vector<Worker>& workers) {
    std::atomic<uint64_t> rounds{0};
    std::mutex mu;
    std::condition_variable done;
    size_t finished = 0;
    std::vector<std::thread> threads;
    for (const auto& work : workers)
        threads.emplace_back([&, work] {
            work(rounds);
            std::lock_guard lock(mu);
            ++finished;
            done.notify_all();
        });
    std::unique_lock lock(mu);
    uint64_t seen = rounds.load();
    while (!done.wait_for(lock, kStall, [&] { return finished == workers.size(); })) {
        const uint64_t now = rounds.load();
        if (now == seen) {
            std::fprintf(stderr, "no worker finished a round in %lld s: a deadlock\n",
                         static_cast<long long>(kStall.count()));
            std::abort();
        }
        seen = now;
    }
    lock.unlock();
    for (auto& t : threads) t.join();
}

class StoreConcurrency : public quillmar::testing::StoreTest, public ::testing::WithParamInterface<bool> {};

// With the public key as machine key, every store of a record also reaches the key-pair cache.
TEST_P(StoreConcurrency, NoLostUpdateAndNoDeadlock) {
    if (!GetParam()) facts_->set_machine_id(std::nullopt);
    constexpr int kOptionWriters = 6;
    std::vector<Worker> workers;
    for (int w = 0; w < kOptionWriters; ++w)
        workers.push_back([w](std::atomic<uint64_t>& rounds) {
            const std::string key = "key-" + std::to_string(w);
            for (int i = 0; i < kRounds; ++i) {
                config::config_set_option(key, std::to_string(i));
                EXPECT_EQ(config::get_option(key), std::to_string(i));
                (void)config::get_options();
                config::set_local_option(key, std::to_string(i));
                ++rounds;
            }
        });
    workers.push_back([](std::atomic<uint64_t>& rounds) {
        for (int i = 0; i < kRounds; ++i) {
            config::set_permanent_password("pw-" + std::to_string(i));
            (void)ps::get_temporary_password();
            ++rounds;
        }
    });
    workers.push_back([](std::atomic<uint64_t>& rounds) {
        for (int i = 0; i < kRounds; ++i) {
            config::set_unlock_pin(std::to_string(1000 + i));
            config::set_socks(config::Socks5Server{"socks5://127.0.0.1:" + std::to_string(1000 + i), "u", "p"});
            (void)config::get_socks();
            ++rounds;
        }
    });
    workers.push_back([](std::atomic<uint64_t>& rounds) {
        for (int i = 0; i < kRounds; ++i) {
            config::set_trusted_devices(
                {config::TrustedDevice{{static_cast<uint8_t>(i)}, config::now_ms(), "d", "n", "p"}});
            (void)config::get_trusted_devices();
            (void)config::get_key_pair();
            ++rounds;
        }
    });
    workers.push_back([](std::atomic<uint64_t>& rounds) {
        for (int i = 0; i < kRounds; ++i) {
            config::update_server_latency("s" + std::to_string(i % 5) + ".example", 100 - i);
            (void)config::get_rendezvous_server();
            (void)config::max_server_latency();
            config::set_salt("salt-" + std::to_string(i));
            (void)config::get_id();
            ++rounds;
        }
    });
    // Whole-record replacement is left out: a copy given back later replaces what others set
    // meanwhile, by design. Its readers run here.
    workers.push_back([](std::atomic<uint64_t>& rounds) {
        for (int i = 0; i < kRounds; ++i) {
            std::string json;
            config::config_pair_to_json({config::get_config(), config::get_config2()}, json);
            (void)config::hide_cm_allowed();
            ++rounds;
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
