/*
 * Runs probe_nat_type against a fake rendezvous server that the custom-rendezvous-server option
 * points to, then checks the stored type and what the server saw. The probe connects to the
 * configured port and then to the port one below, and compares the client ports that the two
 * answers report. Equal ports store type 1, different ports type 2; without both answers the type
 * stays 0. Scripts set for a listener port change what that listener answers.
 */
#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/servers.h"
#include "src/common/nat_type.h"
#include "tests/support/log_capture.h"
#include "tests/support/net/fake_rendezvous_server.h"
#include "tests/support/net/run_async.h"
#include "tests/support/temp_home.h"

namespace {

using quillmar::common::probe_nat_type;
using quillmar::testing::FakeRendezvousServer;
using quillmar::testing::LogCapture;
using quillmar::testing::run_async;
using vorn_common::log::Level;
using Script = FakeRendezvousServer::Script;
namespace config = vorn_common::config;

constexpr const char* kTarget = "libquillmar::common";

class NatProbe : public testing::Test {
protected:
    // The members are built before this runs, so the option lands in the temporary home and the
    // fake server already has its address.
    void SetUp() override { config::config_set_option("custom-rendezvous-server", fake_.address()); }

    vorn_common::Result<bool> probe() { return run_async(io_, probe_nat_type(), std::chrono::seconds(60)); }
    // The listener for the second connection, one port below the configured one.
    uint16_t below() const { return static_cast<uint16_t>(fake_.port() - 1); }

    quillmar::testing::TempHome home_;
    FakeRendezvousServer fake_;
    asio::io_context io_;
};

TEST_F(NatProbe, EqualPortsFromOneLocalAddressAreAsymmetric) {
    LogCapture capture;
    auto result = probe();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(*result);
    EXPECT_EQ(config::get_nat_type(), 1);
    const auto accepts = fake_.accepts();
    ASSERT_EQ(accepts.size(), 2u);
    EXPECT_EQ(accepts[0].listener_port, fake_.port());
    EXPECT_EQ(accepts[1].listener_port, below());
    EXPECT_EQ(accepts[0].peer, accepts[1].peer);  // the second connection binds the first one's address
    EXPECT_EQ(config::get_option("local-ip-addr"), "127.0.0.1");
    // No serial was stored in this test, so both requests carry 3.
    EXPECT_EQ(fake_.serials(), (std::vector<int32_t>{3, 3}));
    const auto info = capture.lines(kTarget, Level::Info);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "Testing nat ...");
    // Finding the text at position 0 is a prefix check; the elapsed time that follows differs from
    // run to run.
    EXPECT_EQ(info[1].rfind("Tested nat type: ASYMMETRIC in ", 0), 0u) << info[1];
    const auto port = std::to_string(accepts[0].peer.port());
    EXPECT_EQ(capture.lines(kTarget, Level::Debug),
              (std::vector<std::string>{"Got nat response from " + fake_.address() + ": port=" + port,
                                        "Got nat response from 127.0.0.1:" + std::to_string(below()) + ": port=" + port}));
}

TEST_F(NatProbe, DifferentPortsAreSymmetric) {
    fake_.set_script(fake_.port(), Script{.port = 40001});
    fake_.set_script(below(), Script{.port = 40002});
    auto result = probe();
    ASSERT_TRUE(result);
    // True here as well: the result says that a type was found, and the stored type says which.
    EXPECT_TRUE(*result);
    EXPECT_EQ(config::get_nat_type(), 2);
}

TEST_F(NatProbe, NoFirstAnswerMeansNoSecondConnection) {
    fake_.set_script(fake_.port(), Script{.reply = Script::Reply::Close});
    auto result = probe();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    // The first listener closes without answering, and the second port is then not tried.
    EXPECT_EQ(fake_.accepts().size(), 1u);
    EXPECT_EQ(config::get_nat_type(), 0);
}

TEST_F(NatProbe, APortOfZeroCountsAsNoAnswer) {
    // Only the second answer is changed. A zero must not be compared with the first port, or the
    // differing numbers would store type 2.
    fake_.set_script(below(), Script{.port = 0});
    auto result = probe();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(config::get_nat_type(), 0);
}

// Kept as peers expect it: a server-list update in an answer is stored, whoever sent it.
TEST_F(NatProbe, AServerListUpdateIsStoredEvenWhenNoTypeIsFound) {
    // The list and its serial arrive with the first answer, before the second connection closes,
    // and are kept although the probe returns false.
    fake_.set_script(fake_.port(),
                     Script{.server_list_update = std::make_pair(5, std::vector<std::string>{"a.example:1", "b.example:2"})});
    fake_.set_script(below(), Script{.reply = Script::Reply::Close});
    auto result = probe();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(config::get_option("rendezvous-servers"), "a.example:1,b.example:2");
    EXPECT_EQ(config::get_serial(), 5);
    // From now on the request carries the new serial.
    fake_.set_script(below(), Script{});
    // Checks only that the probe ends without an error. The custom server option still points to
    // the fake, so the list just stored does not lead this probe elsewhere.
    ASSERT_TRUE(probe());
    EXPECT_EQ(fake_.serials().back(), 5);
}

TEST_F(NatProbe, APassedOverMessageBeforeTheAnswerIsSkipped) {
    // The extra message must neither be taken for the answer nor end the wait for it.
    fake_.set_script(Script{.payload_25_first = 1});
    auto result = probe();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
}

TEST_F(NatProbe, ARefusedConnectionIsAnError) {
    config::config_set_option("custom-rendezvous-server", "127.0.0.1:1");
    auto result = probe();
    // A connection that cannot be made gives an error, whereas a server that closes without
    // answering gives a plain false.
    EXPECT_FALSE(result);
    EXPECT_EQ(config::get_nat_type(), 0);
}

}  // namespace
