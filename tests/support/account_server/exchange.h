#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmar::testing::account_server {

using Json = nlohmann::ordered_json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as the account server's handlers see it, after the transport read it whole.
struct Request {
    std::string method;  // upper case, as sent: "GET", "POST", "PUT", "DELETE"
    std::string path;    // the target without its query
    Pairs query;         // percent-decoded, in the order sent
    Pairs headers;       // in the order sent
    std::string body;

    // The first value of a query key; none when the key is absent.
    std::optional<std::string> query_value(std::string_view key) const;
    // The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

// One answer. A successful action of the address book is status 200 with an empty body.
struct Reply {
    int status = 200;
    std::string body;

    static Reply json(const Json& value, int status = 200);
    static Reply error(int status, std::string_view text);  // {"error": text}
    static Reply empty();
};

// Splits "a=1&b=%20x" into decoded pairs; '+' reads as a blank. A key without '=' has an empty value.
Pairs parse_query(std::string_view text);

}  // namespace quillmar::testing::account_server
