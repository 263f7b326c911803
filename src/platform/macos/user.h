#pragma once

#include <string>
#include <sys/types.h>

namespace quillmar::platform::macos {

// The login name of the process's effective user, or "Unknown".
std::string get_active_username();

// The user-database name of `uid` (re-entrant lookup, 16384-byte buffer), or "Unknown" when the
// lookup fails, finds no record, or the name is empty or not valid UTF-8.
std::string username_of(uid_t uid);

}  // namespace quillmar::platform::macos
