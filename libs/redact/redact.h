#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one redactor of secrets in log lines and traces: the core's call trace, the host's log of
// window-to-window calls, the "launch args: " line and the main window's log of window methods
// all pass their texts through it. A secret is replaced by "***"; everything else is kept.
namespace quillmar::redact {

inline constexpr std::string_view kMask = "***";

// A name (of an argument, a command-line flag, an option key or a query key) that carries a
// secret: it contains "password", "pin", "token" or "code", in any letter case ("osPassword").
bool is_secret_name(std::string_view name);

// An option key whose value is a secret: a secret name, or "2fa" and "bot" (the two-factor
// secret and the messaging bot's token).
bool is_secret_option_key(std::string_view key);

// A text with its secrets masked:
// - a JSON object or array: the values of members whose names contain "password" or "token"
//   ("connToken"), of members named "hash", "secret", "tfaCode" or "verificationCode", and of
//   "Authorization" headers (names in any letter case), at any depth and inside JSON texts
//   nested in string values;
// - "Authorization: <credentials>" (any letter case) in plain text;
// - the values of query keys with secret names in links ("...?id=1&password=x").
std::string redact_text(std::string_view text);

// A named value: masked entirely when the name is secret, else redact_text.
std::string redact_argument(std::string_view name, std::string_view value);

// A list of named values, such as the arguments of one call: redact_argument for each, and the
// value ("value" or "v") of a pair whose key ("key", "k" or "name") is a secret option key.
std::vector<std::pair<std::string, std::string>> redact_arguments(
    const std::vector<std::pair<std::string, std::string>>& arguments);

// A command line: the element after a flag with a secret name ("--password x") is masked, and
// every element passes through redact_text.
std::vector<std::string> redact_command_line(const std::vector<std::string>& arguments);

}  // namespace quillmar::redact
