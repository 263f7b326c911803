/*
 * Turns query text into decoded pairs, looks up query keys and headers, and builds the replies
 * that handlers return. A query is split at '&' and '=' first and decoded afterwards, so an
 * encoded separator stays inside its key or value.
 */
#include "tests/support/account_server/exchange.h"

#include <algorithm>
#include <cctype>

namespace quillmar::testing::account_server {
namespace {

// The size test comes first because std::equal would otherwise read past a shorter b. The casts
// are needed since std::tolower is undefined for negative char values.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands: "a%20b+c%zz" gives "a b c%zz".
std::string decode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            // For "%4a" this is 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> Request::query_value(std::string_view key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return std::nullopt;
}

std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (same_name(k, name)) return v;
    return std::nullopt;
}

Reply Reply::json(const Json& value, int status) { return Reply{status, value.dump()}; }

Reply Reply::error(int status, std::string_view text) {
    Json body;
    body["error"] = std::string(text);
    return json(body, status);
}

Reply Reply::empty() { return Reply{200, ""}; }

Pairs parse_query(std::string_view text) {
    Pairs out;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        // Empty items, as in "a=1&&b=2", are skipped. Only the first '=' splits an item, so
        // "k=a=b" gives the value "a=b".
        if (!item.empty()) {
            const size_t eq = item.find('=');
            out.emplace_back(decode_component(item.substr(0, eq)),
                             eq == std::string_view::npos ? std::string() : decode_component(item.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace quillmar::testing::account_server
