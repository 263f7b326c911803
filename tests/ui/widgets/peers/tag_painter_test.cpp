// The tag dots: a committed picture of three dots, and probes at the points the dots' geometry
// fixes, which hold whatever drew the picture.

#include "ui/common/widgets/peers/tag_painter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

using quillmar::peer_card::TagPainter;

constexpr quint32 kRed = 0xFFE53935;
constexpr quint32 kGreen = 0xFF43A047;
constexpr quint32 kBlue = 0xFF1E88E5;

// Three tags (red, green, blue) at radius 4, anchored at the top-right corner of 60 x 12.
QImage paintThreeDots() {
    QImage image(60, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TagPainter({kRed, kGreen, kBlue}, 4).paint(painter, QPointF(60, 0));
    painter.end();
    return image;
}

TEST(TagPainter, KeepsTheColoursReversed) {
    const TagPainter dots({kRed, kGreen, kBlue}, 4);
    EXPECT_EQ(dots.colors(), (QList<quint32>{kBlue, kGreen, kRed}));
}

// With r = 4 the i-th kept colour is centred at x = 60 - 5 (i + 1), y = 4: the first tag (kept
// last) is the full dot at x = 45; the crescents of the others span from their left neighbour's
// cut circle (centre x - 4) to their own right edge (x + 4), so their middles lie at x + 2.
TEST(TagPainter, EachDotShowsItsOwnColourWhereTheGeometryPutsIt) {
    const QImage image = paintThreeDots();
    EXPECT_EQ(image.pixel(45, 4), kRed) << "the first tag's full dot";
    EXPECT_EQ(image.pixel(52, 4), kGreen) << "the middle of the second tag's crescent";
    EXPECT_EQ(image.pixel(57, 4), kBlue) << "the middle of the third tag's crescent";
    // Just right of the full dot, inside the green dot's circle but inside its cut: the gap
    // between two coins, not green.
    EXPECT_LT(qAlpha(image.pixel(49, 4)), 128);
    // Nothing left of the first dot and nothing below the row.
    EXPECT_EQ(qAlpha(image.pixel(38, 4)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 10)), 0);
}

TEST(TagPainter, MatchesTheCommittedPictureOfThreeDots) {
    const QImage image = paintThreeDots();
    const QImage golden = QImage(QStringLiteral(PEER_VIEWS_DATA_DIR "/tag_dots.png"))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (golden != image) {
        QDir().mkpath(QStringLiteral("screenshots"));
        image.save(QStringLiteral("screenshots/tag_dots_actual.png"));
        ASSERT_EQ(golden.size(), QSize(60, 12))
            << "no committed picture; the drawing is in screenshots/tag_dots_actual.png";
        int differing = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 60; ++x) differing += golden.pixel(x, y) != image.pixel(x, y);
        FAIL() << differing << " pixels differ; the drawing is in screenshots/tag_dots_actual.png";
    }
}

}  // namespace
