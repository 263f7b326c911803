// The install page's rules: the choices read from the core's install options, the options text an
// installation sends and the path under a picked directory.

#include "ui/desktop/pages/install_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/support/qt_printers.h"

namespace quillmar::desktop {

// Placed in the namespace of `InstallChoices` and outside the unnamed one, where GoogleTest finds
// it by argument-dependent lookup. A failed comparison then prints the three choices as 1 or 0
// instead of raw bytes.
void PrintTo(const InstallChoices& c, std::ostream* os) {
    *os << "{start menu " << c.startMenuShortcuts << ", desktop icon " << c.desktopIcon << ", printer " << c.printer
        << '}';
}

namespace {

// `logged` tells whether reading `text` must leave a warning.
struct OptionsCase {
    std::string name;
    QString text;
    InstallChoices choices;
    bool logged;
};

// Just the exact text "0" turns a choice off. The number 0, false, an empty text, " 0" and "00"
// all leave it on, and so does a missing member. Input that isn't a JSON object turns everything
// on, even when a "0" can be seen in it: the list around {"PRINTER":"0"} and the object without
// its closing brace both give a ticked printer.
TEST(InstallOptions, EachChoiceIsOnUnlessItsMemberIsTheTextZero) {
    // clang-format off
    const std::vector<OptionsCase> cases = {
        {.name = "the stand-in core's",  .text = R"({"STARTMENUSHORTCUTS":"1","DESKTOPSHORTCUTS":"1","PRINTER":"0"})",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = false}, .logged = false},
        {.name = "a missing member is on", .text = R"({"STARTMENUSHORTCUTS": "0", "DESKTOPSHORTCUTS": "1"})",
         .choices = {.startMenuShortcuts = false, .desktopIcon = true,  .printer = true},  .logged = false},
        {.name = "all three off",        .text = R"({"STARTMENUSHORTCUTS":"0","DESKTOPSHORTCUTS":"0","PRINTER":"0"})",
         .choices = {.startMenuShortcuts = false, .desktopIcon = false, .printer = false}, .logged = false},
        {.name = "the number 0 is no text", .text = R"({"STARTMENUSHORTCUTS":0,"DESKTOPSHORTCUTS":false,"PRINTER":""})",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = false},
        {.name = "a padded zero is no zero", .text = R"({"PRINTER":" 0","DESKTOPSHORTCUTS":"00"})",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = false},
        {.name = "an empty object",      .text = "{}",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = false},
        {.name = "a list counts as {}",  .text = "[]",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = true},
        {.name = "a list of zeros too",  .text = R"([{"PRINTER":"0"}])",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = true},
        {.name = "a text counts as {}",  .text = R"("0")",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = true},
        {.name = "no JSON at all",       .text = R"({"PRINTER":"0")",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = true},
        {.name = "an empty answer",      .text = "",
         .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},  .logged = true},
    };
    // clang-format on
    for (const OptionsCase& c : cases) {
        // A new capture for each case, made before the read, so a warning from an earlier case
        // can't be counted here.
        testing::LogCapture log;
        EXPECT_EQ(readInstallOptions(c.text), c.choices) << c.name;
        // "{}" is a valid answer and logs nothing, while "[]" gives the same choices with exactly
        // one warning. The log is thus what tells a bad answer from an empty one.
        EXPECT_EQ(log.lines("ui::install", vorn_common::log::Level::Warn).size(), c.logged ? 1u : 0u) << c.name;
    }
}

// One set of choices and the exact text it must give, blanks included.
struct TextCase {
    std::string name;
    InstallChoices choices;
    QString text;
};

// Each chosen option adds its word with a blank in front, in the order startmenu, desktopicon,
// printer. Start menu and printer without the icon give " startmenu printer", and the skipped word
// leaves no second blank behind. With nothing chosen the text is empty, without even a blank.
TEST(InstallOptions, TheOptionsTextNamesTheChosenOnesInAFixedOrder) {
    // clang-format off
    const std::vector<TextCase> cases = {
        {.name = "all three",        .choices = {.startMenuShortcuts = true,  .desktopIcon = true,  .printer = true},
         .text = " startmenu desktopicon printer"},
        {.name = "none",             .choices = {.startMenuShortcuts = false, .desktopIcon = false, .printer = false},
         .text = ""},
        {.name = "printer alone",    .choices = {.startMenuShortcuts = false, .desktopIcon = false, .printer = true},
         .text = " printer"},
        {.name = "without the icon", .choices = {.startMenuShortcuts = true,  .desktopIcon = false, .printer = true},
         .text = " startmenu printer"},
        {.name = "the icon alone",   .choices = {.startMenuShortcuts = false, .desktopIcon = true,  .printer = false},
         .text = " desktopicon"},
    };
    // clang-format on
    for (const TextCase& c : cases) EXPECT_EQ(installOptionsText(c.choices), c.text) << c.name;
}

struct PathCase {
    std::string name;
    QString directory;
    QString path;
};

// The result has one separator before the name, however many the directory ends with: "/opt//"
// gives "/opt/Quillmar". The root gives "/Quillmar" and not "//Quillmar". Blanks inside the
// directory are kept as they are.
TEST(InstallPath, IsTheApplicationsNameUnderThePickedDirectory) {
    // clang-format off
    const std::vector<PathCase> cases = {
        {.name = "a plain directory",      .directory = "/home/ann/apps",   .path = "/home/ann/apps/Quillmar"},
        {.name = "a trailing separator",   .directory = "/home/ann/apps/",  .path = "/home/ann/apps/Quillmar"},
        {.name = "two trailing separators", .directory = "/opt//",          .path = "/opt/Quillmar"},
        {.name = "the root",               .directory = "/",                .path = "/Quillmar"},
        {.name = "a blank in the name",    .directory = "/home/ann/my apps", .path = "/home/ann/my apps/Quillmar"},
    };
    // clang-format on
    for (const PathCase& c : cases) {
        EXPECT_EQ(installPathUnder(c.directory, QStringLiteral("Quillmar")), c.path) << c.name;
        // The result must differ from the picked directory itself, so an installation gets a place
        // of its own below it.
        EXPECT_NE(installPathUnder(c.directory, QStringLiteral("Quillmar")), c.directory) << c.name;
    }
}

}  // namespace
}  // namespace quillmar::desktop
