#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing::account_server {

// qm-account-server (`program`) as a child process with `arguments`, its standard error into
// `stderr_file`. One that a failed assertion leaves running is killed at the end of the scope.
class ServerProcess {
  public:
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& stderr_file);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Negative when the program could not be started.
    pid_t pid() const { return pid_; }
    // The exit status, or -1 when the process did not exit within `limit` or was killed.
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    pid_t pid_ = -1;
};

// The port that the server writes to `port_file` once it listens; none within 10 s.
std::optional<uint16_t> wait_port(const std::filesystem::path& port_file);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace quillmar::testing::account_server
