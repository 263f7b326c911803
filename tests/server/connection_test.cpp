/*
 * Stores switch-sides entries under an id and looks them up again, checking that a repeated id
 * overwrites its entry and leaves other ids alone.
 */
#include "src/server/connection.h"

#include <gtest/gtest.h>

namespace {

using namespace quillmar::server;

TEST(SwitchSides, ASecondRequestWithTheSameIdReplacesTheEntry) {
    const Uuid first{1, 2, 3}, second{9, 8, 7};
    insert_switch_sides_uuid("123456789", first);
    const auto before = find_switch_sides_uuid("123456789");
    ASSERT_TRUE(before);
    insert_switch_sides_uuid("123456789", second);
    const auto after = find_switch_sides_uuid("123456789");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->uuid, second);
    // Equality is allowed because both inserts can fall on the same clock reading.
    EXPECT_GE(after->time, before->time);
    EXPECT_FALSE(find_switch_sides_uuid("987654321"));
}

TEST(SwitchSides, IdsAreKeptApart) {
    insert_switch_sides_uuid("a", Uuid{1});
    insert_switch_sides_uuid("b", Uuid{2});
    EXPECT_EQ(find_switch_sides_uuid("a")->uuid, Uuid{1});
    EXPECT_EQ(find_switch_sides_uuid("b")->uuid, Uuid{2});
}

}  // namespace
