// A simulated client of the fixture connecting to this machine through a minimal acceptor: it
// connects in, sends its login, is answered, and is closed from either side; a file it sends
// comes over its connection while that lasts.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "host/core/peer/byte_stream.h"
#include "host/core/peer/incoming_connection.h"
#include "host/core/peer/peer_network.h"
#include "host/core/runtime/overloaded.h"

namespace quillmar::core::peer {
namespace {

using nlohmann::json;

// Accepts every client and answers its login: "pw" is the password of this machine.
class TestAcceptor : public IncomingAcceptor {
  public:
    // Holding the shared pointer lets a test end the connection or deliver on it after this call
    // has returned. The id and the name are joined with a space, so client 111 is recorded as "111
    // ann".
    void accepted(std::shared_ptr<IncomingConnection> conn) override {
        std::lock_guard lock(mutex);
        connections.push_back(conn);
        hellos.push_back(conn->params().clientId + " " + conn->params().name);
    }
    // The visit picks a handler by the kind of request. Kinds other than a login or a file fall to
    // the empty generic lambda and are dropped without an answer.
    void receive(std::shared_ptr<IncomingConnection> from, IncomingRequest request) override {
        std::visit(Overloaded{[&](incoming::Login& login) {
                                  {
                                      // The inner block gives the lock back before the answer is
                                      // delivered. The mutex is not recursive, so a delivery that
                                      // led back into this acceptor on the same thread would
                                      // deadlock if it were still held.
                                      std::lock_guard lock(mutex);
                                      logins.push_back(login.password);
                                  }
                                  // The client hears this text as the error of its login event:
                                  // client 222 sends "guess" and hears "wrong password".
                                  from->deliver(incoming::LoginAnswer{login.password == "pw" ? "" : "wrong password"});
                              },
                              [&](incoming::SendFile& file) {
                                  std::lock_guard lock(mutex);
                                  // Nothing is read from the stream here, so a big file stays held
                                  // up by its window until the test reads.
                                  files.push_back(file.stream);
                              },
                              [](auto&) {}},
                   request);
    }
    void hungUp(std::shared_ptr<IncomingConnection>) override {
        std::lock_guard lock(mutex);
        ++hangUps;
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<IncomingConnection>> connections;
    std::vector<std::string> hellos, logins;
    std::vector<std::shared_ptr<ByteStream>> files;  // the streams of the files sent to it
    int hangUps = 0;
};

// Holds a network with two clients, 111 with the right password and 222 with a wrong one. No
// acceptor is set at first, so a test has to call setAcceptor before a client can connect.
class IncomingClients : public ::testing::Test {
  protected:
    IncomingClients() {
        auto fixtures = state::parsePeerFixtures(json::parse(R"({"clients": {
            "111": {"name": "ann", "password": "pw"},
            "222": {"password": "guess"}}})"));
        EXPECT_TRUE(fixtures.ok());
        network = std::make_unique<PeerNetwork>(fixtures.value(), &clock);
    }
    // The answer is taken before the drain, so it shows the state before the work this command set
    // off. That work is done when the call returns, and the next command sees it.
    json control(json command) {
        auto answer = network->control(command);
        network->drain();
        return answer;
    }
    json client(const std::string& id) { return control({{"cmd", "client"}, {"client", id}})["client"]; }

    // The network is given this clock's address. Members are destroyed in reverse order, so
    // declaring the clock first makes it outlive the network.
    ManualClock clock;
    std::shared_ptr<TestAcceptor> acceptor = std::make_shared<TestAcceptor>();
    std::unique_ptr<PeerNetwork> network;
};

TEST_F(IncomingClients, AClientConnectsInLogsInIsAnsweredAndTheAcceptorEndsIt) {
    EXPECT_EQ(control({{"cmd", "clients"}})["clients"], json::array({"111", "222"}));
    // The refused attempt leaves the client unconnected, as the same command succeeds once there
    // is an acceptor.
    EXPECT_EQ(control({{"cmd", "client_connect"}, {"client", "111"}})["error"],
              "nothing here accepts incoming clients");
    network->setAcceptor(acceptor);
    EXPECT_EQ(control({{"cmd", "client_connect"}, {"client", "111"}}), json({{"ok", true}}));
    EXPECT_EQ(control({{"cmd", "client_connect"}, {"client", "111"}})["error"], "the client 111 is connected already");
    ASSERT_EQ(acceptor->connections.size(), 1u);
    EXPECT_EQ(acceptor->hellos, std::vector<std::string>{"111 ann"});
    EXPECT_EQ(acceptor->logins, std::vector<std::string>{"pw"});
    auto connected = client("111");
    EXPECT_EQ(connected["connected"], true);
    EXPECT_EQ(connected["ended_by"], "");
    EXPECT_EQ(connected["heard"], json::parse(R"([{"event": "login", "error": ""}])"));

    auto conn = acceptor->connections[0];
    conn->end();
    // end() was called directly and not through control(), so the network has to be drained by
    // hand before the state is asked for.
    network->drain();
    auto ended = client("111");
    EXPECT_EQ(ended["connected"], false);
    EXPECT_EQ(ended["ended_by"], "acceptor");
    // Nothing passes after the end.
    conn->deliver(incoming::LoginAnswer{"late"});
    network->drain();
    EXPECT_EQ(client("111")["heard"].size(), 1u);
    // The end that ended the connection is not told of it.
    EXPECT_EQ(acceptor->hangUps, 0);
}

TEST_F(IncomingClients, AClientThatHangsUpIsGoneForTheAcceptor) {
    network->setAcceptor(acceptor);
    control({{"cmd", "client_connect"}, {"client", "222"}});
    EXPECT_EQ(client("222")["heard"], json::parse(R"([{"event": "login", "error": "wrong password"}])"));
    EXPECT_EQ(control({{"cmd", "client_close"}, {"client", "222"}}), json({{"ok", true}}));
    EXPECT_EQ(acceptor->hangUps, 1);
    auto state = client("222");
    EXPECT_EQ(state["connected"], false);
    EXPECT_EQ(state["ended_by"], "client");
    acceptor->connections[0]->deliver(incoming::LoginAnswer{"late"});
    network->drain();
    EXPECT_EQ(client("222")["heard"].size(), 1u);
    // It may connect again.
    EXPECT_EQ(control({{"cmd", "client_connect"}, {"client", "222"}}), json({{"ok", true}}));
    // Connecting again makes a new connection, and the closed one stays at index 0.
    EXPECT_EQ(acceptor->connections.size(), 2u);
    EXPECT_EQ(control({{"cmd", "client"}, {"client", "333"}})["error"], "the fixture has no client 333");
}

// A client sending a file bigger than its stream's window that stops on the way: the bytes
// under way when it stopped are all that come, and no end.
struct StopCase {
    // Also the name of the test, so it may hold only letters, digits and underscores.
    const char* label;
    json actions;
    uint64_t received;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

// IncomingClients is a testing::Test already, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FileCut : public IncomingClients, public ::testing::WithParamInterface<StopCase> {};

// Three windows long, so it cannot all come across unless the test reads in between.
constexpr uint64_t kFileSize = 3 * 1024 * 1024;
constexpr uint64_t kWindow = 1024 * 1024;

// The client that hangs up has filled one window, 1048576 bytes, and that is all that comes. The
// one that stalls at half the file gets 1572864 bytes across: a full window first, then the other
// 524288 once a read has made room.
TEST_P(FileCut, OnlyWhatWentBeforeComesAndNoEnd) {
    network->setAcceptor(acceptor);
    control({{"cmd", "client_connect"}, {"client", "111"}});
    ASSERT_EQ(control({{"cmd", "act"}, {"client", "111"}, {"actions", GetParam().actions}}), json({{"ok", true}}));
    ASSERT_EQ(acceptor->files.size(), 1u);
    ByteStream& stream = *acceptor->files[0];
    ASSERT_EQ(stream.window(), kWindow);
    // Each read makes room, which lets a client still sending write on.
    uint64_t received = 0;
    // Eight rounds are more than the three windows of the whole file, so a client that wrongly
    // kept sending would push the sum past the expected number.
    for (int round = 0; round < 8; ++round) {
        received += stream.read(kFileSize).size();
        network->drain();
    }
    EXPECT_EQ(received, GetParam().received);
    // An end here would make the cut file look complete.
    EXPECT_FALSE(stream.atEnd());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, FileCut, ::testing::Values(
    StopCase{"HangsUp", {{"file", {{"op", "send"}, {"path", "big.bin"}, {"size", kFileSize}}},
                         {"hang_up", {{"close", false}}}}, kWindow},
    StopCase{"Stalls", {{"file", {{"op", "send"}, {"path", "big.bin"}, {"size", kFileSize},
                                  {"sent", kFileSize / 2}}}}, kFileSize / 2}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.label); });
// clang-format on

}  // namespace
}  // namespace quillmar::core::peer
