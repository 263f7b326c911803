#include "libs/redact/redact.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace quillmar::redact {
namespace {

using Json = nlohmann::ordered_json;

// Deep enough for every text of the system; deeper nesting is masked whole rather than walked.
constexpr int kMaxDepth = 64;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Members whose names are secrets only as a whole: a peer's password hash (enough to connect
// with), the two-factor secret and the codes of a login ("hash" alone, not "fileHash").
bool is_secret_word(std::string_view lowered) {
    return lowered == "hash" || lowered == "secret" || lowered == "tfacode" || lowered == "verificationcode";
}

bool is_secret_member(std::string_view name) {
    std::string l = lower(name);
    return contains(l, "password") || contains(l, "token") || l == "authorization" || is_secret_word(l);
}

bool looks_like_json(std::string_view text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    return i != std::string_view::npos && (text[i] == '{' || text[i] == '[');
}

std::string redact_plain(std::string_view text);

void redact_json(Json& value, int depth) {
    if (depth > kMaxDepth) {
        value = std::string(kMask);
        return;
    }
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (is_secret_member(key) && !member.is_null())
                member = std::string(kMask);
            else
                redact_json(member, depth + 1);
        }
    } else if (value.is_array()) {
        for (auto& item : value) redact_json(item, depth + 1);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (looks_like_json(text)) {
            Json nested = Json::parse(text, nullptr, false);
            if (!nested.is_discarded()) {
                redact_json(nested, depth + 1);
                value = nested.dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
        }
        value = redact_plain(text);
    }
}

// "Authorization: <credentials>" up to the end of the line.
std::string mask_authorization(std::string_view text) {
    std::string out;
    std::string l = lower(text);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t hit = l.find("authorization", pos);
        if (hit == std::string::npos) break;
        size_t i = hit + 13;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size() || text[i] != ':') {
            out.append(text.substr(pos, hit + 13 - pos));
            pos = hit + 13;
            continue;
        }
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        out.append(text.substr(pos, i - pos));
        if (end > i) out.append(kMask);
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

// Values of query keys with secret names: "?password=x" and "&token=y".
std::string mask_query(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find_first_of("?&", pos);
        if (start == std::string_view::npos) break;
        size_t key_begin = start + 1;
        size_t key_end = text.find_first_of("=&?# \t\r\n\"'", key_begin);
        if (key_end == std::string_view::npos || text[key_end] != '=' || key_end == key_begin) {
            out.append(text.substr(pos, key_begin - pos));
            pos = key_begin;
            continue;
        }
        size_t value_begin = key_end + 1;
        size_t value_end = text.find_first_of("&# \t\r\n\"'", value_begin);
        if (value_end == std::string_view::npos) value_end = text.size();
        out.append(text.substr(pos, value_begin - pos));
        if (is_secret_name(text.substr(key_begin, key_end - key_begin)) && value_end > value_begin)
            out.append(kMask);
        else
            out.append(text.substr(value_begin, value_end - value_begin));
        pos = value_end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string redact_plain(std::string_view text) { return mask_query(mask_authorization(text)); }

}  // namespace

bool is_secret_name(std::string_view name) {
    std::string l = lower(name);
    return contains(l, "password") || contains(l, "pin") || contains(l, "token") || contains(l, "code");
}

bool is_secret_option_key(std::string_view key) { return is_secret_name(key) || key == "2fa" || key == "bot"; }

std::string redact_text(std::string_view text) {
    if (looks_like_json(text)) {
        Json value = Json::parse(text, nullptr, false);
        if (!value.is_discarded()) {
            redact_json(value, 0);
            return value.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    }
    return redact_plain(text);
}

std::string redact_argument(std::string_view name, std::string_view value) {
    if (is_secret_name(name)) return std::string(kMask);
    return redact_text(value);
}

std::vector<std::pair<std::string, std::string>> redact_arguments(
    const std::vector<std::pair<std::string, std::string>>& arguments) {
    bool secret_value = false;
    for (const auto& [name, value] : arguments)
        if ((name == "key" || name == "k" || name == "name") && is_secret_option_key(value)) secret_value = true;
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(arguments.size());
    for (const auto& [name, value] : arguments) {
        if (secret_value && (name == "value" || name == "v"))
            out.emplace_back(name, std::string(kMask));
        else
            out.emplace_back(name, redact_argument(name, value));
    }
    return out;
}

std::vector<std::string> redact_command_line(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    out.reserve(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        out.push_back(redact_text(argument));
        if (argument.starts_with("-") && is_secret_name(argument) && i + 1 < arguments.size()) {
            out.emplace_back(kMask);
            ++i;
        }
    }
    return out;
}

}  // namespace quillmar::redact
