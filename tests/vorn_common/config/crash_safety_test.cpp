// A child process stores a record in a loop and is killed with SIGKILL at random moments. After
// every kill the settings file must be a complete record, old or new, with mode 0600, and any
// temporary file left behind must be 0600 too; the next store must succeed beside them.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config2.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::mode_of;

constexpr int kKills = 200;

// The record of step `seq`: its payload can be checked against its sequence number.
config::Config2 record(int64_t seq) {
    config::Config2 c;
    c.serial = static_cast<int32_t>(seq % 1000);
    c.options["seq"] = std::to_string(seq);
    c.options["payload"] = std::string(32768 + seq % 4096, static_cast<char>('a' + seq % 26));
    return c;
}

// Tells the parent through `ready` that it has started, then stores records without end.
[[noreturn]] void store_forever(config::Store& store, int64_t first, int ready) {
    const char started = 1;
    if (::write(ready, &started, 1) != 1) ::_exit(3);
    for (int64_t seq = first;; ++seq) config::store_config2(record(seq), store);
}

// Waits until the child has written its byte; false when it did not within the time allowed.
bool wait_until_started(int ready) {
    pollfd p{ready, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 20000) == 1 && ::read(ready, &byte, 1) == 1;
}

class CrashSafety : public quillmar::testing::StoreTest {
  protected:
    // The sequence number of the complete record in the file; fails the test otherwise.
    int64_t check_file() const {
        const auto file = home_.settings_file("2");
        EXPECT_EQ(mode_of(file), 0600);
        auto text = quillmar::testing::read_file(file);
        if (!text) {
            ADD_FAILURE() << "no settings file";
            return -1;
        }
        auto c = config::parse_config2_toml(*text);
        if (!c || !c->options.contains("seq")) {
            ADD_FAILURE() << "incomplete record of " << text->size() << " bytes";
            return -1;
        }
        const int64_t seq = std::stoll(c->options.at("seq"));
        EXPECT_EQ(*c, record(seq)) << "a record that is neither old nor new";
        return seq;
    }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> names = home_.preferences_entries();
        std::erase(names, home_.settings_file("2").filename().string());
        return names;
    }
};

TEST_F(CrashSafety, KilledWritersLeaveTheOldOrTheNewCompleteRecord) {
    config::Store::global().config2().write([](config::Config2&) {});  // loaded before forking
    config::store_config2(record(0));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 6000);
    int64_t latest = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            config::Store store;
            home_.share_with(store);
            store.set_facts(facts_);
            store_forever(store, int64_t{kill} * 1'000'000, ready[1]);
        }
        ::close(ready[1]);
        const bool started = wait_until_started(ready[0]);
        ::close(ready[0]);
        // A random moment in the child's storing, not a wait for a result.
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started) << "the child never started";
        ASSERT_TRUE(WIFSIGNALED(status));
        const int64_t seq = check_file();
        ASSERT_GE(seq, 0) << "after kill " << kill;
        latest = std::max(latest, seq);
        for (const std::string& name : temporaries()) ASSERT_EQ(mode_of(home_.preferences_dir() / name), 0600) << name;
    }
    EXPECT_GT(latest, 0) << "no child ever completed a store";
    EXPECT_FALSE(temporaries().empty()) << "no kill landed inside a store";

    quillmar::testing::LogCapture log;
    config::store_config2(record(7));
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(check_file(), 7);
}

}  // namespace
