#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pid file beside the IPC socket: the decimal process ID of the server that owns the socket,
// digits only, without a line end. It lives in a directory other users may write to, so it is
// never opened through a link, only regular files are read, and reads are bounded.
namespace quillmar::ipc {

// The largest pid file that is read; a larger one counts as holding nothing.
inline constexpr size_t kMaxPidFileSize = 4096;

// The number a pid file's content holds: one optional "+" and then only the digits 0 to 9, fitting
// in 64 bits. Anything else (empty, a line end, a space, a sign "-", a lone "+", an overflow) is 0.
uint64_t parse_pid_text(std::string_view text);

// The number held by the pid file at `path`; 0 when it is missing, not a regular file, larger than
// kMaxPidFileSize, unreadable, not UTF-8 or malformed.
uint64_t read_pid_file(const std::string& path);

// Creates or truncates the pid file at `path` and writes `pid`: opened without following a link
// and without blocking, only when it is a regular file owned by this user with a single link; its
// permissions are then set to `mode`. Every failure is ignored.
void write_pid_file(const std::string& path, pid_t pid, mode_t mode);

// The name of process `pid` as the process list reports it; none when there is no such process.
std::optional<std::string> process_name(uint64_t pid);
// The name of the running process.
std::optional<std::string> own_process_name();

}  // namespace quillmar::ipc
