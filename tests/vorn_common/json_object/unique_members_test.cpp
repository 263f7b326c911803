/*
 * Checks that `from_unique_members` builds the same JSON object, in the same order, as inserting
 * the members one at a time, and that it also takes an empty map and a filtered view.
 */
#include "libs/vorn_common/src/json_object/unique_members.h"

#include <map>
#include <ranges>
#include <string>

#include <gtest/gtest.h>

namespace {

using vorn_common::json_object::from_unique_members;
using Json = nlohmann::ordered_json;

// What the per-member insertion of ordered_json builds from the same map.
Json inserted_one_by_one(const std::map<std::string, std::string>& map) {
    // Starting from an object rather than null makes an empty map come out as {}.
    Json out = Json::object();
    for (const auto& [k, v] : map) out[k] = v;
    return out;
}

TEST(UniqueMembers, GivesTheSameObjectAsInsertingEachMember) {
    std::map<std::string, std::string> map;
    // 7 and 300 share no factor, so i * 7 % 300 yields each number once: 300 distinct keys, added
    // out of order.
    for (int i = 0; i < 300; ++i) map["key-" + std::to_string(i * 7 % 300)] = "value \"" + std::to_string(i) + "\"";
    map["é\n"] = "\x01";
    const Json built = from_unique_members(map);
    EXPECT_EQ(built.dump(), inserted_one_by_one(map).dump());
    EXPECT_EQ(built.size(), map.size());
    EXPECT_EQ(built.begin().key(), map.begin()->first);
}

TEST(UniqueMembers, NoMembersIsAnEmptyObject) {
    const Json built = from_unique_members(std::map<std::string, bool>());
    EXPECT_TRUE(built.is_object());
    EXPECT_EQ(built.dump(), "{}");
}

TEST(UniqueMembers, TakesAFilteredViewAndKeepsItsOrder) {
    const std::map<std::string, int> map{{"a", 1}, {"b-secret", 2}, {"c", 3}};
    const Json built = from_unique_members(
        map | std::views::filter([](const auto& member) { return member.first.find("secret") == std::string::npos; }));
    EXPECT_EQ(built.dump(), R"({"a":1,"c":3})");
}

}  // namespace
