/*
 * Reads links and start commands into one action for the main window. A link goes through
 * parseUriLink(), which splits it, and urlLinkToCmdArgs(), which rewrites it as a command list;
 * parseCommandList() then reads that list just as it reads one given directly. linkAction() picks
 * the input and runs these steps. Throughout, an absent list means nothing to do, while an empty
 * list means bring the window forward, so the two must not be merged.
 */
#include "ui/common/links/uri_link.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillmar::common::links {

namespace {

// The link authorities that name a session command of their own.
constexpr std::array<std::string_view, 6> kCommandAuthorities = {"connect",     "play",         "file-transfer",
                                                                 "view-camera", "port-forward", "rdp"};

// The cast matters: the character functions of the C library are undefined for negative values,
// which a plain char above 127 may have.
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query component decoded: "%XX" escapes and "+" as a blank; none for a malformed escape.
std::optional<std::string> decodeQueryComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: "%41" passes at i = 0 with size 3, while "%4"
            // is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> members;
    size_t start = 0;
    // The bound is inclusive so that the step past the final member, to size + 1, ends the loop.
    // Empty members are skipped: "a=1&&b" gives a with "1" and b with an empty value.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view member = query.substr(start, end - start);
        if (!member.empty()) {
            const size_t equals = member.find('=');
            // Decoding comes after splitting, so an escaped "&" or "=" stays part of its key or
            // value. One malformed member refuses the whole query.
            auto key = decodeQueryComponent(member.substr(0, equals));
            auto value =
                decodeQueryComponent(equals == std::string_view::npos ? std::string_view() : member.substr(equals + 1));
            if (!key || !value) return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*value));
        }
        start = end + 1;
    }
    return members;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool onlySlashes(std::string_view path) {
    return std::all_of(path.begin(), path.end(), [](char c) { return c == '/'; });
}

// The last value of a query key, compared in lower case.
std::optional<std::string> queryValue(const UriLink& link, std::string_view key) {
    std::optional<std::string> found;
    // Runs to the end without a break, so with "Key=a&key=b" the answer is "b". The key passed in
    // must itself be in lower case, as only the link's names are folded.
    for (const auto& [name, value] : link.query)
        if (lowerCase(name) == key) found = value;
    return found;
}

struct CommandAndId {
    std::string command;
    std::string id;
};

std::optional<CommandAndId> commandOf(const UriLink& link) {
    const std::string& authority = link.authority;
    const std::string& path = link.path;
    // This and the two reserved names below return early; otherwise they would pass the length
    // test further down and be taken for peer IDs.
    if (authority == "connection") {
        if (path.starts_with("/new/")) return CommandAndId{"--connect", path.substr(5)};
        return std::nullopt;
    }
    if (authority == "config" || authority == "password") return std::nullopt;
    if (std::find(kCommandAuthorities.begin(), kCommandAuthorities.end(), authority) != kCommandAuthorities.end()) {
        // The authority becomes the option and the path without its slash the ID: "rdp" with
        // "/123" gives "--rdp" and "123".
        if (path.size() > 1) return CommandAndId{"--" + authority, path.substr(1)};
        return std::nullopt;
    }
    // Here the authority is itself the peer ID. A lone "/" is dropped, while "/r" and "/r@..."
    // stay attached, so "123456789" with "/r" gives "123456789/r".
    if (authority.size() >= 3 && (path.size() <= 1 || path == "/r" || path.starts_with("/r@"))) {
        return CommandAndId{"--connect", path.size() > 1 ? authority + path : authority};
    }
    return std::nullopt;
}

std::optional<UriLinkType> sessionCommand(std::string_view argument) {
    if (argument == "--connect" || argument == "--play") return UriLinkType::remoteDesktop;
    if (argument == "--file-transfer") return UriLinkType::fileTransfer;
    if (argument == "--view-camera") return UriLinkType::viewCamera;
    if (argument == "--port-forward") return UriLinkType::portForward;
    if (argument == "--rdp") return UriLinkType::rdp;
    return std::nullopt;
}

}  // namespace

std::optional<UriLink> parseUriLink(std::string_view text) {
    const size_t colon = text.find(':');
    // Excluding a colon at 0 also guarantees that text[0] exists.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    UriLink link;
    link.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, so a "?" behind the "#" does not start a query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        // Without a slash the position is npos, and substr() then takes the whole rest as the
        // authority.
        const size_t slash = rest.find('/');
        link.authority = std::string(rest.substr(0, slash));
        link.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    } else {
        link.path = std::string(rest);
    }
    auto members = parseQuery(query);
    if (!members) return std::nullopt;
    link.query = std::move(*members);
    return link;
}

std::optional<std::vector<std::string>> urlLinkToCmdArgs(const UriLink& link) {
    if (link.authority.empty() && onlySlashes(link.path)) return std::vector<std::string>{};
    auto command = commandOf(link);
    if (!command || command->id.empty()) return std::nullopt;
    std::string id = command->id;
    // The key travels inside the ID element, as in "123?key=abc", because the command list has no
    // option for it.
    if (auto key = queryValue(link, "key")) id += "?key=" + *key;
    std::vector<std::string> args{command->command, id};
    if (auto password = queryValue(link, "password")) {
        args.push_back("--password");
        args.push_back(*password);
    }
    if (auto switchUuid = queryValue(link, "switch_uuid")) {
        args.push_back("--switch_uuid");
        args.push_back(*switchUuid);
    }
    // Only the presence of the member counts; its value is not read.
    if (queryValue(link, "relay")) args.push_back("--relay");
    return args;
}

std::optional<LinkCommand> parseCommandList(const std::vector<std::string>& args) {
    std::optional<UriLinkType> type;
    std::optional<std::string> id;
    LinkCommand command;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        const bool hasNext = i + 1 < args.size();
        if (auto kind = sessionCommand(argument)) {
            if (!hasNext) continue;
            type = kind;
            // Stepping i consumes the value, so it is not examined as an option itself:
            // "--password" followed by "--relay" sets the password to "--relay" and forces
            // nothing.
            id = args[++i];
        } else if (argument == "--password") {
            if (!hasNext) continue;
            command.password = args[++i];
        } else if (argument == "--switch_uuid") {
            if (!hasNext) continue;
            command.switchUuid = args[++i];
        } else if (argument == "--relay") {
            command.forceRelay = true;
        }
    }
    // Only the last session command counts, so an empty ID there gives none even if an earlier
    // command had a usable one.
    if (!type || !id || id->empty()) return std::nullopt;
    command.type = *type;
    command.id = std::move(*id);
    return command;
}

LinkAction linkAction(const LinkInput& input, std::string_view linkPrefix) {
    std::optional<std::vector<std::string>> list;
    if (input.cmdArgs && !input.cmdArgs->empty()) {
        list = input.cmdArgs;
        const std::string& first = input.cmdArgs->front();
        if (first.starts_with(linkPrefix)) {
            // If the text does not parse as a link, the original arguments stay in place. If it
            // parses but names nothing to do, the list becomes absent and the answer is none.
            if (auto link = parseUriLink(first)) list = urlLinkToCmdArgs(*link);
        }
    } else if (input.uri) {
        list = urlLinkToCmdArgs(*input.uri);
    } else if (input.uriString) {
        if (auto link = parseUriLink(*input.uriString)) list = urlLinkToCmdArgs(*link);
    }
    if (!list) return {};
    if (list->empty()) return {LinkAction::Kind::windowOnTop, {}};
    auto command = parseCommandList(*list);
    if (!command) return {};
    return {LinkAction::Kind::openSession, std::move(*command)};
}

}  // namespace quillmar::common::links
