#pragma once

#include <string>
#include <vector>

namespace quillmar::testing {

// Keys and values that a careless TOML writer gets wrong: quoting, escapes, control characters,
// TOML syntax inside texts, non-ASCII.
inline std::vector<std::string> hostile_texts() {
    return {"plain",
            "",
            "with space",
            "quote \" inside",
            "back\\slash",
            "trailing backslash\\",
            "new\nline",
            "carriage\r\nreturn",
            "tab\there",
            std::string("nul\0byte", 8),
            "\x01\x08\x0B\x0C\x1F\x7F",
            "key = value",
            "[table]",
            "[[array]]",
            "a.b",
            "# not a comment",
            "'''literal'''",
            "\"\"\"multi\"\"\"",
            "caf\xC3\xA9",
            "\xE6\x97\xA5\xE6\x9C\xAC",
            "\xF0\x9F\x98\x80",
            "\xEF\xBB\xBF"
            "bom",
            "-dash_underscore-"};
}

}  // namespace quillmar::testing
