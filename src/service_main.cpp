#include "src/service_main.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "libs/vorn_common/src/config/stale_temporaries.h"
#include "libs/vorn_common/src/lib/init_log.h"
#include "libs/vorn_common/src/log/log.h"
#include "src/common/custom_client.h"
#include "src/platform/macos/service.h"
#include "src/service_platform_hooks.h"

namespace quillmar {

void prepare_process_environment() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor, which is this one.
            const int null_fd = open("/dev/null", O_RDWR);
            if (null_fd != fd && null_fd >= 0) {
                dup2(null_fd, fd);
                close(null_fd);
            }
        }
    }
    signal(SIGPIPE, SIG_IGN);
    pthread_setname_np(pthread_self(), "main");
}

int service_main() {
    // First: the application name it may set decides the log directory and the IPC socket.
    common::load_custom_client(common::custom_client_public_key());
    // The handle is released at once; the installed logger stays.
    vorn_common::lib::init_log(false, "service");
    // A store killed half-way (the service's or a desktop process's) leaves its temporary file
    // beside the settings files; nothing else would ever remove it.
    vorn_common::config::remove_stale_temporaries();
    ServicePlatformHooks hooks;
    platform::macos::start_os_service(hooks);
    vorn_common::log::flush();
    // The server returns only when it failed; a supervisor must see that.
    return 1;
}

}  // namespace quillmar
