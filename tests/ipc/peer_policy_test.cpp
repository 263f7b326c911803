/*
 * Runs three decision functions over tables of inputs: whether a server admits a client, whether a
 * client trusts a server, and which pid a text holds. No socket or process takes part, so the
 * credentials are plain values and each row carries its whole input. Missing credentials or a
 * missing socket owner must end in a refusal, and a text that is not a plain number must give 0.
 */
#include <string>

#include <gtest/gtest.h>

#include "src/ipc/peer_check.h"
#include "src/ipc/pid_file.h"

namespace quillmar::ipc {
namespace {

// Neither may be 0, since root is admitted by a rule of its own.
constexpr uid_t kService = 501;
constexpr uid_t kOther = 502;

struct ClientCase {
    std::string name;
    std::optional<PeerCredentials> client;
    bool admitted;
};

class ClientAdmission : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientAdmission, FailsClosed) { EXPECT_EQ(client_admitted(GetParam().client, kService), GetParam().admitted); }

// The uid decides, not the group: {10, 502, 0} is refused although its last value is root's group.
INSTANTIATE_TEST_SUITE_P(Policy, ClientAdmission,
                         ::testing::Values(ClientCase{"same_user", PeerCredentials{10, kService, 20}, true},
                                           ClientCase{"root", PeerCredentials{10, 0, 0}, true},
                                           ClientCase{"other_user", PeerCredentials{10, kOther, 20}, false},
                                           ClientCase{"other_user_root_group", PeerCredentials{10, kOther, 0}, false},
                                           ClientCase{"no_credentials", std::nullopt, false}),
                         [](const auto& info) { return info.param.name; });

struct ServerCase {
    std::string name;
    std::optional<PeerCredentials> server;
    std::optional<uid_t> socket_owner;
    bool trusted;
};

class ServerTrust : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerTrust, FailsClosed) {
    EXPECT_EQ(server_trusted(GetParam().server, kService, GetParam().socket_owner), GetParam().trusted);
}

// Server and socket file must belong to the same user, and that user must be root or the client's
// own: 501 with 501 and 0 with 0 pass, 0 with 501 fails.
INSTANTIATE_TEST_SUITE_P(
    Policy, ServerTrust,
    ::testing::Values(ServerCase{"own_user_own_socket", PeerCredentials{10, kService, 20}, kService, true},
                      ServerCase{"root_root_socket", PeerCredentials{10, 0, 0}, uid_t{0}, true},
                      ServerCase{"root_server_socket_of_user", PeerCredentials{10, 0, 0}, kService, false},
                      ServerCase{"planted_socket_of_third_user", PeerCredentials{10, kService, 20}, kOther, false},
                      ServerCase{"other_user", PeerCredentials{10, kOther, 20}, kOther, false},
                      ServerCase{"no_socket_file", PeerCredentials{10, kService, 20}, std::nullopt, false},
                      ServerCase{"no_credentials", std::nullopt, kService, false}),
    [](const auto& info) { return info.param.name; });

struct PidTextCase {
    std::string text;
    uint64_t pid;
};

class PidText : public ::testing::TestWithParam<PidTextCase> {};

TEST_P(PidText, Parses) { EXPECT_EQ(parse_pid_text(GetParam().text), GetParam().pid); }

// One plus and leading zeros are allowed, so 007 gives 7. The last two rows are the largest
// uint64_t and one more, which must give 0 and not wrap.
INSTANTIATE_TEST_SUITE_P(Contents, PidText,
                         ::testing::Values(PidTextCase{"4242", 4242}, PidTextCase{"+4242", 4242}, PidTextCase{"0", 0},
                                           PidTextCase{"007", 7}, PidTextCase{"", 0}, PidTextCase{"+", 0},
                                           PidTextCase{"-4242", 0}, PidTextCase{"4242\n", 0}, PidTextCase{" 4242", 0},
                                           PidTextCase{"++1", 0}, PidTextCase{"12a", 0},
                                           PidTextCase{"18446744073709551615", 18446744073709551615u},
                                           PidTextCase{"18446744073709551616", 0}));

}  // namespace
}  // namespace quillmar::ipc
