// The connection manager's part of the core fixture: the clients' steps and actions, a peer's
// chat and voice-call answers, and the facts of sound and the files offered to clients.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "host/core/state/fixtures/core_fixture.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::state {
namespace {

// JSON texts go through `parseFixture`, and the tests compare the resulting clients, peers and
// sound and file facts with what was written, or expect a refusal. The rules for single client
// actions are checked apart from that, by a table of cases handed directly to
// `checkClientActions`. A further test puts a bad action inside a whole fixture to see that the
// error names its full place. Nothing is shared between the tests; each parses its own text.
TEST(ClientFixture, StepsDefaultToTheStartOfTheConnectionManager) {
    auto fixture = parseFixture(R"({"clients": {"7": {"steps": [
        {"dial_in": {"kind": "file", "authorized": true}},
        {"on": "cm_send_chat", "after_ms": 250, "times": 0, "chat": {"text": "ok"}}]}}})");
    ASSERT_TRUE(fixture.ok()) << fixture.error().text;
    // A reference into `fixture`, which must stay alive while the steps are read. `at` throws when
    // client "7" is absent, and that fails the test.
    const auto& steps = fixture.value().peers->clients.at("7").steps;
    // An assertion rather than an expectation, since the lines below index both steps.
    ASSERT_EQ(steps.size(), 2u);
    // The first step gives no "on", so this value is the default; the second step shows that a
    // given one is kept.
    EXPECT_EQ(steps[0].on, "cm_init");
    // `actions` holds the step's action members alone, without the defaulted "on". Comparing
    // parsed JSON keeps spacing and member order out of the result.
    EXPECT_EQ(steps[0].actions, nlohmann::json::parse(R"({"dial_in": {"kind": "file", "authorized": true}})"));
    EXPECT_EQ(steps[1].on, "cm_send_chat");
    EXPECT_EQ(steps[1].afterMs, 250);
    // A written 0 survives as 0 and is not taken for a missing member.
    EXPECT_EQ(steps[1].times, 0);
}

// One row of the table. `label` becomes part of the test's name, and `actions` is a JSON object
// with a single action, because the refusal check looks for the object's first key only.
struct ActionCase {
    const char* label;
    const char* actions;
    bool valid;
};

class ClientActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ClientActions, AreCheckedByTheirMembers) {
    auto actions = nlohmann::json::parse(GetParam().actions);
    // "act" is the place the caller gives; errors are expected to begin their path with it.
    auto checked = checkClientActions(actions, "act");
    EXPECT_EQ(checked.ok(), GetParam().valid) << GetParam().actions;
    if (!GetParam().valid) {
        // Stops here if a bad action was accepted, because there would be no error to read below.
        ASSERT_FALSE(checked.ok());
        // The error must name the action under the given place: for `{"click": {"x": 1}}` it has
        // to contain "act.click".
        EXPECT_NE(checked.error().text.find("act." + actions.begin().key()), std::string::npos) << checked.error().text;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ClientActions, ::testing::Values(
    ActionCase{"dial in plain", R"({"dial_in": {}})", true},
    ActionCase{"dial in every member", R"({"dial_in": {"kind": "port_forward", "name": "n", "port_forward": "h:1",
               "authorized": true, "permissions": {"keyboard": false}, "from_switch": true}})", true},
    ActionCase{"dial in unknown kind", R"({"dial_in": {"kind": "rdp"}})", false},
    ActionCase{"dial in unknown member", R"({"dial_in": {"speed": 1}})", false},
    ActionCase{"dial in permission not a flag", R"({"dial_in": {"permissions": {"keyboard": 1}}})", false},
    ActionCase{"chat", R"({"chat": {"text": "hi"}})", true},
    ActionCase{"chat without text", R"({"chat": {}})", false},
    ActionCase{"voice call end", R"({"voice_call": {"end": true}})", true},
    ActionCase{"click with member", R"({"click": {"x": 1}})", false},
    ActionCase{"move", R"({"move": {}})", true},
    ActionCase{"hang up", R"({"hang_up": {"close": false}})", true},
    ActionCase{"hang up not a flag", R"({"hang_up": {"close": "no"}})", false},
    ActionCase{"send", R"({"file": {"op": "send", "path": "a", "size": 5, "id": 3, "overwrite": false}})", true},
    ActionCase{"send without size", R"({"file": {"op": "send", "path": "a"}})", false},
    ActionCase{"send negative size", R"({"file": {"op": "send", "path": "a", "size": -1}})", false},
    ActionCase{"send stalling", R"({"file": {"op": "send", "path": "a", "size": 5, "sent": 2}})", true},
    ActionCase{"send stalling not a size", R"({"file": {"op": "send", "path": "a", "size": 5, "sent": "2"}})", false},
    ActionCase{"file list", R"({"file": [{"op": "remove", "path": "a"}, {"op": "create_dir", "path": "b"},
               {"op": "rename", "path": "b", "new_name": "c"}]})", true},
    ActionCase{"rename without a name", R"({"file": {"op": "rename", "path": "b"}})", false},
    ActionCase{"unknown file op", R"({"file": {"op": "chmod", "path": "b"}})", false},
    ActionCase{"elevation", R"({"elevation": {"can": true, "offer": false}})", true},
    ActionCase{"a peer's action", R"({"drop": true})", false}),
    [](const ::testing::TestParamInfo<ActionCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique. "a peer's action" becomes "a_peer_s_action", so two labels that differ only in
        // punctuation would clash.
        std::string name = info.param.label;
        // Taken by reference so that the replacement changes `name` itself. The cast matters
        // because `isalnum` is undefined for negative `char` values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });
// clang-format on

TEST(ClientFixture, AStepWithABadActionIsRefusedWithItsPlace) {
    // The text is a number where a string belongs. The place is built from the client's key and
    // the step's index, hence "clients.7.steps[0].chat" for the first step of client "7".
    auto bad = parseFixture(R"({"clients": {"7": {"steps": [{"chat": {"text": 5}}]}}})");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().text.find("clients.7.steps[0].chat"), std::string::npos) << bad.error().text;
}

TEST(ClientFixture, APeerAnswersChatAndCallsAsItsFixtureSays) {
    // Peer "1" sets each member under test, while peer "2" is empty and shows the defaults.
    auto fixture = parseFixture(R"({"peers": {"1": {"chat_echo": true,
        "voice_call": {"answer_after_ms": 300, "accept": false, "reason": "busy"},
        "steps": [{"chat": {"text": "hello"}}]}, "2": {}}})");
    ASSERT_TRUE(fixture.ok()) << fixture.error().text;
    const auto& peer = fixture.value().peers->peers.at("1");
    EXPECT_TRUE(peer.chatEcho);
    // Must hold before the lines below dereference the optional.
    ASSERT_TRUE(peer.voiceCall);
    EXPECT_EQ(peer.voiceCall->answerAfterMs, 300);
    EXPECT_FALSE(peer.voiceCall->accept);
    EXPECT_EQ(peer.voiceCall->reason, "busy");
    const auto& plain = fixture.value().peers->peers.at("2");
    EXPECT_FALSE(plain.chatEcho);
    // Without a "voice_call" member the optional stays empty, instead of holding an answer made of
    // defaults.
    EXPECT_FALSE(plain.voiceCall);
    // A string is no flag here either, and the next line shows that a chat step needs its text for
    // a peer just as for a client.
    EXPECT_FALSE(parseFixture(R"({"peers": {"1": {"voice_call": {"accept": "yes"}}}})").ok());
    EXPECT_FALSE(parseFixture(R"({"peers": {"1": {"steps": [{"chat": {}}]}}})").ok());
}

TEST(ClientFixture, SoundAndTheOfferedFilesAreFactsOfTheFixture) {
    // The second argument of `parseFixture` is the directory that relative paths are resolved
    // against.
    auto fixture = parseFixture(R"({"sound_inputs": ["Mic", "Line"], "audio_loopback": true,
        "cm_files_root": "offered"})",
                                "/base");
    ASSERT_TRUE(fixture.ok()) << fixture.error().text;
    EXPECT_EQ(fixture.value().soundInputs, (std::vector<std::string>{"Mic", "Line"}));
    EXPECT_EQ(fixture.value().audioLoopback, true);
    // "offered" is relative, so it lands under the base as "/base/offered".
    EXPECT_EQ(fixture.value().cmFilesRoot, std::filesystem::path("/base/offered"));
    auto absolute = parseFixture(R"({"cm_files_root": "/srv/x/../y"})", "/base");
    ASSERT_TRUE(absolute.ok());
    // An absolute path ignores the base but is still normalised. Paths compare element by element,
    // so "/srv/x/../y" left as written would not equal "/srv/y".
    EXPECT_EQ(absolute.value().cmFilesRoot, std::filesystem::path("/srv/y"));
    // Each text is a whole fixture with one bad member, so a refusal can be put down to that
    // member; a failure prints the text.
    for (const char* text : {R"({"sound_inputs": "Mic"})", R"({"audio_loopback": 1})", R"({"cm_files_root": ""})"})
        EXPECT_FALSE(parseFixture(text).ok()) << text;
    auto none = parseFixture("{}");
    ASSERT_TRUE(none.ok());
    // Absent members stay unset, which lets a reader tell "not stated" from an empty list.
    EXPECT_FALSE(none.value().soundInputs);
    EXPECT_FALSE(none.value().cmFilesRoot);
}

}  // namespace
}  // namespace quillmar::core::state
