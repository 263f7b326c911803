/*
 * Compares the reported user name with the system's user database.
 */
#include "src/platform/macos/user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

using namespace quillmar::platform::macos;

TEST(ActiveUsername, IsTheUserDatabaseNameOfTheEffectiveUser) {
    const passwd* record = getpwuid(geteuid());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(get_active_username(), record->pw_name);
}

TEST(ActiveUsername, AUserWithoutARecordIsUnknown) {
    // Counts down from a high id to one without a record, so the machine's accounts don't matter.
    uid_t missing = 0x7ffffff0;
    while (getpwuid(missing)) --missing;
    EXPECT_EQ(username_of(missing), "Unknown");
}

}  // namespace
