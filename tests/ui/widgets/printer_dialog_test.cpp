// The "Incoming Print Job" dialog as a user meets it: its keys, and its pictures in the light and
// the dark theme (offscreen), with the list's marked row checked pixel by pixel.

#include "ui/common/widgets/printer_dialog.h"

#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::distinctColours;
using quillmar::testing::WidgetTestWindow;

// Builds the JSON text of a string array: each name gets its own quotes, so the result reads
// ["Printer 1","Printer 2",...,"Printer 12"]. Numbering starts at 1 while rows count from 0, so
// "Printer 3" is row 2 in the picture test.
QString twelvePrinters() {
    QStringList names;
    for (int i = 1; i <= 12; ++i) names << QStringLiteral("\"Printer %1\"").arg(i);
    return u'[' + names.join(u',') + u']';
}

// A window with the dialog open over twelve printers, "Printer 3" stored as the selected one.
struct PrinterWindow {
    // Texts, theme, printer names and options are all in place before the dialog opens, so it is
    // built from them. The event loop settles on both sides of the timer step: first for what
    // opening queued, then for what the timers set off.
    explicit PrinterWindow(const QString& action, theme::Brightness brightness = theme::Brightness::light)
        : window(common::DesktopType::remote, QSize(720, 600)) {
        quillmar::testing::loadEnglishTexts(window.core);
        window.context->brightness.set(brightness);
        theme::applyTheme(window.root.get(), window.context->themeData());
        window.core.printerNames = twelvePrinters();
        window.core.localOptions = {{"printer-incomming-job-action", action}, {"printer-selected-name", "Printer 3"}};
        // The callback holds `this`, so the window object must stay where it is while the dialog
        // can still answer.
        showPrinterRequestDialog(*window.dialogs, [this](const QString& printer) { answers << printer; });
        WidgetTestWindow::settle();
        window.timers.advance(100);
        WidgetTestWindow::settle();
    }

    WidgetTestWindow window;
    // One entry per run of the callback, so "no answer" (an empty list) differs from "answered
    // with an empty name" (a list of one empty string).
    QStringList answers;
};

struct KeyCase {
    const char* label;
    Qt::Key key;
    bool dontShowAgain;
    // Unset means that the callback must not run at all.
    std::optional<QString> answer{};
    // The complete list of core calls after the key, in order and in the recorder's text form.
    // Left empty, it demands that the key causes no call.
    QStringList writes{};
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase; otherwise a failure would print the case without its label.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const KeyCase kKeyCases[] = {
    {.label = "Enter submits", .key = Qt::Key_Return, .dontShowAgain = false, .answer = "Printer 3"},
    {.label = "the keypad Enter submits", .key = Qt::Key_Enter, .dontShowAgain = false, .answer = "Printer 3"},
    {.label = "Enter with dont show again", .key = Qt::Key_Return, .dontShowAgain = true, .answer = "Printer 3",
     .writes = {"main_set_local_option(printer-selected-name, Printer 3)",
                "main_set_local_option(printer-incomming-job-action, selected)",
                "main_set_local_option(allow-printer-auto-print, Y)"}},
    {.label = "Escape cancels", .key = Qt::Key_Escape, .dontShowAgain = false},
    {.label = "Escape with dont show again", .key = Qt::Key_Escape, .dontShowAgain = true,
     .writes = {"main_set_local_option(printer-incomming-job-action, dismiss)"}},
};
// clang-format on

class PrinterDialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PrinterDialogKeys, AnswerOrCancelAsTheButtonsDo) {
    const KeyCase& c = GetParam();
    PrinterWindow w(QStringLiteral("selected"));
    // Proves that the dialog is open before the key goes out, so the empty tag list below means
    // that the key closed it.
    ASSERT_EQ(w.window.dialogs->tags(), QStringList{"0"});
    if (c.dontShowAgain) {
        w.window.root->findChild<QCheckBox*>(QStringLiteral("check:dont-show-again-tip"))->click();
    }
    // Forgets what opening the dialog and ticking the box recorded; only the key's own calls are
    // compared.
    w.window.core.calls.clear();
    QTest::keyClick(w.window.keyTarget(), c.key);
    WidgetTestWindow::settle();
    EXPECT_TRUE(w.window.dialogs->tags().isEmpty());
    EXPECT_EQ(w.answers, c.answer ? QStringList{*c.answer} : QStringList{});
    EXPECT_EQ(w.window.core.calls, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrinterDialogKeys, ::testing::ValuesIn(kKeyCases), quillmar::testing::ByLabel());

// The list's picture: its pixels in the root's image.
QImage listArea(PrinterWindow& w, const QImage& image) {
    auto* list = w.window.root->findChild<QScrollArea*>(QStringLiteral("printerList"));
    EXPECT_NE(list, nullptr);
    // EXPECT_NE records the failure but does not leave the function, and ASSERT macros cannot be
    // used where a value is returned. The null image is what the caller's ASSERT_FALSE stops on.
    if (list == nullptr) return {};
    return image.copy(QRect(list->mapTo(w.window.root.get(), QPoint(0, 0)), list->size()));
}

// A pixel of a row's fill: near its right end, away from the name and the rounded corners.
QColor rowFill(const QImage& list, int row) {
    // The list must be scrolled to its top. With rows of 30, row 2 is sampled at y = 75 and row 7
    // at y = 225, still inside a list 240 high; a row from 8 on would lie below the picture.
    return list.pixelColor(list.width() - 30, row * kPrinterRowHeight + kPrinterRowHeight / 2);
}

TEST(PrinterDialogPicture, TwelvePrintersInTheLightAndTheDarkTheme) {
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        PrinterWindow w(QStringLiteral("selected"), brightness);
        const QString file =
            dark ? QStringLiteral("printer-request-dark.png") : QStringLiteral("printer-request-light.png");
        const QImage image = quillmar::testing::saveScreenshot(w.window.root.get(), file);
        // A blank or barely painted window would have only a few colours, so this catches a
        // picture that was saved without its content.
        EXPECT_GT(distinctColours(image), 20) << file.toStdString();
        const QImage list = listArea(w, image);
        ASSERT_FALSE(list.isNull());
        EXPECT_GT(distinctColours(list), 1) << file.toStdString();
        const QColor card = theme::toColor(w.window.context->themeData().cardColor);
        EXPECT_EQ(rowFill(list, 2).rgba(), kPrinterAccent) << "the selected printer is marked in full";
        EXPECT_EQ(rowFill(list, 0).rgba(), card.rgba()) << "another printer has the card colour";
        EXPECT_EQ(rowFill(list, 7).rgba(), card.rgba());

        // The default printer in use: the selected one is still marked, at half strength.
        w.window.root->findChild<QRadioButton*>(QStringLiteral("printerAction:default"))->click();
        WidgetTestWindow::settle();
        const QString defaultFile = dark ? QStringLiteral("printer-request-default-dark.png")
                                         : QStringLiteral("printer-request-default-light.png");
        const QImage half = listArea(w, quillmar::testing::saveScreenshot(w.window.root.get(), defaultFile));
        // The exact blend is not pinned: the fill must differ from both the full accent and the
        // bare card, and keep more blue than red, which has to hold over a light card as well as a
        // dark one.
        const QColor faded = rowFill(half, 2);
        EXPECT_NE(faded.rgba(), kPrinterAccent);
        EXPECT_NE(faded.rgba(), card.rgba());
        EXPECT_GT(faded.blue(), faded.red()) << "still the accent's hue";
    }
}

TEST(PrinterDialogAnswer, IsGivenOnceWhenEnterAndOKArriveTogether) {
    PrinterWindow w(QStringLiteral("selected"));
    // A QPointer turns null when the button is deleted, which lets the test check that the button
    // outlives the key press.
    QPointer<QPushButton> ok = w.window.button(QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    // No settle() may come between this key and the click: it would run the deferred deletion, and
    // the button would be gone before the second answer could be tried.
    QTest::keyClick(w.window.keyTarget(), Qt::Key_Return);
    ASSERT_TRUE(ok) << "the closed dialog is deleted later, so a queued click still reaches it";
    ok->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(w.answers, QStringList{"Printer 3"});
}

}  // namespace
}  // namespace quillmar::dialog
