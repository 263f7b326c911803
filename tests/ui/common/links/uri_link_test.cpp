#include "ui/common/links/uri_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmar::common::links {
namespace {

using Args = std::vector<std::string>;
using Kind = LinkAction::Kind;

// Handed to linkAction, where it decides whether the first start argument is tried as a link.
constexpr const char* kPrefix = "quillmar://";

// GoogleTest wants letters, digits and underscores in parameter names, so other characters become
// underscores: "a peer id alone" gives a_peer_id_alone. Labels of one table must still differ
// after this change, because names within a suite have to be unique.
std::string testName(std::string label) {
    // The loop edits the by-value copy of the label. The cast matters because isalnum is undefined
    // for a negative char.
    for (auto& c : label)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return label;
}

struct LinkCase {
    const char* label;
    const char* link;
    std::optional<Args> cmdArgs;  // none: the link names nothing to do
};

// clang-format off
const LinkCase kLinkCases[] = {
    {.label = "connect and a peer id", .link = "quillmar://connect/123456789", .cmdArgs = Args{"--connect", "123456789"}},
    {.label = "connection new and a peer id", .link = "quillmar://connection/new/123456789",
     .cmdArgs = Args{"--connect", "123456789"}},
    {.label = "connection without new", .link = "quillmar://connection/123456789", .cmdArgs = std::nullopt},
    {.label = "connection new without an id", .link = "quillmar://connection/new/", .cmdArgs = std::nullopt},
    {.label = "a peer id with the relay marker", .link = "quillmar://123456789/r", .cmdArgs = Args{"--connect", "123456789/r"}},
    {.label = "a peer id with a server after the marker", .link = "quillmar://123456789/r@example.org",
     .cmdArgs = Args{"--connect", "123456789/r@example.org"}},
    {.label = "a peer id alone", .link = "quillmar://123456789", .cmdArgs = Args{"--connect", "123456789"}},
    {.label = "a peer id and a slash", .link = "quillmar://123456789/", .cmdArgs = Args{"--connect", "123456789"}},
    {.label = "a peer id and another path", .link = "quillmar://123456789/x", .cmdArgs = std::nullopt},
    {.label = "an authority of two characters", .link = "quillmar://12", .cmdArgs = std::nullopt},
    {.label = "view camera with an upper-case relay key", .link = "quillmar://view-camera/123456789?Relay",
     .cmdArgs = Args{"--view-camera", "123456789", "--relay"}},
    {.label = "the scheme and a slash", .link = "quillmar:///", .cmdArgs = Args{}},
    {.label = "the scheme alone", .link = "quillmar://", .cmdArgs = Args{}},
    {.label = "a key without a peer id is ignored", .link = "quillmar:///?key=abc", .cmdArgs = Args{}},
    {.label = "file transfer without an id", .link = "quillmar://file-transfer/", .cmdArgs = std::nullopt},
    {.label = "file transfer without a path", .link = "quillmar://file-transfer", .cmdArgs = std::nullopt},
    {.label = "config", .link = "quillmar://config/abc", .cmdArgs = std::nullopt},
    {.label = "password", .link = "quillmar://password/abc", .cmdArgs = std::nullopt},
    {.label = "every option in its order", .link = "quillmar://connect/42?relay=0&switch_uuid=u-1&password=p%40ss+w&key=K",
     .cmdArgs = Args{"--connect", "42?key=K", "--password", "p@ss w", "--switch_uuid", "u-1", "--relay"}},
    {.label = "the last of a repeated key", .link = "quillmar://play/7?password=a&PASSWORD=b",
     .cmdArgs = Args{"--play", "7", "--password", "b"}},
    {.label = "the rest of the path is the id", .link = "quillmar://port-forward/12/34",
     .cmdArgs = Args{"--port-forward", "12/34"}},
    {.label = "rdp", .link = "quillmar://rdp/99", .cmdArgs = Args{"--rdp", "99"}},
    {.label = "a fragment is dropped", .link = "quillmar://connect/5#top", .cmdArgs = Args{"--connect", "5"}},
};
// clang-format on

class UrlLinkToCmdArgs : public ::testing::TestWithParam<LinkCase> {};

// Options come out in a fixed order, whatever their order in the link. For
// connect/42?relay=0&switch_uuid=u-1&password=p%40ss+w&key=K the key is joined to the id as
// "42?key=K", then follow --password, --switch_uuid and --relay. Relay counts by its presence, so
// relay=0 still turns it on. Option names match in either case, and the last of a repeated one
// wins: password=a&PASSWORD=b gives b.
TEST_P(UrlLinkToCmdArgs, GivesTheCommandList) {
    const auto link = parseUriLink(GetParam().link);
    // Ends the test here when the link did not parse, since the next line reads through the
    // optional.
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(urlLinkToCmdArgs(*link), GetParam().cmdArgs);
}

INSTANTIATE_TEST_SUITE_P(Links, UrlLinkToCmdArgs, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return testName(info.param.label); });

TEST(ParseUriLink, SplitsTheLinkAndDecodesTheQuery) {
    // The path keeps its escape %20, while the query is decoded. There %2B becomes a plus and a
    // bare plus becomes a blank, so the plus signs must be replaced before the escapes are
    // decoded; the other way round "a%2Bb+c" would end as "a b c".
    const auto link = parseUriLink("quillmar://connect/12%20?password=a%2Bb+c&flag");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->scheme, "quillmar");
    EXPECT_EQ(link->authority, "connect");
    EXPECT_EQ(link->path, "/12%20");
    using Member = std::pair<std::string, std::string>;
    // Members keep the order of the link, and a name without an equals sign gets an empty value.
    EXPECT_EQ(link->query, (std::vector<Member>{{"password", "a+b c"}, {"flag", ""}}));
}

TEST(ParseUriLink, RefusesTextsThatAreNoLinks) {
    // A scheme must be there, start with a letter and hold no blank. A cut or non-hex escape in
    // the query refuses the whole link instead of dropping that one member.
    for (const char* text : {"", "--connect", "123456789", ":x", "1abc://x", "qu ill://x", "quillmar://a?password=%4",
                             "quillmar://a?password=%zz"}) {
        EXPECT_FALSE(parseUriLink(text).has_value()) << text;
    }
    const auto opaque = parseUriLink("quillmar:connect/1");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(opaque->authority, "");
    EXPECT_EQ(opaque->path, "connect/1");
    EXPECT_EQ(urlLinkToCmdArgs(*opaque), std::nullopt);
}

// A command list and the session expected from it; none means that the list opens no session, be
// it for a missing command or for an empty peer id.
struct CommandCase {
    const char* label;
    Args args;
    std::optional<LinkCommand> command;
};

// clang-format off
const CommandCase kCommandCases[] = {
    {.label = "connect", .args = {"--connect", "123"}, .command = LinkCommand{.type = UriLinkType::remoteDesktop, .id = "123"}},
    {.label = "play is a remote desktop", .args = {"--play", "1"}, .command = LinkCommand{.type = UriLinkType::remoteDesktop, .id = "1"}},
    {.label = "file transfer", .args = {"--file-transfer", "1"}, .command = LinkCommand{.type = UriLinkType::fileTransfer, .id = "1"}},
    {.label = "view camera", .args = {"--view-camera", "1"}, .command = LinkCommand{.type = UriLinkType::viewCamera, .id = "1"}},
    {.label = "port forward", .args = {"--port-forward", "1"}, .command = LinkCommand{.type = UriLinkType::portForward, .id = "1"}},
    {.label = "rdp", .args = {"--rdp", "123"}, .command = LinkCommand{.type = UriLinkType::rdp, .id = "123"}},
    {.label = "every option", .args = {"x", "--relay", "--password", "pw", "--switch_uuid", "u", "--connect", "9"},
     .command = LinkCommand{.type = UriLinkType::remoteDesktop, .id = "9", .password = "pw", .switchUuid = "u",
                            .forceRelay = true}},
    {.label = "the last session command decides", .args = {"--connect", "1", "--file-transfer", "2"},
     .command = LinkCommand{.type = UriLinkType::fileTransfer, .id = "2"}},
    {.label = "a taken value is not read again", .args = {"--password", "--connect", "5"}, .command = std::nullopt},
    {.label = "password without a session command", .args = {"--password", "x"}, .command = std::nullopt},
    {.label = "a trailing password takes nothing", .args = {"--connect", "123", "--password"},
     .command = LinkCommand{.type = UriLinkType::remoteDesktop, .id = "123"}},
    {.label = "a trailing switch uuid takes nothing", .args = {"--connect", "123", "--switch_uuid"},
     .command = LinkCommand{.type = UriLinkType::remoteDesktop, .id = "123"}},
    {.label = "a trailing command takes nothing", .args = {"--connect", "123", "--file-transfer"},
     .command = LinkCommand{.type = UriLinkType::remoteDesktop, .id = "123"}},
    {.label = "a command alone", .args = {"--connect"}, .command = std::nullopt},
    {.label = "an empty peer id", .args = {"--connect", ""}, .command = std::nullopt},
    {.label = "nothing", .args = {}, .command = std::nullopt},
};
// clang-format on

class ParseCommandList : public ::testing::TestWithParam<CommandCase> {};

// An option takes the next argument as its value, even one that looks like an option. In
// {"--password", "--connect", "5"} the password takes "--connect", the 5 stands alone and no
// session is left. A later session command replaces an earlier one, but one at the end of the list
// has no value to take and leaves the earlier one in force. Unknown words such as "x" are skipped.
TEST_P(ParseCommandList, ReadsTheSession) { EXPECT_EQ(parseCommandList(GetParam().args), GetParam().command); }

INSTANTIATE_TEST_SUITE_P(Commands, ParseCommandList, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return testName(info.param.label); });

// LinkInput can carry start arguments, a parsed link and a link string. Empty start arguments
// count as not given, and the parsed link goes before the string. A default LinkAction is the
// expected result wherever the input is not handled.
struct ActionCase {
    const char* label;
    LinkInput input;
    LinkAction action;
};

// clang-format off
const ActionCase kActionCases[] = {
    {.label = "a link opens its session", .input = {.uriString = "quillmar://connect/123456789"},
     .action = {Kind::openSession, {.type = UriLinkType::remoteDesktop, .id = "123456789"}}},
    {.label = "the scheme and a slash bring the main window forward", .input = {.uriString = "quillmar:///"},
     .action = {Kind::windowOnTop, {}}},
    {.label = "file transfer without an id is not handled", .input = {.uriString = "quillmar://file-transfer/"},
     .action = {}},
    {.label = "an unparseable link string", .input = {.uriString = "not a link"}, .action = {}},
    {.label = "nothing given", .input = {}, .action = {}},
    {.label = "start arguments", .input = {.cmdArgs = Args{"--rdp", "123"}},
     .action = {Kind::openSession, {.type = UriLinkType::rdp, .id = "123"}}},
    {.label = "a link as the first start argument", .input = {.cmdArgs = Args{"quillmar://view-camera/8?relay", "--connect", "1"}},
     .action = {Kind::openSession, {.type = UriLinkType::viewCamera, .id = "8", .forceRelay = true}}},
    {.label = "a first start argument of the scheme that names nothing", .input = {.cmdArgs = Args{"quillmar://config", "--connect", "1"}},
     .action = {}},
    {.label = "a first start argument with the prefix that is no link", .input = {.cmdArgs = Args{"quillmar://x?a=%zz", "--connect", "1"}},
     .action = {Kind::openSession, {.type = UriLinkType::remoteDesktop, .id = "1"}}},
    {.label = "password alone is not handled", .input = {.cmdArgs = Args{"--password", "x"}}, .action = {}},
    {.label = "empty start arguments fall back to the link", .input = {.cmdArgs = Args{}, .uriString = "quillmar://play/3"},
     .action = {Kind::openSession, {.type = UriLinkType::remoteDesktop, .id = "3"}}},
    {.label = "a parsed link before the link string",
     .input = {.uri = UriLink{.scheme = "quillmar", .authority = "file-transfer", .path = "/4"}, .uriString = "quillmar://play/3"},
     .action = {Kind::openSession, {.type = UriLinkType::fileTransfer, .id = "4"}}},
};
// clang-format on

class LinkActionOf : public ::testing::TestWithParam<ActionCase> {};

TEST_P(LinkActionOf, IsWhatTheMainWindowDoes) { EXPECT_EQ(linkAction(GetParam().input, kPrefix), GetParam().action); }

INSTANTIATE_TEST_SUITE_P(Actions, LinkActionOf, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return testName(info.param.label); });

}  // namespace
}  // namespace quillmar::common::links
