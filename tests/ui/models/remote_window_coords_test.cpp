// Remote window coordinates as the windows exchange them.

#include "ui/models/remote_window_coords.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/ui/support/bridge_harness.h"
#include "ui/models/input_model.h"

namespace {

using namespace quillmar::model;

// Mixes whole and fractional numbers, and leaves scrollY at its default so that the writer is seen
// to include it as 0.0.
RemoteWindowCoords sample() {
    RemoteWindowCoords coords;
    // Given as two corners, so the size is their difference: 1380 - 100 = 1280 wide and 770 - 50 =
    // 720 high, which is what the JSON shows. The remoteRect below is given as position and size
    // instead.
    coords.windowRect = QRectF(QPointF(100, 50), QPointF(1380, 770));
    coords.canvas.x = -12.5;
    coords.canvas.y = 3;
    coords.canvas.scale = 0.75;
    coords.canvas.scrollX = 0.25;
    coords.canvas.scrollStyle = ScrollStyle::scrollbar;
    coords.canvas.size = QSizeF(1280, 692);
    coords.cursor.offset = QPointF(1920, 0);
    coords.remoteRect = QRectF(1920, 0, 2560, 1440);
    // Set to something other than zero so that its loss in the JSON can be seen.
    coords.relativeOffset = QPointF(7, 7);
    return coords;
}

// Whole numbers must be written as 3.0 and not 3, because the reader refuses an integer where it
// expects a fraction. The comparison is on text, so the order of the keys counts too.
TEST(RemoteWindowCoords, WritesEveryNumberWithAFraction) {
    EXPECT_EQ(
        sample().toJson().toStdString(),
        R"({"canvas":{"x":-12.5,"y":3.0,"scale":0.75,"scrollX":0.25,"scrollY":0.0,"scrollStyle":"scrollbar",)"
        R"("size":{"w":1280.0,"h":692.0}},"cursor":{"offset_x":1920.0,"offset_y":0.0},)"
        R"("windowRect":{"l":100.0,"t":50.0,"w":1280.0,"h":720.0},"remoteRect":{"l":1920.0,"t":0.0,"w":2560.0,"h":1440.0}})");
}

TEST(RemoteWindowCoords, ReadsBackWhatItWroteWithoutTheRelativeOffset) {
    const RemoteWindowCoords read = RemoteWindowCoords::fromJson(sample().toJson());
    EXPECT_EQ(read.windowRect, sample().windowRect);
    EXPECT_EQ(read.canvas, sample().canvas);
    EXPECT_EQ(read.cursor, sample().cursor);
    EXPECT_EQ(read.remoteRect, sample().remoteRect);
    // The offset is not part of the record, so the reader leaves it at zero instead of the (7, 7)
    // of the sample.
    EXPECT_EQ(read.relativeOffset, QPointF(0, 0));
}

// Replaces the first occurrence only. The text must contain from: if it does not, find gives npos
// and replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct BadRecord {
    std::string label;
    std::string text;
};

class RemoteWindowCoordsRefuse : public ::testing::TestWithParam<BadRecord> {};

TEST_P(RemoteWindowCoordsRefuse, ARecordOfAnotherShape) {
    // An exception of another type fails the test, so a text that is not JSON must also be
    // reported as a std::runtime_error.
    EXPECT_THROW(RemoteWindowCoords::fromJson(QString::fromStdString(GetParam().text)), std::runtime_error);
}

// The rows below, apart from the one that is not JSON, are this record with one place changed, so
// a refusal can be put down to that change.
const std::string kGood = sample().toJson().toStdString();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RemoteWindowCoordsRefuse, ::testing::Values(
    BadRecord{"an integer", replaced(kGood, R"("l":100.0)", R"("l":100)")},
    BadRecord{"a text", replaced(kGood, R"("scale":0.75)", R"("scale":"0.75")")},
    BadRecord{"a missing key", replaced(kGood, R"("offset_y":0.0)", R"("offset_z":0.0)")},
    BadRecord{"canvas not an object", replaced(kGood, R"("canvas":{)", R"("canvas":[],"x":{)")},
    BadRecord{"not json", "{"}),
    quillmar::testing::ByLabel());
// clang-format on

TEST(RemoteWindowCoords, AScrollStyleOtherThanScrollAutoReadsAsScrollbar) {
    // The match is exact, capitals included. An unknown style is not refused like the bad records
    // above but falls back to the scrollbar.
    const std::string upper = replaced(kGood, R"("scrollbar")", R"("ScrollAuto")");
    EXPECT_EQ(RemoteWindowCoords::fromJson(QString::fromStdString(upper)).canvas.scrollStyle, ScrollStyle::scrollbar);
    const std::string exact = replaced(kGood, R"("scrollbar")", R"("scrollauto")");
    EXPECT_EQ(RemoteWindowCoords::fromJson(QString::fromStdString(exact)).canvas.scrollStyle, ScrollStyle::scrollauto);
}

TEST(FindRemoteCoords, TheFirstWindowWhoseFrameHoldsThePoint) {
    // Both entries are equal except for the offset, which therefore also tells which of them was
    // returned.
    RemoteWindowCoords left = sample();
    left.relativeOffset = QPointF(-1280, 0);
    RemoteWindowCoords right = sample();
    right.relativeOffset = QPointF(1280, 0);
    const QList<RemoteWindowCoords> list{left, right};
    // At a device pixel ratio of 2 the point is in physical pixels 2 x (700, 10).
    EXPECT_EQ(InputModel::findRemoteCoords(700, 10, list, 2.0)->relativeOffset, QPointF(1280, 0));
    // The results fit a frame of 1280 by 720 placed at the relative offset. Here x = -10 lies
    // within -1280 to 0. Above, (1400, 20) lies in the right frame from 1280 to 2560, while an
    // unscaled x of 700 would fall between the two.
    EXPECT_EQ(InputModel::findRemoteCoords(-10, 10, list, 1.0)->relativeOffset, QPointF(-1280, 0));
    // With y at 800 the point is below both frames, which end at 720, so the result is empty.
    EXPECT_FALSE(InputModel::findRemoteCoords(0, 800, list, 1.0));
}

}  // namespace
