/*
 * Fills a test core with texts, saves grabs of widgets and measures images by sampling pixels on a
 * coarse grid.
 */
#include "tests/ui/support/screenshots.h"

#include <QColor>
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include "host/core/state/translation_tables.h"
#include "tests/ui/support/fake_shell_core.h"

namespace quillmar::testing {

void loadEnglishTexts(FakeShellCore& core) {
    // The first built-in table is the one used, so the order of the tables matters here.
    const std::string_view table = core::state::builtInTables().front().table;
    const QStringList lines = QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size())).split(u'\n');
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(u'\t');
        // Skips lines without a tab (-1) and with an empty key (0). Only the first tab splits, so
        // later ones stay in the text.
        if (tab > 0) {
            core.translations.insert(line.left(tab), line.mid(tab + 1));
        }
    }
}

QImage saveScreenshot(QWidget* widget, const QString& file) {
    const QImage image = widget->grab().toImage();
    QDir().mkpath(QStringLiteral("screenshots"));
    // A failed save fails the test without stopping it; the image is still returned.
    EXPECT_TRUE(image.save(QStringLiteral("screenshots/") + file)) << file.toStdString();
    return image;
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    // A 5 x 3 image is read at x 0, 2, 4 and y 0, 2: six pixels.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

double meanLightness(const QImage& image, const QRect& area) {
    double sum = 0;
    int count = 0;
    // QRect's bottom and right are inclusive, hence <=. The area must lie within the image; an
    // empty one gives 0.
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            sum += QColor(image.pixel(x, y)).lightness();
            ++count;
        }
    }
    return count == 0 ? 0 : sum / count;
}

}  // namespace quillmar::testing
