/*
 * Converts a server configuration to and from its export text and trims its values. encode trims,
 * writes JSON, applies Base64 and reverses the result; decode tries plain JSON first and only then
 * undoes these steps from the last to the first. Failures come back as InvalidData results.
 * trimSpace works on the UTF-8 bytes themselves, cutting out one sequence at a time for decodeOne
 * and isSpace to judge.
 */
#include "ui/common/server_config.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace quillmar::common {

namespace {

using vorn_common::ErrorKind;
using vorn_common::make_error;

// The export keys of the four fields, in the order they are written.
constexpr std::string_view kHost = "host";
constexpr std::string_view kRelay = "relay";
constexpr std::string_view kApi = "api";
constexpr std::string_view kKey = "key";

bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence `bytes`, or none.
std::optional<char32_t> decodeOne(std::string_view bytes) {
    // Plain char may be signed, and bytes from 0x80 up would then compare and shift as negative
    // numbers.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() == 1 && b(0) < 0x80) {
        return b(0);
    }
    const auto continuation = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
    if (bytes.size() == 2 && (b(0) & 0xE0) == 0xC0 && continuation(1)) {
        const char32_t c = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        // The lower bound refuses overlong forms: the bytes C0 A0 would otherwise decode to 0x20
        // and pass as a space.
        return c >= 0x80 ? std::optional(c) : std::nullopt;
    }
    if (bytes.size() == 3 && (b(0) & 0xF0) == 0xE0 && continuation(1) && continuation(2)) {
        // For example E3 80 80 gives 3 << 12, which is U+3000, the ideographic space.
        const char32_t c = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        return c >= 0x800 ? std::optional(c) : std::nullopt;
    }
    return std::nullopt;  // every space is below U+10000
}

// A byte that cannot lead a sequence counts as one byte long; decodeOne then refuses it, and the
// trimming stops there.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

std::string base64UrlEncode(std::string_view bytes) {
    // The length includes the terminating NUL, so one input byte asks for five: four characters
    // and the NUL.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Base64 of either alphabet, with its "=" padding; nothing when it is not that.
std::optional<std::string> base64Decode(std::string text) {
    // The decoder below knows only the standard alphabet, so the two URL-safe characters are
    // mapped to it first.
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    // Four characters carry at most three bytes, and the extra three cover an incomplete last
    // group, so the buffer cannot be the reason for a failure.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    // With no characters to ignore and no end pointer, the whole text must be Base64; a line break
    // inside it is an error.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::optional<nlohmann::json> parseObject(std::string_view text) {
    // The false turns exceptions off, so malformed text comes back as a discarded value. Arrays
    // and plain values are refused as well, since decode looks members up by name.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string trimSpace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t length = sequenceLength(static_cast<unsigned char>(text[begin]));
        // A sequence cut short by the end of the text is not decoded and ends the loop.
        const auto c = begin + length <= text.size() ? decodeOne(text.substr(begin, length)) : std::nullopt;
        if (!c || !isSpace(*c)) break;
        begin += length;
    }
    size_t end = text.size();
    // Stopping at begin makes a text of nothing but spaces come out as "".
    while (end > begin) {
        size_t start = end - 1;
        // Back to the lead byte, over at most three continuation bytes.
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        // For "a" followed by C2 A0, the walk back from A0 reaches C2, the pair decodes to U+00A0
        // and is dropped, and "a" then ends the loop.
        const auto c = decodeOne(text.substr(start, end - start));
        if (!c || !isSpace(*c)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

ServerConfig ServerConfig::trimmed(const ServerConfig& raw) {
    return ServerConfig{.idServer = trimSpace(raw.idServer),
                        .relayServer = trimSpace(raw.relayServer),
                        .apiServer = trimSpace(raw.apiServer),
                        .key = trimSpace(raw.key)};
}

vorn_common::Result<ServerConfig> ServerConfig::decode(std::string_view text) {
    // The two forms cannot be confused: a JSON object needs braces, which are in neither Base64
    // alphabet.
    std::optional<nlohmann::json> object = parseObject(text);
    if (!object) {
        // Reversing again moves the "=" padding from the front back to the end, where the decoder
        // expects it.
        const std::string reversed(text.rbegin(), text.rend());
        const std::optional<std::string> bytes = base64Decode(reversed);
        if (!bytes) {
            return make_error(ErrorKind::InvalidData, "server config: neither JSON nor an export text");
        }
        // The JSON reader refuses ill-formed UTF-8, so the bytes are checked as text there.
        object = parseObject(*bytes);
        if (!object) {
            return make_error(ErrorKind::InvalidData, "server config: the export text holds no JSON object");
        }
    }
    ServerConfig config;
    const std::pair<std::string_view, std::string*> members[] = {
        {kHost, &config.idServer}, {kRelay, &config.relayServer}, {kApi, &config.apiServer}, {kKey, &config.key}};
    for (const auto& [name, field] : members) {
        // Members with other names are ignored. One that is present but null is an error, unlike
        // one that is missing.
        const auto it = object->find(name);
        if (it == object->end()) {
            continue;
        }
        if (!it->is_string()) {
            return make_error(ErrorKind::InvalidData, "server config: \"" + std::string(name) + "\" is not a text");
        }
        *field = it->get<std::string>();
    }
    return config;
}

// The keys must stay the ones that setServerConfig writes, or a stored configuration would not be
// read back.
ServerConfig ServerConfig::fromOptions(const std::map<std::string, std::string>& options) {
    const auto option = [&](const char* key) {
        const auto it = options.find(key);
        return it == options.end() ? std::string() : it->second;
    };
    return ServerConfig{.idServer = option("custom-rendezvous-server"),
                        .relayServer = option("relay-server"),
                        .apiServer = option("api-server"),
                        .key = option("key")};
}

std::string ServerConfig::encode() const {
    // The ordered type keeps the order of insertion; the plain JSON type would sort the keys and
    // put "api" first.
    nlohmann::ordered_json object;
    object[std::string(kHost)] = trimSpace(idServer);
    object[std::string(kRelay)] = trimSpace(relayServer);
    object[std::string(kApi)] = trimSpace(apiServer);
    object[std::string(kKey)] = trimSpace(key);
    // The -1 keeps the JSON on one line without spaces. Ill-formed UTF-8 is written as U+FFFD,
    // where the default handler would throw.
    const std::string json = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const std::string base64 = base64UrlEncode(json);
    return std::string(base64.rbegin(), base64.rend());
}

}  // namespace quillmar::common
