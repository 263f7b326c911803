/*
 * Pins the platform constants of a macOS desktop build and the edge behaviour of the rectangle
 * test.
 */
#include "ui/common/platform_flags.h"

#include <gtest/gtest.h>

namespace quillmar::common {
namespace {

TEST(PlatformFlags, ADesktopBuildForOneSystem) {
    // Evaluated while compiling, so a build for another system stops here.
    static_assert(isDesktop && isMacOS && !isMobile && !isWindows && !isLinux);
    EXPECT_EQ(getIncomingOnlyHomeSize(), QSizeF(282, 338));
}

TEST(PointInRect, CountsTheEdgesAsInside) {
    const QRectF rect(10, 10, 100, 50);
    EXPECT_TRUE(isPointInRect(QPointF(10, 10), rect));
    // The far corner: 10 + 100 = 110 and 10 + 50 = 60.
    EXPECT_TRUE(isPointInRect(QPointF(110, 60), rect));
    EXPECT_FALSE(isPointInRect(QPointF(110.5, 30), rect));
    EXPECT_FALSE(isPointInRect(QPointF(9.9, 30), rect));
}

}  // namespace
}  // namespace quillmar::common
