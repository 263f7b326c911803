// A process that serves IPC the way the service does, for the tests that need a server in a
// process of its own (killed, restarted, counted): ipc_test_server APP POSTFIX. HOME comes from the
// environment. It never returns unless the server cannot start.
#include <cstdio>
#include <cstring>

#include "libs/vorn_common/src/config/names.h"
#include "src/ipc/server.h"

int main(int argc, char** argv) {
    // The codec probe starts the own executable with this flag: nothing to probe here.
    if (argc >= 2 && std::strcmp(argv[1], "--check-hwcodec-config") == 0) return 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: ipc_test_server APP POSTFIX\n");
        return 2;
    }
    vorn_common::config::app_name_static().set(argv[1]);
    quillmar::ipc::ServiceHooks hooks;
    const auto error = quillmar::ipc::ipc_start(argv[2], hooks);
    std::fprintf(stderr, "Failed to start ipc_service: %s\n", error.text.c_str());
    return 1;
}
