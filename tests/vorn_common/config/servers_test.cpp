/*
 * Checks which rendezvous servers are used and how measured latencies change the choice. A custom
 * server comes first, then the received list if the serial is above 3, then the built-in list.
 * Latency reports feed a table from which the fastest successful server is written to the second
 * settings record. That choice outlives a clearing of the table, so the tests check the table and
 * the stored choice separately.
 */
#include "libs/vorn_common/src/config/servers.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/options.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;
using Servers = std::vector<std::string>;

// Reads the stored choice directly, because get_rendezvous_server also weighs the custom option
// and adds a port.
class RendezvousServers : public quillmar::testing::StoreTest {
  protected:
    std::string chosen() const { return config::Store::global().config2().copy().rendezvous_server; }
};

// One mix of serial, custom server and received list, with the servers that should result.
struct ListCase {
    const char* name;
    int32_t serial;
    const char* custom;
    const char* list;
    Servers expected;  // empty: the built-in list
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ServerList : public RendezvousServers, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ServerList, CustomThenTheReceivedListThenTheBuiltInOne) {
    const ListCase& c = GetParam();
    config::set_serial(c.serial);
    config::config_set_option("custom-rendezvous-server", c.custom);
    config::config_set_option("rendezvous-servers", c.list);
    // An empty expectation is a marker for the built-in list, so a row cannot ask for an empty
    // result.
    const Servers expected = c.expected.empty() ? config::default_rendezvous_servers() : c.expected;
    EXPECT_EQ(config::get_rendezvous_servers(), expected);
}

// The list is split at commas, and pieces without a dot are dropped: "local,a.b,,x" leaves only
// "a.b". Nothing is trimmed or merged, so "a.b, a.b,a.b" keeps its blank and its repeats. If no
// piece survives, the built-in list takes over, just as it does for a serial of 3 or less.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerList,
    ::testing::Values(ListCase{"custom_wins", 9, "my.host", "a.b,c.d", {"my.host"}},
                      ListCase{"custom_kept_as_is", 0, " odd host ", "", {" odd host "}},
                      ListCase{"serial_3_ignores_list", 3, "", "a.b,c.d", {}},
                      ListCase{"negative_serial_ignores_list", -5, "", "a.b", {}},
                      ListCase{"serial_4_takes_list", 4, "", "a.b,c.d:21116", {"a.b", "c.d:21116"}},
                      ListCase{"pieces_without_dot_dropped", 4, "", "local,a.b,,x", {"a.b"}},
                      ListCase{"blank_kept_duplicates_kept", 4, "", "a.b, a.b,a.b", {"a.b", " a.b", "a.b"}},
                      ListCase{"no_dotted_piece", 4, "", "a,b", {}}, ListCase{"empty_list", 4, "", "", {}}));

// Other tests here take element 0 as the built-in host and rely on the list having that entry.
TEST(DefaultServers, TheBuildHasExactlyOneHost) {
    ASSERT_EQ(config::default_rendezvous_servers().size(), 1u);
    EXPECT_FALSE(config::default_rendezvous_servers()[0].empty());
}

TEST_F(RendezvousServers, TheServerToUseAlwaysHasAPort) {
    EXPECT_EQ(config::get_rendezvous_server(), config::default_rendezvous_servers()[0] + ":21116");
    // A successful measurement stores this host as the choice, which then goes before the built-in
    // list. The custom option set below outranks it in turn.
    config::update_server_latency("fast.example", 10);
    EXPECT_EQ(config::get_rendezvous_server(), "fast.example:21116");
    config::config_set_option("custom-rendezvous-server", "custom.example");
    EXPECT_EQ(config::get_rendezvous_servers(), Servers{"custom.example"});
    EXPECT_EQ(config::get_rendezvous_server(), "custom.example:21116");
    // A port given with the host is kept, and 21116 is added only where none was named.
    config::config_set_option("custom-rendezvous-server", "custom.example:1");
    EXPECT_EQ(config::get_rendezvous_server(), "custom.example:1");
    config::config_set_option("custom-rendezvous-server", "2001:db8::1");
    EXPECT_EQ(config::get_rendezvous_server(), "2001:db8::1");
}

TEST_F(RendezvousServers, SerialNeverBelowThreeAndSettersStoreOnlyChanges) {
    // Setting 0 or -5 is accepted, but reading gives 3, so code that compares serials can count on
    // that lower bound.
    for (int32_t stored : {0, -5, 3}) {
        config::set_serial(stored);
        EXPECT_EQ(config::get_serial(), 3) << stored;
    }
    config::set_serial(7);
    EXPECT_EQ(config::get_serial(), 7);
    const uint64_t before = stores("2");
    config::set_serial(7);
    // The type is already 0 in a fresh record, so this call, like the repeated serial, has nothing
    // to store.
    config::set_nat_type(0);
    EXPECT_EQ(stores("2"), before);
    config::set_nat_type(2);
    EXPECT_EQ(config::get_nat_type(), 2);
    EXPECT_EQ(config::load_config2().nat_type, 2);
    EXPECT_EQ(config::load_config2().serial, 7);
}

TEST_F(RendezvousServers, TheFastestSuccessfulServerIsChosenOnce) {
    LogCapture log;
    // The debug line checked below prints the whole table, so an entry left in it would break the
    // expected text.
    config::clear_server_latencies();
    config::update_server_latency("a.example", 120);
    EXPECT_EQ(chosen(), "a.example");
    config::update_server_latency("b.example", -1);
    // 80 beats 120, so the choice moves to c.example. The failed b.example in between stays in the
    // table with -1 but neither changes the choice nor logs a line.
    config::update_server_latency("c.example", 80);
    EXPECT_EQ(chosen(), "c.example");
    EXPECT_EQ(config::load_config2().rendezvous_server, "c.example");
    EXPECT_EQ(log.lines("vorn_common::config", Level::Debug),
              (std::vector<std::string>{"Update rendezvous_server in config to a.example", "{\"a.example\": 120}",
                                        "Update rendezvous_server in config to c.example",
                                        "{\"a.example\": 120, \"b.example\": -1, \"c.example\": 80}"}));
    const uint64_t before = stores("2");
    // The same server wins again, so nothing is written.
    config::update_server_latency("c.example", 80);
    EXPECT_EQ(stores("2"), before);
    EXPECT_EQ(config::max_server_latency(), 120);
}

TEST_F(RendezvousServers, FailedServersAreNeverChosen) {
    // Stores a choice first. Clearing the table then forgets the latency but not the choice, which
    // the failed reports below must leave in place.
    config::update_server_latency("keep.example", 5);
    config::clear_server_latencies();
    EXPECT_EQ(config::max_server_latency(), 0);
    config::update_server_latency("a.example", -1);
    // Zero counts as no success either. It does take part in the maximum, so -1 and 0 together
    // give 0.
    config::update_server_latency("b.example", 0);
    EXPECT_EQ(chosen(), "keep.example");
    EXPECT_EQ(config::max_server_latency(), 0);
    config::clear_server_latencies();
    config::update_server_latency("a.example", -1);
    // With -1 as the lone entry the maximum is -1, so a failure can be told from an empty table,
    // which gives 0.
    EXPECT_EQ(config::max_server_latency(), -1);
}

}  // namespace
