/*
 * Checks the rules behind the Security tab without building a window: text or a small input struct
 * goes into a rule function, and the returned text, key or row states are compared with expected
 * ones. Larger rules run over constant tables, either looped inside one test or expanded by gtest
 * into one test per entry. Two shorter checks, on the change-ID rule and the whitelist text, call
 * their function directly. The tests share no changing state, so they can run in any order.
 */
#include "ui/desktop/pages/settings/safety_rules.h"

#include <gtest/gtest.h>

#include <QSet>

#include "ui/common/whitelist.h"

namespace quillmar::desktop::settings::safety {
namespace {

struct PortCase {
    // UTF-8, because one case holds full-width digits. Read as Latin-1 they would turn into other
    // characters, and the case would no longer show that digits outside ASCII are refused.
    const char* text;
    // Either the whole text or empty: the filter refuses a bad text outright instead of trimming
    // it. So " 80" gives "" and not "80", and "65536" gives "" and not "6553". A lone "0" is kept,
    // while "00" and "0123" fail for their leading zero.
    const char* kept;
};

// clang-format off
const PortCase kPortTexts[] = {
    {"21118", "21118"}, {"0", "0"},          {"65535", "65535"}, {"6553", "6553"},  {"65530", "65530"},
    {"65536", ""},      {"0123", ""},        {"00", ""},         {"99999", ""},     {"65540", ""},
    {"12a", ""},        {" 80", ""},         {"80 ", ""},        {"-1", ""},        {"", ""},
    {"+80", ""},        {"８０", ""},
};
// clang-format on

TEST(PortFieldFilterTest, KeepsOnlyNumbersUpTo65535WithoutLeadingZeros) {
    for (const PortCase& c : kPortTexts) {
        // EXPECT lets the loop go on after a mismatch, and the streamed text tells which entry
        // failed.
        EXPECT_EQ(filterPortText(QString::fromUtf8(c.text)), QString::fromUtf8(c.kept)) << c.text;
    }
}

struct AccessCase {
    // Matched exactly, with case: "Full" is not "full" and ends up as custom, like the empty text.
    const char* stored;
    AccessMode mode;
    // Empty for custom, even when the word "custom" itself was stored.
    const char* initialKey;
    // The value forced on the permission boxes; nullopt means nothing is forced and each box keeps
    // its own stored value.
    std::optional<bool> fakeValue;
};

// clang-format off
const AccessCase kAccessModes[] = {
    {"full",   AccessMode::full,   "full", true},
    {"view",   AccessMode::view,   "view", false},
    {"",       AccessMode::custom, "",     std::nullopt},
    {"custom", AccessMode::custom, "",     std::nullopt},
    {"Full",   AccessMode::custom, "",     std::nullopt},
};
// clang-format on

TEST(AccessModeTest, StoredModeDrivesTheComboBoxAndThePermissionBoxes) {
    for (const AccessCase& c : kAccessModes) {
        SCOPED_TRACE(c.stored);
        const AccessMode mode = accessModeOf(QString::fromLatin1(c.stored));
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(accessModeInitialKey(mode), QString::fromLatin1(c.initialKey));
        // Compares optionals, so nullopt and false differ: view forces the boxes off, custom
        // forces nothing.
        EXPECT_EQ(permissionFakeValue(mode), c.fakeValue);
    }
}

TEST(AccessModeTest, NinePermissionsEachWithItsOwnOption) {
    // A set drops duplicates, so two permissions sharing one option would make it smaller than the
    // array and fail the size check below.
    QSet<QString> options;
    for (const Permission& p : kPermissions) {
        options.insert(QString::fromLatin1(p.option));
    }
    EXPECT_EQ(options.size(), static_cast<qsizetype>(kPermissions.size()));
    // The first and last entries pin the ends of the array, so a change there shows up here.
    EXPECT_EQ(QString::fromLatin1(kPermissions.front().option), QStringLiteral("enable-keyboard"));
    EXPECT_EQ(QString::fromLatin1(kPermissions.back().option), QStringLiteral("allow-remote-config-modification"));
}

TEST(PasswordMethodTest, UnknownStoredValuesFallBack) {
    EXPECT_EQ(verificationMethodOf("use-permanent-password"), QStringLiteral("use-permanent-password"));
    EXPECT_EQ(verificationMethodOf("use-temporary-password"), QStringLiteral("use-temporary-password"));
    // Empty and unknown texts both fall back to the method that accepts either password.
    EXPECT_EQ(verificationMethodOf(""), QStringLiteral("use-both-passwords"));
    EXPECT_EQ(verificationMethodOf("x"), QStringLiteral("use-both-passwords"));
    EXPECT_EQ(temporaryPasswordLengthOf("10"), QStringLiteral("10"));
    EXPECT_EQ(temporaryPasswordLengthOf("8"), QStringLiteral("8"));
    // A length outside the offered ones is not rounded to the nearest: "12" becomes "6", although
    // "10" is closer.
    EXPECT_EQ(temporaryPasswordLengthOf("12"), QStringLiteral("6"));
    EXPECT_EQ(temporaryPasswordLengthOf(""), QStringLiteral("6"));
    EXPECT_EQ(verificationMethodLabel("use-permanent-password"), QStringLiteral("Use permanent password"));
    EXPECT_EQ(verificationMethodLabel("use-temporary-password"), QStringLiteral("Use one-time password"));
    EXPECT_EQ(verificationMethodLabel("use-both-passwords"), QStringLiteral("Use both passwords"));
}

TEST(PasswordMethodTest, ApproveModeStartsOnAKnownKeyOrTheBuildDefault) {
    EXPECT_EQ(approveModeInitialKey("click", false), QStringLiteral("click"));
    EXPECT_EQ(approveModeInitialKey("password", true), QStringLiteral("password"));
    // With the flag false, an unknown or empty text gives the empty key, and so does
    // "password-click". With the flag true, "password-click" is a key of its own and also the
    // fallback for the other two.
    EXPECT_EQ(approveModeInitialKey("", false), QString());
    EXPECT_EQ(approveModeInitialKey("password-click", false), QString());
    EXPECT_EQ(approveModeInitialKey("password-click", true), QStringLiteral("password-click"));
    EXPECT_EQ(approveModeInitialKey("", true), QStringLiteral("password-click"));
    EXPECT_EQ(approveModeInitialKey("other", true), QStringLiteral("password-click"));
}

using R = PasswordRow;

struct PasswordRowsCase {
    const char* name;
    // Fields an entry leaves out, such as the two fixed flags, take their defaults, so only the
    // last entry turns those on.
    PasswordCardInput input;
    std::vector<std::pair<PasswordRow, bool>> rows;  // shown rows, in order, and whether each reacts
};

// The approve mode picks which rows exist: "click" leaves two, the others tried here give all
// seven. The verification method then only disables rows: with the permanent password alone, the
// length and numeric rows stay visible but grey, while the three method rows still react so the
// user can switch back.
const PasswordRowsCase kPasswordRows[] = {
    {.name = "ClickShowsOnlyTheComboBoxAndTheNumericRow",
     .input = {.approveMode = "click", .verificationMethod = "use-both-passwords", .editable = true},
     .rows = {{R::approveMode, true}, {R::numericTemporary, true}}},
    {.name = "PasswordShowsEveryRow",
     .input = {.approveMode = "password", .verificationMethod = "use-both-passwords", .editable = true},
     .rows = {{R::approveMode, true},
              {R::useTemporary, true},
              {R::temporaryLength, true},
              {R::numericTemporary, true},
              {R::usePermanent, true},
              {R::setPermanent, true},
              {R::useBoth, true}}},
    {.name = "PermanentOnlyDisablesTheOneTimeRows",
     .input = {.approveMode = "", .verificationMethod = "use-permanent-password", .editable = true},
     .rows = {{R::approveMode, true},
              {R::useTemporary, true},
              {R::temporaryLength, false},
              {R::numericTemporary, false},
              {R::usePermanent, true},
              {R::setPermanent, true},
              {R::useBoth, true}}},
    {.name = "TemporaryOnlyDisablesSetPermanent",
     .input = {.approveMode = "password-click", .verificationMethod = "use-temporary-password", .editable = true},
     .rows = {{R::approveMode, true},
              {R::useTemporary, true},
              {R::temporaryLength, true},
              {R::numericTemporary, true},
              {R::usePermanent, true},
              {R::setPermanent, false},
              {R::useBoth, true}}},
    {.name = "LockedDisablesEveryRow",
     .input = {.approveMode = "click", .verificationMethod = "", .editable = false},
     .rows = {{R::approveMode, false}, {R::numericTemporary, false}}},
    {.name = "FixedKeysDisableTheirOwnRowsOnly",
     .input = {.approveMode = "click",
               .verificationMethod = "",
               .editable = true,
               .approveModeFixed = true,
               .numericFixed = true},
     .rows = {{R::approveMode, false}, {R::numericTemporary, false}}},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failure would print the raw bytes of the parameter.
void PrintTo(const PasswordRowsCase& c, std::ostream* os) { *os << c.name; }

class PasswordRowsTest : public ::testing::TestWithParam<PasswordRowsCase> {};

TEST_P(PasswordRowsTest, ShowsAndEnablesTheRows) {
    // Reduced to pairs so that one vector comparison catches a missing row, an extra row, a wrong
    // order and a wrong enabled flag.
    std::vector<std::pair<PasswordRow, bool>> rows;
    for (const PasswordRowState& row : passwordRows(GetParam().input)) {
        rows.emplace_back(row.row, row.enabled);
    }
    EXPECT_EQ(rows, GetParam().rows);
}

// The name becomes part of the test name, so each entry needs a unique one made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, PasswordRowsTest, ::testing::ValuesIn(kPasswordRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct ValueRowCase {
    const char* name;
    ValueRowInput input;
    // The whole expected result. Apply needs the switch on, an editable tab, a value that is not
    // fixed and an edit; the locked and fixed entries set edited to true to show that an edit
    // alone is not enough.
    ValueRowState state;
};

// clang-format off
const ValueRowCase kValueRows[] = {
    {"OffHidesTheRow",        {.switchOn = false, .editable = true, .valueFixed = false, .edited = true},
                              {.shown = false, .fieldEnabled = false, .applyEnabled = false}},
    {"ApplyWaitsForAnEdit",   {.switchOn = true, .editable = true, .valueFixed = false, .edited = false},
                              {.shown = true, .fieldEnabled = true, .applyEnabled = false}},
    {"AnEditEnablesApply",    {.switchOn = true, .editable = true, .valueFixed = false, .edited = true},
                              {.shown = true, .fieldEnabled = true, .applyEnabled = true}},
    {"LockedShowsItDisabled", {.switchOn = true, .editable = false, .valueFixed = false, .edited = true},
                              {.shown = true, .fieldEnabled = false, .applyEnabled = false}},
    {"FixedShowsItDisabled",  {.switchOn = true, .editable = true, .valueFixed = true, .edited = true},
                              {.shown = true, .fieldEnabled = false, .applyEnabled = false}},
};
// clang-format on

TEST(ValueRowTest, PortAndTimeoutRowsFollowTheirSwitchLockAndEdit) {
    for (const ValueRowCase& c : kValueRows) {
        SCOPED_TRACE(c.name);
        const ValueRowState state = valueRow(c.input);
        // Compared one by one, so a failure names the flag that is wrong.
        EXPECT_EQ(state.shown, c.state.shown);
        EXPECT_EQ(state.fieldEnabled, c.state.fieldEnabled);
        EXPECT_EQ(state.applyEnabled, c.state.applyEnabled);
    }
}

TEST(ChangeIdTest, NeedsAPositiveConnectionStatusAndTheUnlockedTab) {
    // Zero and negative statuses both refuse, so the rule is "greater than zero" and not "not
    // zero". The last line shows that a good status does not help while the tab is locked.
    EXPECT_FALSE(changeIdEnabled(true, 0));
    EXPECT_FALSE(changeIdEnabled(true, -1));
    EXPECT_TRUE(changeIdEnabled(true, 1));
    EXPECT_FALSE(changeIdEnabled(false, 1));
}

TEST(WhitelistShownTest, ACommaAloneCountsAsNone) {
    EXPECT_FALSE(common::whitelistNotEmpty(","));
    EXPECT_FALSE(common::whitelistNotEmpty(""));
    EXPECT_TRUE(common::whitelistNotEmpty("1.2.3.4"));
    // A trailing comma does not hide the address before it; only a text with nothing beside the
    // comma counts as none.
    EXPECT_TRUE(common::whitelistNotEmpty("1.2.3.4,"));
}

}  // namespace
}  // namespace quillmar::desktop::settings::safety
