#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

// Offscreen pictures of views, for people to look at and for checks that they show something.
namespace quillmar::testing {

class FakeShellCore;

// Gives the test core the English texts of the built-in table, so pictures show what users read.
void loadEnglishTexts(FakeShellCore& core);
// Grabs `widget` and saves it as screenshots/<file> under the working directory.
QImage saveScreenshot(QWidget* widget, const QString& file);
// The number of colours on a grid of every second pixel: a blank or failed grab has one or two.
int distinctColours(const QImage& image);
// The mean lightness (0-255) of `area`, sampled on a grid of every third pixel.
double meanLightness(const QImage& image, const QRect& area);

}  // namespace quillmar::testing
