// The fake rendezvous server as a program, for the end-to-end script. Prints P (it also listens on
// P-1) and serves until it is ended by a signal.
//
//   fake_rendezvous [--ports A,B] [--server-list SERIAL,SERVER,...]
//
// --ports makes the listeners on P and P-1 report A and B; by default both report the client's
// source port. --server-list adds a server-list update to the answers; a SERVER written "@self"
// stands for this server's own address, 127.0.0.1:P.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/net/fake_rendezvous_server.h"

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    using Script = quillmar::testing::FakeRendezvousServer::Script;
    Script first, second;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const auto values = split(argv[i + 1]);
        if (option == "--ports" && values.size() == 2) {
            first.port = std::stoi(values[0]);
            second.port = std::stoi(values[1]);
        } else if (option == "--server-list" && !values.empty()) {
            const auto update = std::make_pair(std::stoi(values[0]), std::vector<std::string>(values.begin() + 1, values.end()));
            first.server_list_update = update;
            second.server_list_update = update;
        } else {
            std::cerr << "usage: fake_rendezvous [--ports A,B] [--server-list SERIAL,SERVER,...]\n";
            return 2;
        }
    }
    quillmar::testing::FakeRendezvousServer server;
    for (Script* script : {&first, &second})
        if (script->server_list_update)
            for (auto& s : script->server_list_update->second)
                if (s == "@self") s = server.address();
    server.set_script(server.port(), first);
    server.set_script(static_cast<uint16_t>(server.port() - 1), second);
    std::cout << server.port() << std::endl;
    for (;;) pause();
}
