// The screens a window places its windows on: the core's display list, or under Wayland the
// window manager's screens, which a session window asks of the main window.

#include <gtest/gtest.h>

#include <QList>
#include <QRectF>

#include <optional>
#include <string>

#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/window_helpers.h"

namespace quillmar::common {
namespace {

namespace harness = quillmar::testing;

// Screen rectangles by their edges.
QRectF edges(double left, double top, double right, double bottom) {
    // Built from two corners, so the size is the difference: edges(1920, 0, 3200, 1024) is 1280
    // wide.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The core gives position and size, so the second display ends at 1920 + 1280 = 3200. The main
// window's answer below gives edges instead.
const char* const kDisplays = R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":0,"w":1280,"h":1024}])";
const char* const kScreenList =
    R"([{"frame":{"l":0,"t":0,"r":2560,"b":1440},"visibleFrame":{"l":0,"t":25,"r":2560,"b":1440},"scaleFactor":2},)"
    R"({"frame":{"l":2560,"t":0,"r":4480,"b":1200},"visibleFrame":{"l":2560,"t":0,"r":4480,"b":1200},"scaleFactor":1}])";

// The kind of window and platform, the answer on offer, and the rectangles that show which source
// was used.
struct ScreenListCase {
    const char* label;
    bool mainWindow;
    bool wayland;
    // The main window's answer to "get_screen_list"; absent: the call fails.
    std::optional<const char*> screenList;
    QList<QRectF> expected;
    bool asksTheMainWindow;
};

// clang-format off
const ScreenListCase kScreenListCases[] = {
    {.label = "DisplaysOfTheCore", .mainWindow = false, .wayland = false, .screenList = kScreenList,
     .expected = {edges(0, 0, 1920, 1080), edges(1920, 0, 3200, 1024)}, .asksTheMainWindow = false},
    {.label = "WaylandMainWindowTakesTheWindowManagersScreens", .mainWindow = true, .wayland = true,
     .screenList = kScreenList, .expected = {edges(0, 0, 1600, 900), edges(1600, 0, 2880, 1024)},
     .asksTheMainWindow = false},
    {.label = "WaylandSessionWindowAsksTheMainWindow", .mainWindow = false, .wayland = true, .screenList = kScreenList,
     .expected = {edges(0, 0, 2560, 1440), edges(2560, 0, 4480, 1200)}, .asksTheMainWindow = true},
    {.label = "WaylandSessionWindowWhoseQuestionFails", .mainWindow = false, .wayland = true,
     .screenList = std::nullopt, .expected = {}, .asksTheMainWindow = true},
};
// clang-format on

class ScreenList : public harness::SessionWindowTest, public ::testing::WithParamInterface<ScreenListCase> {
  public:
    // GetParam is static, so it can be called here before the parameter base class is constructed.
    ScreenList() : SessionWindowTest(QStringLiteral(R"({"type":1,"id":"123"})"), GetParam().mainWindow) {}
};

// The three sources have different sizes, so the result reveals its origin: the first screen is
// 1920 wide from the core, 1600 from the window manager and 2560 from the main window.
TEST_P(ScreenList, ComesFromTheSourceOfTheWindowAndThePlatform) {
    script.wayland = GetParam().wayland;
    script.displays = kDisplays;
    // The visible frames differ from the frames, and one is empty, so the expected rectangles
    // prove that the full frame is used.
    host.screens = {host_api::ScreenInfo{.frame = QRectF(0, 0, 1600, 900), .visibleFrame = QRectF(0, 0, 1600, 870)},
                    host_api::ScreenInfo{.frame = QRectF(1600, 0, 1280, 1024), .visibleFrame = QRectF()}};
    host.answer = [](const harness::FakeHostServices::Call& call) {
        // Any other method fails as well, so a wrongly named question cannot bring back a screen
        // list.
        if (call.method != QLatin1String("get_screen_list") || !GetParam().screenList) {
            return host_api::CallResult{QJsonValue(), QStringLiteral("no screens")};
        }
        return host_api::CallResult{QString::fromUtf8(*GetParam().screenList), QString()};
    };
    QList<QRectF> screens;
    // The window and the output are parameters because captures would live in the temporary
    // closure, not in the coroutine. The references point to objects that outlive the run.
    harness::runTask([](UiInstance& window, QList<QRectF>& out) -> QCoro::Task<> {
        out = co_await getScreenRectList(window);
    }(*instance, screens));
    EXPECT_EQ(screens, GetParam().expected);
    // Stops the test on a wrong count, since the first call is read below. The failing case still
    // expects one call: the question is asked and its failure gives an empty list.
    ASSERT_EQ(host.calls.size(), GetParam().asksTheMainWindow ? 1u : 0u);
    if (GetParam().asksTheMainWindow) {
        EXPECT_EQ(host.calls[0].target, 0);
        EXPECT_EQ(host.calls[0].method, QStringLiteral("get_screen_list"));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenList, ::testing::ValuesIn(kScreenListCases), harness::ByLabel());

}  // namespace
}  // namespace quillmar::common
