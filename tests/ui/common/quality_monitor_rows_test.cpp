/*
 * Checks the label and value texts of the quality monitor's rows, first the delay against
 * different frame rates and then all rows without data. Rows are found by position, so the order
 * checked in the last test also holds up the index used in the first.
 */
#include "ui/common/widgets/overlay_panels.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QStringList>

namespace quillmar::widgets {
namespace {

struct DelayCase {
    const char* name;
    std::optional<QString> fps;
    std::optional<QString> delay;
    QString shown;
};

// Named by its case in the test list.
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayTest : public ::testing::TestWithParam<DelayCase> {};

// Index 2 is the delay row. "0 0" counts as no frames and gives "0ms" despite a delay of 35, while
// "10" counts as frames although it contains a zero. A missing delay gives "-ms".
TEST_P(DelayTest, ShowsTheDelayOnlyWhileFramesArrive) {
    const DelayCase& c = GetParam();
    model::QualityMonitorData data;
    data.fps = c.fps;
    data.delay = c.delay;
    EXPECT_EQ(qualityMonitorRows(data)[2].value, c.shown) << c.name;
    EXPECT_TRUE(qualityMonitorRows(data)[2].highlighted);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DelayTest, ::testing::Values(
    DelayCase{.name = "zeros and a blank", .fps = "0 0", .delay = "35", .shown = "0ms"},
    DelayCase{.name = "frames", .fps = "30", .delay = "35", .shown = "35ms"},
    DelayCase{.name = "no delay", .fps = "30", .delay = std::nullopt, .shown = "-ms"},
    DelayCase{.name = "no frame rate", .fps = std::nullopt, .delay = "35", .shown = "0ms"},
    DelayCase{.name = "a zero inside", .fps = "10", .delay = "7", .shown = "7ms"},
    DelayCase{.name = "empty frame rate", .fps = "", .delay = "7", .shown = "0ms"}));
// clang-format on

TEST(QualityMonitorRows, LabelsAbsentValuesAndUnits) {
    // Every value is absent here; the dash replaces the number but the units stay.
    const auto rows = qualityMonitorRows(model::QualityMonitorData{});
    QStringList shown;
    for (const QualityMonitorRow& row : rows) {
        shown << row.label + "=" + row.value;
    }
    EXPECT_EQ(shown, (QStringList{"Speed=-", "FPS=-", "Delay=-ms", "Target Bitrate=-kb", "Codec=-", "Chroma=-"}));
}

}  // namespace
}  // namespace quillmar::widgets
