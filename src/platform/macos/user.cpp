/*
 * Turns a user id into a name fit for logging, folding every lookup failure into one fallback
 * text.
 */
#include "src/platform/macos/user.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace quillmar::platform::macos {

std::string username_of(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd record{};
    passwd* found = nullptr;
    // When no record matches, getpwuid_r returns 0 and leaves the result null, so both are tested.
    if (getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return "Unknown";
    std::string name(found->pw_name);
    if (name.empty() || !vorn_common::json_text::is_valid_utf8(name)) return "Unknown";
    return name;
}

std::string get_active_username() { return username_of(geteuid()); }

}  // namespace quillmar::platform::macos
