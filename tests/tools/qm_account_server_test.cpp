// qm-account-server as a process: the port file, one request, the log, SIGTERM, bad arguments.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/account_server/http_test_client.h"
#include "tests/support/account_server/sample_fixture.h"
#include "tests/support/account_server/server_process.h"
#include "tests/support/temp_home.h"

namespace quillmar::testing::account_server {
namespace {

namespace fs = std::filesystem;

// The program with `arguments`, its standard error into `stderr_file`.
class Child : public ServerProcess {
  public:
    // The program's path is a macro set when the test is built, so a test chooses just the
    // arguments and where standard error goes. Each child should get its own error file, as the
    // tests read that file back afterwards.
    Child(const std::vector<std::string>& arguments, const fs::path& stderr_file)
        : ServerProcess(QM_ACCOUNT_SERVER_PATH, arguments, stderr_file) {}
};

// One row per place the log can go. The name becomes the test's suffix, so it keeps to letters,
// digits and underscores, which is what GoogleTest accepts there.
struct LogPlace {
    std::string name;
    bool log_file;  // --log FILE, else standard error
};

void PrintTo(const LogPlace& row, std::ostream* out) { *out << row.name; }

class QmAccountServer : public ::testing::TestWithParam<LogPlace> {};

TEST_P(QmAccountServer, WritesItsPortServesAndEndsWithZeroOnSigterm) {
    TempHome home;
    const fs::path fixture = home.path() / "fixture.json";
    const fs::path port_file = home.path() / "port";
    const fs::path log = home.path() / "server.log";
    const fs::path errors = home.path() / "stderr";
    write_file(fixture, kSampleFixture);
    // No --port is given, so the test can't know the port beforehand and learns it from the port
    // file. The paths turn into strings through the implicit conversion of fs::path.
    std::vector<std::string> arguments = {"--fixture", fixture, "--port-file", port_file};
    if (GetParam().log_file) arguments.insert(arguments.end(), {"--log", log});
    Child server(arguments, errors);
    ASSERT_GT(server.pid(), 0);
    // The port file doubles as the sign of readiness: no request goes out before a port has been
    // read from it. If none comes, the failure message shows what the program wrote to standard
    // error.
    const auto port = wait_port(port_file);
    ASSERT_TRUE(port) << read_file(errors);
    EXPECT_NE(*port, 0);

    HttpTestClient client(*port);
    auto reply = client.send({.method = "POST",
                              .target = "/api/currentUser",
                              .body = R"({"id":"1","uuid":"u"})",
                              .headers = {{"Authorization", "Bearer ann-fixture-token"}}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(Json::parse(reply->body)["name"], "ann");

    // The signal and the wait come before the log is read, so that the process has ended and its
    // log is complete.
    ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.wait_exit(), 0);
    const std::string lines = read_file(GetParam().log_file ? log : errors);
    EXPECT_NE(lines.find("POST /api/currentUser 200\n"), std::string::npos) << lines;
    // The token went out in the Authorization header of the request logged above, and must not
    // appear beside it.
    EXPECT_EQ(lines.find("ann-fixture-token"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(Rows, QmAccountServer,
                         ::testing::Values(LogPlace{"log_file", true}, LogPlace{"standard_error", false}),
                         [](const auto& info) { return info.param.name; });

TEST(QmAccountServerArguments, RefusesWhatItCannotServe) {
    TempHome home;
    const fs::path good = home.path() / "good.json";
    const fs::path bad = home.path() / "bad.json";
    write_file(good, "{}");
    write_file(bad, R"({"users": 1})");
    // A port this test holds, so that the server cannot listen on it.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which makes the system pick a free one; getsockname
    // below reads back which.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t size = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string taken = std::to_string(ntohs(address.sin_port));

    // Expected status 2 goes with a command line that is wrong in itself, and 1 with a well-formed
    // one whose fixture or port can't be used.
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        int status;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"no_fixture", {}, 2},
        {"unknown_option", {"--fixture", good, "--verbose", "1"}, 2},
        {"port_not_a_number", {"--fixture", good, "--port", "http"}, 2},
        {"port_too_large", {"--fixture", good, "--port", "70000"}, 2},
        {"fixture_missing", {"--fixture", home.path() / "none.json"}, 1},
        {"fixture_bad", {"--fixture", bad}, 1},
        {"port_taken", {"--fixture", good, "--port", taken}, 1},
    };
    // clang-format on
    for (const auto& row : rows) {
        // One file per row, so that the text of an earlier refusal can't satisfy the check for a
        // later one.
        const fs::path errors = home.path() / ("stderr-" + row.name);
        Child server(row.arguments, errors);
        ASSERT_GT(server.pid(), 0) << row.name;
        // No signal is sent here: the program has to end by itself.
        EXPECT_EQ(server.wait_exit(), row.status) << row.name;
        EXPECT_FALSE(read_file(errors).empty()) << row.name << ": says nothing";
    }
    // Held open until the loop is over, because the last row needs the port to be in use.
    close(holder);
}

}  // namespace
}  // namespace quillmar::testing::account_server
