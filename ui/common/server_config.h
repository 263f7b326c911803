#pragma once

#include <map>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

namespace quillmar::common {

// The servers this machine works with: the ID (rendezvous) server, the relay server, the account
// (API) server and the ID server's public key, as UTF-8 texts. Plain C++, so the export codec
// also builds where there is no user interface (the fuzzing build).
//
// The export text is the program's own reversible form of a configuration, pasted between
// installations: the JSON object {"host","relay","api","key"} (in this order, trimmed, without
// spaces), its UTF-8 bytes in URL-safe Base64 with "=" padding, and that text reversed.
struct ServerConfig {
    std::string idServer{};
    std::string relayServer{};
    std::string apiServer{};
    std::string key{};

    bool operator==(const ServerConfig&) const = default;

    // The same configuration with every value trimmed of white space.
    static ServerConfig trimmed(const ServerConfig& raw);
    // From an export text or from its plain JSON object. A member that is missing reads as "";
    // one that is not a text, or a text that is neither form, is an error. Values are kept as
    // they stand.
    static vorn_common::Result<ServerConfig> decode(std::string_view text);
    // From the global options "custom-rendezvous-server", "relay-server", "api-server" and "key";
    // a missing option reads as "", values are kept as they stand.
    static ServerConfig fromOptions(const std::map<std::string, std::string>& options);
    std::string encode() const;
};

// `text` without the white space at both ends (the characters Unicode counts as space); an
// ill-formed UTF-8 sequence is not space.
std::string trimSpace(std::string_view text);

}  // namespace quillmar::common
