/*
 * Parses absolute URLs into their parts and writes them back as text. parse_url works from left to
 * right, cutting scheme, authority, path, query and fragment off the front of one view and
 * percent-encoding the parts as it stores them. The host takes its own path through parse_host,
 * which tells IPv6, IPv4, domain and opaque hosts apart and brings addresses to one standard form.
 * Because the stored parts are already encoded, serialize only joins them.
 */
#include "libs/vorn_common/src/url/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vorn_common::url {
namespace {

Error failure(std::string text) { return make_error(ErrorKind::InvalidInput, std::move(text)); }

// These helpers know ASCII only. Unlike the <cctype> functions they ignore the locale and accept
// negative char values, which UTF-8 bytes can be.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Valid only after is_hex has accepted `c`: 'F' gives 'f' - 'a' + 10 = 15.
int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }

// Expects a lower-case scheme. For these schemes parse_url treats a backslash as a slash, requires
// a host and gives an empty path the value "/".
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

enum class EncodeSet { Fragment, Query, SpecialQuery, Path, Userinfo, C0 };

// '%' is in none of the sets, so escapes already in the input pass unchanged ("a%20b" stays as it
// is) and encoding a text twice gives the same result as once.
bool needs_encoding(unsigned char c, EncodeSet set) {
    // Bytes from 0x80 up are escaped one by one, so UTF-8 "é" becomes "%C3%A9".
    if (c < 0x20 || c >= 0x7f) return true;
    if (set == EncodeSet::C0) return false;
    if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
    switch (set) {
        case EncodeSet::Fragment:
            return c == '`';
        case EncodeSet::Query:
            return c == '#';
        case EncodeSet::SpecialQuery:
            return c == '#' || c == '\'';
        case EncodeSet::Path:
            return c == '#' || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return std::string_view("#?`{}/:;=@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
        default:
            return false;
    }
}

std::string encode(std::string_view text, EncodeSet set) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable must be unsigned: 0xC3 then gives the digits 12 and 3, where a negative
    // char would index outside the table.
    for (unsigned char c : text) {
        if (needs_encoding(c, set)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool forbidden_host_char(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
           c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// Applied after decoding, so a '%' found here comes from a malformed escape or a doubly encoded
// one ("%2541" decodes to "%41") and is refused.
bool forbidden_domain_char(unsigned char c) { return forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7f; }

// Reads decimal, octal after a leading 0, or hexadecimal after 0x: "017" gives 15, "0x1f" gives
// 31, a bare "0x" gives 0, and "08" is refused because 8 is no octal digit.
std::optional<uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : part) {
        // 99 stands for "no digit", as it is above all three bases.
        const int digit = is_hex(c) ? hex_value(c) : 99;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        // Stopping here also keeps `value` from overflowing on long input. 2^40 exceeds the
        // largest limit in parse_ipv4, which is 2^32.
        if (value > 0xffffffffull) return uint64_t{1} << 40;  // too large; refused by the caller
    }
    return value;
}

// Gives at least one part, even for an empty host, so callers may use back() unchecked. The parts
// are views into `host`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view host) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Whether the last label reads as a number, which makes the host an IPv4 address.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // Only the last label decides: "foo.1" goes to parse_ipv4 and fails there instead of passing
    // as a domain.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           std::all_of(last.begin() + 2, last.end(), is_hex);
}

Result<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return failure("invalid IPv4 address");
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        auto number = ipv4_number(part);
        if (!number) return failure("invalid IPv4 address");
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return failure("invalid IPv4 address");
    }
    // The last number fills all the bytes that the earlier ones leave. With three parts it has two
    // bytes, so the limit is 2^16.
    const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return failure("invalid IPv4 address");
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

Result<std::string> parse_ipv6(std::string_view inside) {
    std::array<uint8_t, 16> bytes{};
    const std::string text(inside);
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return failure("invalid IPv6 address");
    std::array<uint16_t, 8> pieces{};
    for (size_t i = 0; i < 8; ++i) pieces[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    // The longest run of two or more zero pieces (the first of equals) is compressed.
    size_t best = 8, best_length = 1;
    for (size_t i = 0; i < 8;) {
        size_t k = i;
        while (k < 8 && pieces[k] == 0) ++k;
        // Starting from length 1 leaves single zeros alone, and the strict comparison keeps the
        // first of equal runs. Without a run `best` stays 8, an index the output loop never
        // reaches.
        if (k - i > best_length) best = i, best_length = k - i;
        i = k == i ? i + 1 : k;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out = "[";
    for (size_t i = 0; i < 8; ++i) {
        if (i == best) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::". For 1:0:0:0:0:0:0:1 the output is "1:", then ":", then "1".
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (pieces[i] >> shift) & 15;
            // Skips leading zeros but keeps the last digit, so a zero piece is written as "0".
            if (!piece.empty() || digit != 0 || shift == 0) piece += digits[digit];
        }
        out += piece;
        if (i != 7) out += ':';
    }
    out += "]";
    return out;
}

Result<std::string> parse_host(std::string_view input, bool special) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) return failure("invalid IPv6 address");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // Hosts of other schemes stay opaque: they are neither decoded nor lower-cased, and a number
    // is not read as an address.
    if (!special) {
        for (unsigned char c : input) {
            if (forbidden_host_char(c)) return failure("invalid host character");
        }
        return encode(input, EncodeSet::C0);
    }
    // Decoding comes before the checks, so an escaped delimiter such as "%2F" is refused like a
    // plain one and "%41bc" becomes "abc".
    const std::string decoded = percent_decode(input);
    std::string domain;
    for (unsigned char c : decoded) {
        if (c >= 0x80) return failure("international domain names are not supported");
        if (forbidden_domain_char(c)) return failure("invalid domain character");
        domain += lower(static_cast<char>(c));
    }
    if (domain.empty()) return failure("empty host");
    if (ends_in_number(domain)) return parse_ipv4(domain);
    return domain;
}

}  // namespace

std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // No known default, so parse_url keeps whatever port was written.
    return std::nullopt;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands. Decoded output is not
        // looked at again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Url::serialize() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    }
    out += path;
    // An empty query that is present still writes its "?", and likewise an empty fragment its "#".
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

Result<Url> parse_url(std::string_view raw) {
    // Leading and trailing controls and spaces go, and so do tabs and newlines anywhere.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    std::string text;
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    }
    // `rest` is a view into `text`, so `text` must stay unchanged from here on.
    std::string_view rest(text);

    Url url;
    size_t at = 0;
    if (rest.empty() || !is_alpha(rest[0])) return failure("relative URL without a base");
    while (at < rest.size() &&
           (is_alpha(rest[at]) || is_digit(rest[at]) || rest[at] == '+' || rest[at] == '-' || rest[at] == '.')) {
        url.scheme += lower(rest[at++]);
    }
    if (at == rest.size() || rest[at] != ':') return failure("relative URL without a base");
    rest.remove_prefix(at + 1);
    const bool special = is_special(url.scheme);
    auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

    bool has_authority = false;
    // Special schemes take any number of slashes, even none: "http:example.com" has the host
    // "example.com". Others need exactly "//", and a third slash already belongs to the path.
    if (special) {
        while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
        has_authority = true;
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        has_authority = true;
    }

    if (has_authority) {
        size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // The last '@' ends the user info and the first ':' in it ends the user name:
        // "a@b:c:d@host" gives the user name "a%40b" and the password "c%3Ad".
        const size_t at_sign = authority.rfind('@');
        if (at_sign != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at_sign);
            const size_t colon = userinfo.find(':');
            url.username = encode(userinfo.substr(0, colon), EncodeSet::Userinfo);
            if (colon != std::string_view::npos) url.password = encode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
            authority.remove_prefix(at_sign + 1);
        }
        // Kept as written, before the host is decoded or lower-cased, and with a default port
        // still in it.
        url.authority_text = std::string(authority);
        std::string_view host_text = authority;
        std::string_view port_text;
        bool has_port = false;
        const size_t bracket = authority.find(']');
        // Searching from the bracket on skips the colons inside an IPv6 address: in "[::1]:80"
        // only the one before 80 is found.
        const size_t colon = authority.find(':', bracket == std::string_view::npos ? 0 : bracket);
        if (colon != std::string_view::npos) {
            host_text = authority.substr(0, colon);
            port_text = authority.substr(colon + 1);
            has_port = true;
        }
        if (host_text.empty()) {
            if (special || has_port || at_sign != std::string_view::npos) return failure("empty host");
            url.host = "";
        } else {
            auto host = parse_host(host_text, special);
            if (!host) return host.error();
            url.host = std::move(*host);
        }
        // A colon with nothing after it counts as no port.
        if (has_port && !port_text.empty()) {
            uint32_t port = 0;
            for (char c : port_text) {
                if (!is_digit(c)) return failure("invalid port number");
                port = port * 10 + static_cast<uint32_t>(c - '0');
                // Checking after each digit bounds `port` before the next multiplication, so long
                // input cannot overflow it. Leading zeros are accepted.
                if (port > 65535) return failure("invalid port number");
            }
            if (default_port(url.scheme) != port) url.port = static_cast<uint16_t>(port);
        }
    }

    size_t path_end = rest.find_first_of("?#");
    std::string path(rest.substr(0, path_end));
    if (special) std::replace(path.begin(), path.end(), '\\', '/');
    // Without an authority the path is opaque and only controls and bytes from 0x7f up are
    // escaped, so "mailto:a b" keeps its space; after an authority it becomes "%20".
    url.path = has_authority ? encode(path, EncodeSet::Path) : encode(path, EncodeSet::C0);
    if (special && url.path.empty()) url.path = "/";
    rest.remove_prefix(path_end == std::string_view::npos ? rest.size() : path_end);
    if (rest.starts_with('?')) {
        const size_t hash = rest.find('#');
        // For "?a#b" `hash` is 2, so one character after the '?' is taken. Later question marks
        // stay in the query.
        url.query = encode(rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1),
                           special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest.remove_prefix(hash == std::string_view::npos ? rest.size() : hash);
    }
    // The fragment takes all that is left, further '#' characters included.
    if (rest.starts_with('#')) url.fragment = encode(rest.substr(1), EncodeSet::Fragment);
    return url;
}

}  // namespace vorn_common::url
