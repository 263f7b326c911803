/*
 * Checks how a process decides from its command-line arguments which window it is, and which
 * locale it settles on. A table feeds argument lists to readStartArguments, and the result goes on
 * to appTypeOf and desktopTypeOf, so a case covers the whole way from arguments to the view that
 * runs. Session windows are also compared by type, window ID and start object, while malformed
 * arguments have to leave a problem text. Two plain tests then use the type that was read for a
 * window title and try out the fallbacks of resolveLocale.
 */
#include "ui/main/start_arguments.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/fake_shell_core.h"
#include "ui/common/window_names.h"
#include "ui/main/supported_locales.h"

namespace quillmar::main {
namespace {

using utils::WindowType;
using Desktop = common::DesktopType;

// One argument list with the expected result. The defaults are expectations too: a session case
// that leaves out a field demands the default value there.
struct StartCase {
    const char* label;
    QStringList arguments;
    WindowKind kind;
    // Unknown is expected when the start object is empty and also when the type is a whole number
    // out of range, such as 7. Neither counts as malformed.
    WindowType windowType = WindowType::Unknown;
    int windowId = -1;
    // The reader adds "windowId" to the object it was given. QJsonObject sorts its keys, so
    // {"type":1,"id":"9"} for window 7 comes back as {"id":"9","type":1,"windowId":7}.
    const char* startObject = "{}";  // compact JSON, for a session window
    // No value means that no view runs, as for a session window of type 0, an unknown type or
    // malformed arguments.
    std::optional<QString> appType = std::nullopt;
    // Kept apart from appType because the install page runs as app type "main" and yet has no
    // desktop type.
    std::optional<Desktop> desktopType = std::nullopt;
    // Malformed arguments still count as a session window once "multi_window" comes first; they do
    // not fall back to the main window.
    bool malformed = false;
};

// clang-format off
const StartCase kStartCases[] = {
    {.label = "no arguments", .arguments = {}, .kind = WindowKind::mainWindow, .appType = "main", .desktopType = Desktop::main},
    {.label = "cm second is the main window", .arguments = {"x", "--cm"}, .kind = WindowKind::mainWindow,
     .appType = "main", .desktopType = Desktop::main},
    {.label = "a link is the main window", .arguments = {"quillmar://connect/1"}, .kind = WindowKind::mainWindow,
     .appType = "main", .desktopType = Desktop::main},
    {.label = "cm", .arguments = {"--cm"}, .kind = WindowKind::connectionManager, .appType = "cm", .desktopType = Desktop::cm},
    {.label = "cm before install", .arguments = {"--cm", "--install"}, .kind = WindowKind::connectionManager,
     .appType = "cm", .desktopType = Desktop::cm},
    {.label = "install second", .arguments = {"x", "--install"}, .kind = WindowKind::installPage, .appType = "main"},
    {.label = "an empty start object runs no view", .arguments = {"multi_window", "3", ""}, .kind = WindowKind::sessionWindow,
     .windowId = 3, .startObject = R"({"windowId":3})"},
    {.label = "file transfer", .arguments = {"multi_window", "2", R"({"type":2})"}, .kind = WindowKind::sessionWindow,
     .windowType = WindowType::FileTransfer, .windowId = 2, .startObject = R"({"type":2,"windowId":2})",
     .appType = "file transfer", .desktopType = Desktop::fileTransfer},
    {.label = "remote desktop keeps the other keys", .arguments = {"multi_window", "7", R"({"type":1,"id":"9","screen_rect":{"l":0}})"},
     .kind = WindowKind::sessionWindow, .windowType = WindowType::RemoteDesktop, .windowId = 7,
     .startObject = R"({"id":"9","screen_rect":{"l":0},"type":1,"windowId":7})", .appType = "remote", .desktopType = Desktop::remote},
    {.label = "view camera", .arguments = {"multi_window", "4", R"({"type":3})"}, .kind = WindowKind::sessionWindow,
     .windowType = WindowType::ViewCamera, .windowId = 4, .startObject = R"({"type":3,"windowId":4})",
     .appType = "view camera", .desktopType = Desktop::viewCamera},
    {.label = "port forward", .arguments = {"multi_window", "5", R"({"type":4})"}, .kind = WindowKind::sessionWindow,
     .windowType = WindowType::PortForward, .windowId = 5, .startObject = R"({"type":4,"windowId":5})",
     .appType = "port forward", .desktopType = Desktop::portForward},
    {.label = "type main runs no view", .arguments = {"multi_window", "1", R"({"type":0})"}, .kind = WindowKind::sessionWindow,
     .windowType = WindowType::Main, .windowId = 1, .startObject = R"({"type":0,"windowId":1})"},
    {.label = "a type out of range is unknown", .arguments = {"multi_window", "1", R"({"type":7})"},
     .kind = WindowKind::sessionWindow, .windowId = 1, .startObject = R"({"type":7,"windowId":1})"},
    {.label = "fewer than three", .arguments = {"multi_window", "2"}, .kind = WindowKind::sessionWindow, .malformed = true},
    {.label = "a window id that is not decimal", .arguments = {"multi_window", "x2", R"({"type":1})"},
     .kind = WindowKind::sessionWindow, .malformed = true},
    {.label = "a negative window id", .arguments = {"multi_window", "-1", R"({"type":1})"}, .kind = WindowKind::sessionWindow,
     .malformed = true},
    {.label = "json that is a list", .arguments = {"multi_window", "2", "[1]"}, .kind = WindowKind::sessionWindow, .malformed = true},
    {.label = "json that does not parse", .arguments = {"multi_window", "2", "{"}, .kind = WindowKind::sessionWindow, .malformed = true},
    {.label = "a type that is a text", .arguments = {"multi_window", "2", R"({"type":"1"})"}, .kind = WindowKind::sessionWindow,
     .malformed = true},
    {.label = "a type with a fraction", .arguments = {"multi_window", "2", R"({"type":1.5})"}, .kind = WindowKind::sessionWindow,
     .malformed = true},
    {.label = "install after multi window is still a session", .arguments = {"multi_window", "2", "--install"},
     .kind = WindowKind::sessionWindow, .malformed = true},
};
// clang-format on

class ReadStartArguments : public ::testing::TestWithParam<StartCase> {};

TEST_P(ReadStartArguments, DecidesTheWindowKind) {
    const StartCase& c = GetParam();
    const StartArguments start = readStartArguments(c.arguments);
    EXPECT_EQ(start.kind, c.kind);
    // Only whether there is a problem text is compared. The text itself is printed when the check
    // fails, so its wording can change freely.
    EXPECT_EQ(!start.problem.isEmpty(), c.malformed) << start.problem.toStdString();
    EXPECT_EQ(appTypeOf(start), c.appType);
    EXPECT_EQ(desktopTypeOf(start), c.desktopType);
    // For malformed arguments the type, ID and start object are not compared, so the table
    // promises nothing about them.
    if (c.kind == WindowKind::sessionWindow && !c.malformed) {
        EXPECT_EQ(start.windowType, c.windowType);
        EXPECT_EQ(start.windowId, c.windowId);
        EXPECT_EQ(QJsonDocument(start.startObject).toJson(QJsonDocument::Compact).toStdString(), c.startObject);
    }
}

// Inside this namespace, testing means quillmar::testing, which is where ByLabel comes from.
// GoogleTest's own names therefore need the leading colons.
INSTANTIATE_TEST_SUITE_P(Arguments, ReadStartArguments, ::testing::ValuesIn(kStartCases), testing::ByLabel());

TEST(StartArguments, AFileTransferWindowIsTitledAfterItsKind) {
    testing::FakeShellCore core;
    core.appName = QStringLiteral("Quillmar");
    // Goes through the reader and does not pass the type directly, so the test also ties the
    // number 2 in the start object to the file-transfer title.
    const StartArguments start = readStartArguments({"multi_window", "2", R"({"type":2})"});
    EXPECT_EQ(common::getWindowName(core, start.windowType), QStringLiteral("File Transfer - Quillmar"));
}

TEST(SupportedLocales, ASystemLocaleSettlesOnASupportedOne) {
    EXPECT_EQ(resolveLocale(QStringLiteral("zh_TW")), QStringLiteral("zh_TW"));
    // A region that is not supported falls back within its language: Hong Kong gets zh_CN,
    // although zh_TW is supported as well.
    EXPECT_EQ(resolveLocale(QStringLiteral("zh_HK")), QStringLiteral("zh_CN"));
    EXPECT_EQ(resolveLocale(QStringLiteral("de_AT")), QStringLiteral("de"));
    EXPECT_EQ(resolveLocale(QStringLiteral("en_GB")), QStringLiteral("en_US"));
    // A hyphen is accepted in place of the underscore and the encoding suffix is ignored, after
    // which the region gives way to the plain language.
    EXPECT_EQ(resolveLocale(QStringLiteral("pt-BR.UTF-8")), QStringLiteral("pt"));
    // An unknown language ends at en_US, and so does an empty locale name.
    EXPECT_EQ(resolveLocale(QStringLiteral("xx_YY")), QStringLiteral("en_US"));
    EXPECT_EQ(resolveLocale(QString()), QStringLiteral("en_US"));
}

}  // namespace
}  // namespace quillmar::main
