// The table of operations that both sides of the bridge are generated from.

#include "ui/generated_bridge/operation_descriptors.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using quillmar::bridge::OperationDescriptor;
using quillmar::bridge::operationDescriptors;

// Checks the table from operationDescriptors() as plain data, without making a bridge call: names,
// counts, groups, streams, method spelling and argument order. The tests are independent of each
// other and share only this linear search, which returns a pointer into the table, or null for an
// unknown name. The fixed totals make every added or removed operation show up here, and the count
// by mode and the count by group must both add up to the number of names.
const OperationDescriptor* find(std::string_view name) {
    for (const auto& op : operationDescriptors())
        if (op.name == name) return &op;
    return nullptr;
}

TEST(OperationTable, NamesAndMethodsAreUnique) {
    std::set<std::string_view> names, methods;
    for (const auto& op : operationDescriptors()) {
        // insert reports false for a value already present, so a duplicate fails with its own name
        // in the output.
        EXPECT_TRUE(names.insert(op.name).second) << op.name;
        EXPECT_TRUE(methods.insert(op.method).second) << op.method;
    }
    EXPECT_EQ(names.size(), 285u);
}

TEST(OperationTable, CountsByMode) {
    std::map<std::string_view, int> byMode;
    for (const auto& op : operationDescriptors()) ++byMode[op.mode];
    EXPECT_EQ(byMode["async"], 195);
    EXPECT_EQ(byMode["sync"], 87);
    EXPECT_EQ(byMode["stream"], 3);
    // Indexing a map adds missing keys, but the three above are expected anyway, so a larger size
    // means an unknown mode. The counts add up to 195 + 87 + 3 = 285.
    EXPECT_EQ(byMode.size(), 3u);
}

TEST(OperationTable, CountsByGroup) {
    std::map<std::string_view, int> byGroup;
    for (const auto& op : operationDescriptors()) ++byGroup[op.group];
    EXPECT_EQ(byGroup["main"], 131);
    EXPECT_EQ(byGroup["session"], 97);
    EXPECT_EQ(byGroup["cm"], 17);
    EXPECT_EQ(byGroup["plugin"], 9);
    EXPECT_EQ(byGroup["profile"], 13);
    EXPECT_EQ(byGroup["general"], 18);
    // Catches a group that is not listed above. The sum is 131 + 97 + 17 + 9 + 13 + 18 = 285, the
    // same as by mode.
    EXPECT_EQ(byGroup.size(), 6u);
}

TEST(OperationTable, GroupsFollowTheNamePrefixes) {
    // The group "general" is left out on purpose of the check: its names share no prefix, and the
    // loop skips groups without an entry.
    const std::map<std::string_view, std::vector<std::string_view>> prefixes = {{"main", {"main_"}},
                                                                                {"session", {"session_"}},
                                                                                {"cm", {"cm_"}},
                                                                                {"plugin", {"plugin_"}},
                                                                                {"profile", {"is_", "install_"}}};
    for (const auto& op : operationDescriptors()) {
        auto it = prefixes.find(op.group);
        if (it == prefixes.end()) continue;
        bool matches = false;
        // One matching prefix is enough, which matters for "profile" with its two.
        for (auto prefix : it->second) matches = matches || op.name.starts_with(prefix);
        EXPECT_TRUE(matches) << op.name << " in group " << op.group;
    }
}

TEST(OperationTable, TheThreeStreams) {
    std::set<std::string_view> streams;
    for (const auto& op : operationDescriptors())
        if (op.mode == "stream") streams.insert(op.name);
    EXPECT_EQ(streams, (std::set<std::string_view>{"start_global_event_stream", "session_start",
                                                   "session_start_with_displays"}));
    EXPECT_EQ(find("start_global_event_stream")->result, "string stream");
    EXPECT_EQ(find("session_start")->result, "event stream");
}

struct MethodCase {
    const char* operation;
    const char* method;
};

class MethodNames : public ::testing::TestWithParam<MethodCase> {};

// A letter that follows a digit starts a new capital, so main_verify2fa becomes mainVerify2Fa and
// not mainVerify2fa. The same holds when the digit opens a part of the name, as in
// main_has_valid_2fa_sync.
TEST_P(MethodNames, LowerCamelCaseWithLettersAfterDigitsUpperCased) {
    const auto* op = find(GetParam().operation);
    // Stops the test here when the operation is unknown, since the next line dereferences the
    // pointer.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->method, GetParam().method);
}

INSTANTIATE_TEST_SUITE_P(Table, MethodNames,
                         ::testing::Values(MethodCase{"main_get_option", "mainGetOption"},
                                           MethodCase{"main_verify2fa", "mainVerify2Fa"},
                                           MethodCase{"session_send2fa", "sessionSend2Fa"},
                                           MethodCase{"main_generate2fa", "mainGenerate2Fa"},
                                           MethodCase{"main_has_valid_2fa_sync", "mainHasValid2FaSync"},
                                           MethodCase{"translate", "translate"},
                                           MethodCase{"cm_send_chat", "cmSendChat"}),
                         [](const auto& info) { return std::string(info.param.method); });

TEST(OperationTable, ArgumentsInNativeOrderWithTheirTypes) {
    const auto* chat = find("cm_send_chat");
    // A fatal check, because indexing past the end of the arguments would be undefined behaviour.
    ASSERT_EQ(chat->arguments.size(), 2u);
    EXPECT_EQ(chat->arguments[0].name, "connId");
    EXPECT_EQ(chat->arguments[0].type, "i32");
    EXPECT_EQ(chat->arguments[1].name, "msg");

    const auto* add = find("session_add_sync");
    // The count and order match the parameters of wire_session_add_sync. The "?" in the last type
    // marks the optional text, which may be absent.
    ASSERT_EQ(add->arguments.size(), 11u);
    EXPECT_EQ(add->arguments[0].type, "session id");
    EXPECT_EQ(add->arguments[10].name, "connToken");
    EXPECT_EQ(add->arguments[10].type, "string?");

    // The two session operations that do not take the session id first.
    EXPECT_EQ(find("session_add_existed_sync")->arguments[0].name, "id");
    EXPECT_EQ(find("session_switch_display")->arguments[0].name, "isDesktop");

    // Goes by the name prefix and not by the group. A new session_ operation must take the session
    // id first or be added to the exceptions here.
    for (const auto& op : operationDescriptors()) {
        if (!op.name.starts_with("session_") || op.name == "session_add_existed_sync" ||
            op.name == "session_switch_display")
            continue;
        ASSERT_FALSE(op.arguments.empty()) << op.name;
        EXPECT_EQ(op.arguments[0].type, "session id") << op.name;
    }
}

}  // namespace
