// Drives the built qm-net program from outside, against loopback servers, with a fresh home per test.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/protos/rendezvous.pb.h"
#include "tests/support/net/beast_ws_server.h"
#include "tests/support/net/fake_rendezvous_server.h"
#include "tests/support/net/test_ca.h"
#include "tests/support/net/test_proxies.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_home.h"

namespace {

using quillmar::testing::FakeRendezvousServer;

using Outcome = quillmar::testing::CommandOutcome;

// Tests that need settings write them through vorn_common in their own process before calling run;
// the child then reads them from the shared store.
class QmNet : public ::testing::Test {
  protected:
    quillmar::testing::TempHome home_;  // the child sees this HOME; --app-name gives it this store

    // The shell splits args, so special characters need quotes from the caller. Standard error
    // joins the output, which lets tests compare error messages and JSON through the same field.
    Outcome run(const std::string& args) const {
        const std::string command = std::string(QM_NET_PATH) + " --app-name " + home_.app_name() + " " + args + " 2>&1";
        return quillmar::testing::run_command(command);
    }
};

TEST_F(QmNet, AsksTheRendezvousServerDirectly) {
    FakeRendezvousServer server;
    // The empty server name in the list is deliberate input: it has to come out in the JSON as an
    // empty string and not be dropped.
    server.set_script({.port = 40000, .server_list_update = std::pair{7, std::vector<std::string>{"a.example", ""}}});
    const Outcome r = run("--timeout 3000 --serial 5 nat " + server.address());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out),
              nlohmann::json::parse(R"({"case":"nat_test_response","port":40000,)"
                                    R"("server_list_update":{"serial":7,"servers":["a.example",""]}})"));
    // The server saw one request, carrying the 5 given with --serial and not a stored value.
    EXPECT_EQ(server.serials(), std::vector<int32_t>{5});
}

TEST_F(QmNet, GoesThroughTheConfiguredProxy) {
    FakeRendezvousServer server;
    server.set_script({.port = 1234});
    quillmar::testing::Socks5Proxy proxy;
    // Must precede run, since the child reads the proxy from the store when it starts. User and
    // password are left empty.
    vorn_common::config::set_socks(vorn_common::config::Socks5Server{proxy.url(), "", ""});
    const Outcome r = run("--timeout 3000 nat " + server.address());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["port"], 1234);
    // Without credentials a SOCKS5 client sends a greeting and a connect request, with no
    // authentication message between them.
    EXPECT_EQ(proxy.received().size(), 2u);
    EXPECT_EQ(server.serials(), std::vector<int32_t>{3}) << "the stored serial, never below 3";
}

TEST_F(QmNet, GoesThroughAnHttpsProxyTrustingTheAuthorityGiven) {
    FakeRendezvousServer server;
    server.set_script({.port = 2345});
    quillmar::testing::TestCa ca;
    // The certificate names both the host name and the loopback address, so the check passes
    // whichever of the two the proxy's URL uses.
    const auto leaf = ca.issue({"localhost"}, {"127.0.0.1"});
    const quillmar::testing::HttpConnectProxy::Tls tls{leaf.cert_pem, leaf.key_pem};
    quillmar::testing::HttpConnectProxy proxy({}, &tls);
    vorn_common::config::set_socks(vorn_common::config::Socks5Server{proxy.url(), "", ""});
    // The first run doesn't know the test's authority and has to fail; the second differs only in
    // --ca-file, so its success is due to that option.
    const Outcome untrusted = run("--timeout 3000 nat " + server.address());
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_TRUE(untrusted.out.starts_with("qm-net: The native tls error: certificate verify failed")) << untrusted.out;
    const std::string ca_file = (home_.path() / "ca.pem").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child opens it.
    std::ofstream(ca_file) << ca.cert_pem();
    const Outcome r = run("--ca-file " + ca_file + " --timeout 3000 nat " + server.address());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["port"], 2345);
    // Two runs but one request: the untrusted run ended in the TLS handshake, before it asked the
    // proxy for anything.
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST_F(QmNet, OpensAWebSocketWhenTheOptionsAskForIt) {
    using Kind = quillmar::testing::BeastWsServer::Action::Kind;
    vorn_common::protos::RendezvousMessage answer;
    answer.mutable_nat_test_response()->set_port(40001);
    // The server accepts the handshake, waits for one message and only then sends the prepared
    // answer as a binary frame.
    quillmar::testing::BeastWsServer server({quillmar::testing::BeastWsServer::Handshake::Accept,
                                             {{Kind::ReadMessage}, {Kind::SendBinary, answer.SerializeAsString()}}});
    vorn_common::config::config_set_option("allow-websocket", "Y");
    // An address literal goes to the WebSocket port two above its own.
    const Outcome r = run("--timeout 3000 nat 127.0.0.1:" + std::to_string(server.port() - 2));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["port"], 40001);
    // Compares the exact bytes sent, not a parsed message, so a change of encoding shows too. The
    // explicit length makes the string independent of any terminating zero.
    EXPECT_EQ(server.messages(), std::vector<std::string>{std::string("\xa2\x01\x02\x08\x03", 5)});
}

TEST_F(QmNet, ReportsNoAnswerAndConnectFailures) {
    FakeRendezvousServer server;
    server.set_script({.reply = FakeRendezvousServer::Script::Reply::Silent});
    // The server takes the connection but never answers, so the timeout of 200 ms ends the wait.
    // That is reported as the JSON case "none", while a connection that fails gives an error
    // message; both end with status 1.
    const Outcome silent = run("--timeout 200 nat " + server.address());
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.out, "{\"case\":\"none\"}\n");
    const Outcome refused = run("--timeout 200 nat 127.0.0.1:1");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "qm-net: Failed to connect to 127.0.0.1:1\n");
}

TEST_F(QmNet, AddressHelpersFollowTheOptions) {
    EXPECT_EQ(run("ws-url 192.0.2.7:21116").out, "192.0.2.7:21116\n");
    vorn_common::config::config_set_option("allow-websocket", "Y");
    EXPECT_EQ(run("ws-url 192.0.2.7:21116").out, "ws://192.0.2.7:21118\n");
    EXPECT_EQ(run("offset-port [2001:db8::5]:21116 -1").out, "[2001:db8::5]:21115\n");
    EXPECT_EQ(run("with-default-port fe80::1").out, "[fe80::1]:21116\n");
}

TEST_F(QmNet, ProxySettingsAreShownWithoutTheirCredentials) {
    // The single quotes are for the shell, which could otherwise take the square brackets as a
    // file name pattern.
    const Outcome r = run("parse-proxy 'http://alice:s3cret@[2001:db8::1]:3128'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
    // Credentials are reduced to a flag that says they exist. The TLS name loses the brackets that
    // host_port needs to set the address apart from the port.
    EXPECT_EQ(nlohmann::json::parse(r.out),
              nlohmann::json::parse(R"({"kind":"http","host_port":"[2001:db8::1]:3128","tls_name":"2001:db8::1",)"
                                    R"("credentials":true})"));
}

TEST_F(QmNet, DecodesOneMessage) {
    EXPECT_EQ(run("decode aa010408c0b802").out, "{\"case\":\"nat_test_response\",\"port\":40000}\n");
    const Outcome bad = run("decode a2010608808080800800");
    // Input that can't be decoded ends with status 1; the wording of the message isn't fixed by
    // this test.
    EXPECT_EQ(bad.status, 1);
}

}  // namespace
