// Another display of the peer in the same tab: the core switches the session to the displays
// asked for and the session's view follows; a single display out of "all at once" drops the
// picture of all of them first.

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/active_windows.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/peer_info.h"

namespace quillmar::common {
namespace {

namespace harness = quillmar::testing;

struct SameTabCase {
    const char* label;
    int currentDisplay;  // -1: all displays at once
    int display;         // asked for; -1: all
    const char* displays;
    bool pictureKept;
};

// clang-format off
const SameTabCase kSameTabCases[] = {
    {.label = "AllOfThree", .currentDisplay = 0, .display = -1, .displays = "[0,1,2]", .pictureKept = true},
    {.label = "AllWhileAllAreShown", .currentDisplay = -1, .display = -1, .displays = "[0,1,2]", .pictureKept = true},
    {.label = "OneOutOfAll", .currentDisplay = -1, .display = 1, .displays = "[1]", .pictureKept = false},
    {.label = "OneAfterAnother", .currentDisplay = 0, .display = 2, .displays = "[2]", .pictureKept = true},
};
// clang-format on

class OpenMonitorInTheSameTab : public harness::SessionWindowTest, public ::testing::WithParamInterface<SameTabCase> {};

TEST_P(OpenMonitorInTheSameTab, SwitchesTheSessionToTheDisplays) {
    start();
    model::PeerInfo& pi = *ffi->ffiModel->pi;
    pi.displays.set(QList<model::Display>(3));
    pi.currentDisplay = GetParam().currentDisplay;
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    harness::runTask(ffi->imageModel->update(picture));
    ASSERT_TRUE(ffi->imageModel->image().has_value());

    openMonitorInTheSameTab(GetParam().display, *ffi, pi);
    settle();
    const auto calls = script.callsOf("session_switch_display");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"true", sid(), GetParam().displays}));
    EXPECT_EQ(ffi->imageModel->image().has_value(), GetParam().pictureKept);
    EXPECT_EQ(pi.currentDisplay, GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Displays, OpenMonitorInTheSameTab, ::testing::ValuesIn(kSameTabCases), harness::ByLabel());

}  // namespace
}  // namespace quillmar::common
