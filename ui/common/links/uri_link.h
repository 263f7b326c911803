#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Links of the application's own scheme and start commands of the main window, both read into
// the session they open. Plain C++ (no Qt): every text here comes from outside the program, and
// the fuzz build reads it without the user interface.
namespace quillmar::common::links {

enum class UriLinkType { remoteDesktop, fileTransfer, viewCamera, portForward, rdp };

// A link split as a URL parser splits it. The authority and the path are kept as written; the
// query is percent-decoded ("+" reads as a blank), its members in their order.
struct UriLink {
    std::string scheme = {};
    std::string authority = {};  // between "//" and the first "/", "?" or "#"
    std::string path = {};       // from that "/" to the query or fragment
    std::vector<std::pair<std::string, std::string>> query = {};
};

// "scheme://authority/path?query#fragment" (without "//" the authority is empty and the path
// follows the ":"); none without a scheme (a letter, then letters, digits, "+", "-" or "."
// before the first ":") or with a malformed percent escape in the query.
std::optional<UriLink> parseUriLink(std::string_view text);

// The command list a link stands for ("--connect", the peer ID, then "--password" and its
// value, "--switch_uuid" and its value, "--relay", each when given); the empty list for a link
// of the scheme alone; none when the link names nothing to do.
std::optional<std::vector<std::string>> urlLinkToCmdArgs(const UriLink& link);

// The session a command list opens.
struct LinkCommand {
    UriLinkType type = UriLinkType::remoteDesktop;
    std::string id;
    std::optional<std::string> password = std::nullopt;
    std::optional<std::string> switchUuid = std::nullopt;
    bool forceRelay = false;

    bool operator==(const LinkCommand&) const = default;
};

// Reads a command list: "--connect" or "--play", "--file-transfer", "--view-camera",
// "--port-forward", "--rdp" take the next element as the peer ID (the last of them decides),
// "--password" and "--switch_uuid" take the next element as their value, "--relay" forces the
// relay, anything else is skipped. An element that would take a value but is the last one takes
// nothing and changes nothing. None when no session command with a peer ID (not empty) was given.
std::optional<LinkCommand> parseCommandList(const std::vector<std::string>& args);

// What a link or a start command asks of the main window.
struct LinkAction {
    enum class Kind { none, windowOnTop, openSession };
    Kind kind = Kind::none;
    LinkCommand command = {};  // openSession only

    bool operator==(const LinkAction&) const = default;
};

// The inputs of the main window's link handling; each is optional.
struct LinkInput {
    std::optional<std::vector<std::string>> cmdArgs = std::nullopt;
    std::optional<UriLink> uri = std::nullopt;
    std::optional<std::string> uriString = std::nullopt;
};

// Chooses the command list (a non-empty `cmdArgs`, read as a link when its first element begins
// with `linkPrefix` and parses as one; else `uri`; else `uriString` parsed as a link) and reads
// it: none without a list, the main window to the front for the empty list, else the session it
// names (none when it names none).
LinkAction linkAction(const LinkInput& input, std::string_view linkPrefix);

}  // namespace quillmar::common::links
