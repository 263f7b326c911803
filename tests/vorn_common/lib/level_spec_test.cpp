/*
 * Checks the reading of level specifications: comma-separated parts that are a bare level or
 * module=level, with an optional text filter after a slash. Tables give parse_level_spec a text
 * and then question the result about its highest level and about single pairs of level and target;
 * a bad text must give no result. level_spec_or_debug takes the raw value of a variable, which may
 * be null, and answers debug for the table's values that are unset, empty or partly bad.
 */
#include "libs/vorn_common/src/lib/level_spec.h"

#include <gtest/gtest.h>

namespace {

using vorn_common::lib::level_spec_or_debug;
using vorn_common::lib::parse_level_spec;
using vorn_common::log::Level;

// One question to a parsed specification: is a record of this level from this target let through?
// Probes often come in pairs around a limit, such as Debug true and Trace false for "debug".
struct Probe {
    Level level;
    const char* target;
    bool enabled;
};

struct ValidCase {
    const char* spec;
    // The highest level that a directive still in force allows. It can lie above the bare level:
    // with a bare info and libquillmar::ipc=debug it is Debug.
    Level max;
    std::vector<Probe> probes;
    // GoogleTest finds this function through the argument's type and uses it to show the parameter
    // as readable text.
    friend void PrintTo(const ValidCase& c, std::ostream* os) { *os << '"' << c.spec << '"'; }
};

class ValidLevelSpec : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidLevelSpec, EnablesExactlyTheDirectedLevels) {
    const auto& c = GetParam();
    auto spec = parse_level_spec(c.spec);
    // The checks below dereference spec, so the test has to stop here when parsing fails.
    ASSERT_TRUE(spec) << c.spec;
    EXPECT_EQ(spec->max_level(), c.max) << c.spec;
    for (const auto& p : c.probes)
        EXPECT_EQ(spec->enabled(p.level, p.target), p.enabled)
            << c.spec << ": " << vorn_common::log::level_name(p.level) << " " << p.target;
}

// A module directive covers the module and what lies below it after "::", so libquillmar::ipc
// reaches libquillmar::ipc::server but not libquillmar::ipcx. Blanks around a part and a trailing
// comma are accepted, and so is a level in capitals. In the case with repeated directives, warn
// replaces trace and info replaces off, so the highest level is Info: the replaced trace no longer
// counts.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidLevelSpec,
    testing::Values(
        ValidCase{"debug",
                  Level::Debug,
                  {{Level::Debug, "libquillmar::ipc", true}, {Level::Trace, "libquillmar::ipc", false}}},
        ValidCase{"warn",
                  Level::Warn,
                  {{Level::Error, "x", true}, {Level::Warn, "x", true}, {Level::Info, "x", false}}},
        ValidCase{"TRACE", Level::Trace, {{Level::Trace, "x", true}}},
        ValidCase{"off", Level::Off, {{Level::Error, "x", false}}},
        // A module directive without a bare level leaves every other module off.
        ValidCase{"libquillmar::ipc=trace",
                  Level::Trace,
                  {{Level::Trace, "libquillmar::ipc", true},
                   {Level::Trace, "libquillmar::ipc::server", true},
                   {Level::Error, "libquillmar::ipcx", false},
                   {Level::Error, "libquillmar::common", false}}},
        // The longest matching module path decides, whatever the order of the parts.
        ValidCase{"libquillmar::ipc::server=error, info ,libquillmar::ipc=debug",
                  Level::Debug,
                  {{Level::Debug, "libquillmar::ipc", true},
                   {Level::Warn, "libquillmar::ipc::server", false},
                   {Level::Error, "libquillmar::ipc::server", true},
                   {Level::Info, "vorn_common::config", true},
                   {Level::Debug, "vorn_common::config", false}}},
        // The last directive of a module and the last bare level win.
        ValidCase{"trace,libquillmar=off,warn,libquillmar=info",
                  Level::Info,
                  {{Level::Info, "libquillmar::common", true},
                   {Level::Debug, "libquillmar::common", false},
                   {Level::Info, "tappan", false}}},
        ValidCase{"info,", Level::Info, {{Level::Info, "x", true}}},
        ValidCase{"info/Username", Level::Info, {{Level::Info, "x", true}}},
        // A filter alone keeps error records that hold the text.
        ValidCase{"/Username", Level::Error, {{Level::Error, "x", true}, {Level::Warn, "x", false}}}));

class InvalidLevelSpec : public testing::TestWithParam<const char*> {};

// One bad part spoils the whole text: "info,verbose" must not be read as info.
TEST_P(InvalidLevelSpec, IsRejectedWhole) { EXPECT_FALSE(parse_level_spec(GetParam())) << GetParam(); }

// The table covers an empty or blank text, unknown levels, an empty side of the equals sign, a
// second equals sign or slash, a blank inside a module path, a single colon, and a path that
// starts or ends with "::".
INSTANTIATE_TEST_SUITE_P(Table, InvalidLevelSpec,
                         testing::Values("", " ", "verbose", "info,verbose", "=debug", "libquillmar::ipc=",
                                         "libquillmar::ipc=loud", "a=b=debug", "info/x/y", "lib quillmar=info",
                                         "libquillmar:ipc=info", "libquillmar::=info", "::ipc=info", "info,,=warn"));

TEST(LevelSpecFilter, PassesOnlyMessagesHoldingTheText) {
    auto spec = parse_level_spec("debug/Username");
    ASSERT_TRUE(spec);
    EXPECT_TRUE(spec->message_passes("Username: alice"));
    EXPECT_FALSE(spec->message_passes("Receive close message"));
    // Without a slash there is no text filter, so the message passes whatever it says.
    EXPECT_TRUE(parse_level_spec("debug")->message_passes("anything"));
}

// Pairs the raw value of the variable with the highest level expected from it.
struct FallbackCase {
    const char* value;  // nullptr: the variable is unset
    Level max;
    friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << (c.value ? c.value : "(unset)"); }
};

class LevelSpecFromVariable : public testing::TestWithParam<FallbackCase> {};

TEST_P(LevelSpecFromVariable, FallsBackToDebugUnlessEveryPartParses) {
    const auto& c = GetParam();
    const auto spec = level_spec_or_debug(c.value);
    EXPECT_EQ(spec.max_level(), c.max) << (c.value ? c.value : "(unset)");
    // Asking about a Trace record checks that the result also answers questions correctly, not
    // just that its highest level is right.
    EXPECT_EQ(spec.enabled(Level::Trace, "libquillmar::ipc"), c.max == Level::Trace);
}

// In "warn,libquillmar::ipc=" the first part is good, yet Debug is expected rather than Warn. The
// empty text ends the same way as the unset variable.
INSTANTIATE_TEST_SUITE_P(Table, LevelSpecFromVariable,
                         testing::Values(FallbackCase{nullptr, Level::Debug}, FallbackCase{"warn", Level::Warn},
                                         FallbackCase{"trace", Level::Trace},
                                         FallbackCase{"info,bogus", Level::Debug},
                                         FallbackCase{"warn,libquillmar::ipc=", Level::Debug},
                                         FallbackCase{"", Level::Debug}));

}  // namespace
