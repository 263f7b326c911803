/*
 * Checks how arguments for main window calls, arriving as JSON values or plain text, are read into
 * typed values, and how screen data is written back as text. The readers treat bad input in three
 * ways, which callers have to know apart: the window id, connect and monitor readers throw
 * std::invalid_argument, the move-tab reader returns what it could read along with a list of
 * problems, and the window coordinates reader returns nothing. The tests call free functions and
 * share no state.
 */
#include "ui/common/main_window_arguments.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/ui/support/bridge_harness.h"

namespace quillmar::common {
namespace {

using utils::WindowType;

TEST(MainWindowArguments, ShowAndHideTakeAnIntegerId) {
    EXPECT_EQ(readWindowIdArgument("show", QJsonObject{{"id", 3}}), 3);
    // The id must be a whole number inside an object: a bare 3, the text "3" and 1.5 are all
    // refused, not converted.
    for (const QJsonValue& bad : {QJsonValue(3), QJsonValue("3"), QJsonValue(QJsonObject{{"id", "3"}}),
                                  QJsonValue(QJsonObject{{"id", 1.5}}), QJsonValue(QJsonObject{}), QJsonValue()}) {
        EXPECT_THROW(readWindowIdArgument("hide", bad), std::invalid_argument);
    }
}

TEST(MainWindowArguments, ConnectKeepsEveryValueAndItsAbsence) {
    const QJsonObject full{
        {"id", "123"},       {"isFileTransfer", false}, {"isViewCamera", true},     {"isTcpTunneling", false},
        {"isRDP", false},    {"password", "pw"},        {"isSharedPassword", true}, {"forceRelay", true},
        {"connToken", "tok"}};
    // The flags sent as false are left out of the expected value, so they have to match the
    // defaults of ConnectArgument.
    EXPECT_EQ(readConnectArgument(full), (ConnectArgument{.id = "123",
                                                          .isViewCamera = true,
                                                          .password = QStringLiteral("pw"),
                                                          .isSharedPassword = true,
                                                          .forceRelay = true,
                                                          .connToken = QStringLiteral("tok")}));
    // A JSON null reads like an absent key: the result equals an argument built from the id alone.
    const QJsonObject nulls{{"id", "9"}, {"password", QJsonValue::Null}, {"isSharedPassword", QJsonValue::Null}};
    EXPECT_EQ(readConnectArgument(nulls), ConnectArgument{.id = "9"});
}

// An argument that must be refused. Apart from the one that is no object, each row is an object
// with a single fault, so a failing test points at one check.
struct BadConnect {
    const char* label;
    QJsonValue argument;
};

// clang-format off
const BadConnect kBadConnects[] = {
    {.label = "not an object", .argument = QJsonValue("123")},
    {.label = "no id", .argument = QJsonObject{{"isRDP", false}}},
    {.label = "a numeric id", .argument = QJsonObject{{"id", 123}}},
    {.label = "a flag as text", .argument = QJsonObject{{"id", "1"}, {"isFileTransfer", "true"}}},
    {.label = "a password as number", .argument = QJsonObject{{"id", "1"}, {"password", 1234}}},
    {.label = "a shared flag as number", .argument = QJsonObject{{"id", "1"}, {"isSharedPassword", 1}}},
    {.label = "a relay flag as text", .argument = QJsonObject{{"id", "1"}, {"forceRelay", "Y"}}},
};
// clang-format on

class ConnectArgumentsRefused : public ::testing::TestWithParam<BadConnect> {};

TEST_P(ConnectArgumentsRefused, Throw) {
    // Values are not converted between types: "true" is no flag, 1 is no flag and 1234 is no
    // password. A reader that fell back to a default here would start a session with other
    // settings than the caller sent.
    EXPECT_THROW(readConnectArgument(GetParam().argument), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Connect, ConnectArgumentsRefused, ::testing::ValuesIn(kBadConnects), testing::ByLabel());

TEST(MainWindowArguments, AMonitorSessionIsAJsonTextOfIntegers) {
    // The argument is a text holding JSON, not a JSON object. A display of -1 is accepted and
    // passed through.
    EXPECT_EQ(readMonitorArgument(R"({"window_id":2,"peer_id":"p","display":-1,"display_count":3,"window_type":1})"),
              (MonitorArgument{.windowId = 2, .peerId = "p", .display = -1, .displayCount = 3, .windowType = 1}));
    const MonitorArgument onScreen =
        readMonitorArgument(R"({"window_id":2,"peer_id":"p","display":0,"display_count":1,"window_type":3,)"
                            R"("screen_rect":{"l":1920,"t":0,"r":3200,"b":1024}})");
    // The rectangle is sent as its four edges, not as origin and size: l 1920 and r 3200 make a
    // width of 1280. Hence the expected value is built from two corner points.
    EXPECT_EQ(onScreen.screenRect, QRectF(QPointF(1920, 0), QPointF(3200, 1024)));
    // Covers text that is no JSON object, fields of a wrong type, a fraction, a missing
    // display_count and a screen_rect that is a list. The rectangle may be left out, as in the
    // first case above, but a malformed one still throws.
    for (const char* bad :
         {"", "[]", R"({"window_id":"2","peer_id":"p","display":0,"display_count":1,"window_type":1})",
          R"({"window_id":2,"peer_id":7,"display":0,"display_count":1,"window_type":1})",
          R"({"window_id":2,"peer_id":"p","display":0.5,"display_count":1,"window_type":1})",
          R"({"window_id":2,"peer_id":"p","display":0,"window_type":1})",
          R"({"window_id":2,"peer_id":"p","display":0,"display_count":1,"window_type":1,"screen_rect":[]})"}) {
        EXPECT_THROW(readMonitorArgument(QString::fromUtf8(bad)), std::invalid_argument) << bad;
    }
    // An object in place of the text throws as well.
    EXPECT_THROW(readMonitorArgument(QJsonObject{{"window_id", 2}}), std::invalid_argument);
}

// The argument is one text of comma-separated fields. The window id comes from the first and the
// type from the fourth; the two between them are not compared here.
struct MoveTabCase {
    const char* label;
    const char* argument;
    std::optional<int> windowId;
    std::optional<WindowType> type;
    int problems;
};

// clang-format off
const MoveTabCase kMoveTabs[] = {
    {.label = "four fields", .argument = "2,123,0b1c,RemoteDesktop", .windowId = 2, .type = WindowType::RemoteDesktop, .problems = 0},
    {.label = "a camera", .argument = "5,9,s,ViewCamera", .windowId = 5, .type = WindowType::ViewCamera, .problems = 0},
    {.label = "three fields", .argument = "2,123,0b1c", .windowId = 2, .type = std::nullopt, .problems = 1},
    {.label = "a first field that is no number", .argument = "x,123,0b1c,RemoteDesktop", .windowId = std::nullopt,
     .type = WindowType::RemoteDesktop, .problems = 1},
    {.label = "a type that names none", .argument = "2,123,0b1c,Remote", .windowId = 2, .type = std::nullopt, .problems = 1},
    {.label = "nothing", .argument = "", .windowId = std::nullopt, .type = std::nullopt, .problems = 2},
};
// clang-format on

class MoveTabArguments : public ::testing::TestWithParam<MoveTabCase> {};

// Nothing throws here: a field that cannot be read leaves its optional empty and adds one problem,
// and the other field is still read. "2,123,0b1c" keeps window id 2 and reports the missing type,
// while an empty text fails on both and gives 2 problems.
TEST_P(MoveTabArguments, AreReadOrSaidWhyNot) {
    const MoveTabArgument read = readMoveTabArgument(GetParam().argument);
    EXPECT_EQ(read.windowId, GetParam().windowId);
    EXPECT_EQ(read.type, GetParam().type);
    EXPECT_EQ(read.problems.size(), GetParam().problems) << read.problems.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(MoveTab, MoveTabArguments, ::testing::ValuesIn(kMoveTabs), testing::ByLabel());

TEST(MainWindowArguments, WindowCoordsTakeTheAskingWindowsIdOrNothing) {
    // The id may come as a number or as its decimal text.
    EXPECT_EQ(readWindowCoordsArgument("4"), 4);
    EXPECT_EQ(readWindowCoordsArgument(4), 4);
    // The text must be digits and nothing else here, so "4.0" and " 4" are refused although a
    // looser conversion would yield 4.
    for (const QJsonValue& bad : {QJsonValue("four"), QJsonValue(""), QJsonValue("4.0"), QJsonValue(" 4"),
                                  QJsonValue(4.5), QJsonValue(), QJsonValue(QJsonObject{{"id", 4}})}) {
        EXPECT_EQ(readWindowCoordsArgument(bad), std::nullopt);
    }
}

TEST(MainWindowArguments, AScreenMapKeepsItsKeyOrder) {
    // QRectF takes origin and size, while the text holds edges: the visible frame starts at 25 and
    // is 875 high, so its b is 900. The comparison is made on text because key order and the ".0"
    // of whole numbers are part of the result; a QJsonObject would sort the keys.
    const host_api::ScreenInfo screen{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), 2.0};
    EXPECT_EQ(screenMapText(screen), R"({"frame":{"l":0.0,"t":0.0,"r":1440.0,"b":900.0},)"
                                     R"("visibleFrame":{"l":0.0,"t":25.0,"r":1440.0,"b":900.0},"scaleFactor":2.0})");
    EXPECT_EQ(screenListText({}), "[]");
    EXPECT_EQ(screenListText({screen, screen}), "[" + screenMapText(screen) + "," + screenMapText(screen) + "]");
}

}  // namespace
}  // namespace quillmar::common
