#include "ui/common/name_colors.h"

#include <gtest/gtest.h>

namespace quillmar::common {
namespace {

TEST(Str2Color, HashesCodeUnitsIntoRgbWithTheTopBitOfGreenCleared) {
    EXPECT_EQ(str2color(QStringLiteral("abc")), 0xFF017862u);
    EXPECT_EQ(str2color(QString()), 0xFF000000u);
    EXPECT_EQ(str2color(QStringLiteral("abc"), 0x80), 0x80017862u);
    // Long texts wrap the 64-bit hash; the colour still carries only the masked low bits.
    const quint32 color = str2color(QString(500, u'z'));
    EXPECT_EQ(color & 0xFF008000u, 0xFF000000u);
}

struct TagCase {
    const char* name;
    QList<quint32> existing;
    quint32 expected;
};

class Str2Color2Test : public ::testing::TestWithParam<TagCase> {};

TEST_P(Str2Color2Test, PicksTheTagColour) {
    EXPECT_EQ(str2color2(QString::fromUtf8(GetParam().name), GetParam().existing), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, Str2Color2Test,
    ::testing::Values(TagCase{"Red", {}, 0xFFF44336}, TagCase{"pink", {}, 0xFFF48FB1},
                      TagCase{"YELLOW", {}, 0xFFFFEB3B},
                      // A named colour is kept even when another tag has it.
                      TagCase{"red", {0xFFF44336}, 0xFFF44336},
                      // 'x' is 120, 120 mod 12 = 0: red, or the next free colour when red is taken.
                      TagCase{"x", {}, 0xFFF44336}, TagCase{"x", {0xFFF44336}, 0xFF4CAF50},
                      TagCase{"x", {0xFFF44336, 0xFF4CAF50}, 0xFF2196F3},
                      // 'y' is 121: green. The sum uses the name's own case: 'X' is 88, 88 mod 12 = 4.
                      TagCase{"y", {}, 0xFF4CAF50}, TagCase{"X", {}, 0xFF9C27B0},
                      // Every palette colour taken: the picked one stays.
                      TagCase{"x",
                              {0xFFF44336, 0xFF4CAF50, 0xFF2196F3, 0xFFFF9800, 0xFF9C27B0, 0xFF9E9E9E, 0xFF00BCD4,
                               0xFFCDDC39, 0xFF009688, 0xFFF48FB1, 0xFF3F51B5, 0xFF795548},
                              0xFFF44336}));

}  // namespace
}  // namespace quillmar::common
