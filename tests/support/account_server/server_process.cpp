/*
 * Runs a program as a child process and observes it through files and its exit status. The
 * constructor spawns it, wait_port polls a file for the port, and wait_exit polls for the end and
 * reaps the child. pid_ is positive while a child may still need reaping and -1 otherwise, which
 * is how the destructor knows whether there is anything to kill.
 */
#include "tests/support/account_server/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillmar::testing::account_server {

namespace fs = std::filesystem;

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const fs::path& stderr_file) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into `words`, which must therefore not change or go away before
    // posix_spawn returns.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ServerProcess::~ServerProcess() {
    // The guard matters: kill with -1 would signal every process this one may signal, and 0 its
    // whole group.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

int ServerProcess::wait_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is reaped and its number may be reused, so the destructor must not signal it.
    // After a timeout pid_ stays set, and the destructor still kills the child.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<uint16_t> wait_port(const fs::path& port_file) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(port_file)) {
            const std::string text = read_file(port_file);
            // The newline marks a complete number: "80" read from an unfinished "8080\n" is not
            // taken, and the file is read again.
            if (!text.empty() && text.back() == '\n') return static_cast<uint16_t>(std::stoi(text));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

}  // namespace quillmar::testing::account_server
