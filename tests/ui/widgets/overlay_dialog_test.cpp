/*
 * Shows dialogs through OverlayDialogManager and checks how they get their results, keys, focus,
 * tags and layout. A builder makes the widget and keeps the scope's close function; calling it
 * ends the awaited result with a value, while dismissing a dialog ends it with nullopt. Tests
 * start that wait as a coroutine and look at done, value and error on the outcome. The result is
 * ready at once, but what the overlay shows changes only after settle, so the order of checks
 * matters.
 */
#include "ui/common/widgets/overlay.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/busy_indicator.h"
#include "ui/common/widgets/dialog.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// Turns the awaitable result into a task that the start helper can run. The optional is empty when
// the dialog was dismissed without an answer.
QCoro::Task<std::optional<bool>> awaitResult(OverlayDialogManager::Result<bool> result) { co_return co_await result; }

// A dialog with Cancel and OK whose actions close it with false and true.
OverlayDialogManager::Builder<bool> confirmDialog(common::ShellContext& context, QLineEdit** field = nullptr) {
    return [&context, field](DialogScope<bool>& scope) -> QWidget* {
        // Copied out of the scope, because the button and key callbacks run long after the builder
        // has returned.
        auto close = scope.close;
        auto* content = new QLineEdit;
        content->setObjectName("field");
        // Filled in when the builder runs, so the caller's pointer has to stay alive until the
        // dialog is shown.
        if (field != nullptr) {
            *field = content;
        }
        return new CustomAlertDialog(
            context, new QLabel("Title"), content,
            {dialogButton(
                 context, "Cancel", [close] { close(false); }, std::nullopt, true),
             dialogButton(context, "OK", [close] { close(true); })},
            [close] { close(true); }, [close] { close(false); });
    };
}

class OverlayDialogTest : public ::testing::Test {
  protected:
    WidgetTestWindow window;
    OverlayDialogManager& dialogs() { return *window.dialogs; }
    // Starts the wait and settles, so the dialog is on screen on return while its result is still
    // open. back lets the back action close it and mask lets a click beside it do so; both are off
    // by default.
    auto showConfirm(std::optional<QString> tag = std::nullopt, bool back = false, bool mask = false,
                     QLineEdit** field = nullptr) {
        auto outcome = quillmar::testing::start(
            awaitResult(dialogs().show<bool>(confirmDialog(*window.context, field), tag, back, mask)));
        WidgetTestWindow::settle();
        return outcome;
    }
};

TEST_F(OverlayDialogTest, EnterConfirmsAndEscapeCancels) {
    QLineEdit* field = nullptr;
    auto first = showConfirm(std::nullopt, false, false, &field);
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "OK"}));
    QTest::keyClick(field, Qt::Key_Return);
    // Asserted before the value is read, which is there only once the wait has ended.
    ASSERT_TRUE(first->done);
    EXPECT_EQ(*first->value, std::optional<bool>(true));
    // Enter has already delivered the result; the buttons leave the screen during this settle.
    WidgetTestWindow::settle();
    EXPECT_TRUE(window.visibleButtons().isEmpty());

    auto second = showConfirm();
    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    ASSERT_TRUE(second->done);
    EXPECT_EQ(*second->value, std::optional<bool>(false));
}

TEST_F(OverlayDialogTest, TheDialogTakesTheFocusWhenShown) {
    auto outcome = showConfirm();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus->objectName(), QString());
    EXPECT_TRUE(window.overlay->isAncestorOf(focus));
}

TEST_F(OverlayDialogTest, AfterTabEnterPressesTheFocusedButtonInsteadOfSubmitting) {
    QLineEdit* field = nullptr;
    auto outcome = showConfirm(std::nullopt, false, false, &field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, window.button("Cancel"));
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(outcome->done);
    // Submitting would have given true, so false proves that the focused Cancel button took the
    // key.
    EXPECT_EQ(*outcome->value, std::optional<bool>(false));
}

// Records the keys that get past the dialog to the control inside it.
class KeyLog : public QLineEdit {
  public:
    // Keys in hexadecimal, each noted before QLineEdit handles it, so an ignored key would be
    // listed too.
    QStringList seen;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        seen << QStringLiteral("down %1").arg(event->key(), 0, 16);
        QLineEdit::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        seen << QStringLiteral("up %1").arg(event->key(), 0, 16);
        QLineEdit::keyReleaseEvent(event);
    }
};

TEST_F(OverlayDialogTest, TheDialogsKeysAreConsumedDownAndUpAndEnterWithoutSubmitPassesOn) {
    KeyLog* log = nullptr;
    int submits = 0;
    auto plain = quillmar::testing::start(awaitResult(dialogs().show<bool>([&](DialogScope<bool>&) -> QWidget* {
        log = new KeyLog;
        // No cancel action: Escape is consumed all the same.
        return new CustomAlertDialog(*window.context, nullptr, log, {}, [&submits] { ++submits; });
    })));
    WidgetTestWindow::settle();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_Escape);
    QTest::keyClick(log, Qt::Key_Return);
    // The submit action only counts and doesn't close, so the same dialog can go on to the Tab
    // check. The field saw neither the press nor the release of either key.
    EXPECT_EQ(submits, 1);
    EXPECT_TRUE(log->seen.isEmpty()) << log->seen.join(", ").toStdString();
    QTest::keyClick(log, Qt::Key_Tab);
    EXPECT_TRUE(log->seen.isEmpty()) << log->seen.join(", ").toStdString();
    // The field goes away with its dialog; log is not used again until the next builder points it
    // at a new one.
    dialogs().dismissAll();
    WidgetTestWindow::settle();

    auto withoutSubmit = quillmar::testing::start(awaitResult(dialogs().show<bool>([&](DialogScope<bool>&) -> QWidget* {
        log = new KeyLog;
        // No submit action this time, so there is nothing for Enter to do in the dialog and both
        // halves of the key reach the field.
        return new CustomAlertDialog(*window.context, nullptr, log);
    })));
    WidgetTestWindow::settle();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_Return);
    // 1000004 is Qt::Key_Return in hexadecimal.
    EXPECT_EQ(log->seen, QStringList({"down 1000004", "up 1000004"}));
}

TEST_F(OverlayDialogTest, TagsCountFromZeroAndAGivenTagDoesNotMoveTheCounter) {
    auto a = showConfirm();
    auto b = showConfirm("mine");
    auto c = showConfirm();
    // The first dialog takes 0, the named one takes no number, and the third takes 1 and not 2.
    EXPECT_EQ(dialogs().tags(), QStringList({"0", "mine", "1"}));
    EXPECT_TRUE(dialogs().existing("mine"));
    dialogs().dismissByTag("mine");
    EXPECT_FALSE(dialogs().existing("mine"));
    ASSERT_TRUE(b->done);
    // Dismissing gives no value, which differs from the false that Cancel gives.
    EXPECT_EQ(*b->value, std::nullopt);
    // An unknown tag is ignored and leaves the other two open.
    dialogs().dismissByTag("missing");
    dialogs().dismissAll();
    EXPECT_TRUE(a->done && c->done);
    EXPECT_TRUE(dialogs().tags().isEmpty());
    WidgetTestWindow::settle();
    EXPECT_TRUE(window.overlay->entries().isEmpty());
}

TEST_F(OverlayDialogTest, WithoutAnOverlayShowFailsWithTheExactTextAndTakesNoTag) {
    // With no overlay to put the dialog in, show has to fail.
    dialogs().overlayKeyState.navigatorOverlay = nullptr;
    auto outcome = quillmar::testing::start(awaitResult(dialogs().show<bool>(confirmDialog(*window.context))));
    ASSERT_TRUE(outcome->done);
    // The exception arrives through the awaited result, so it is kept in the outcome and rethrown
    // below to read its text.
    ASSERT_TRUE(outcome->error);
    try {
        std::rethrow_exception(outcome->error);
    } catch (const std::exception& e) {
        EXPECT_STREQ(
            e.what(),
            "[OverlayDialogManager] Failed to show dialog, _overlayState is null, call [setOverlayState] first");
    }
    // Still 0: the failed call used up no number.
    EXPECT_EQ(dialogs().tagCounter(), 0);
}

TEST_F(OverlayDialogTest, TheMaskClosesOnlyWhenAskedAndTheDialogItselfNever) {
    auto kept = showConfirm();
    QWidget* mask = window.overlay->entries().front();
    // (2, 2) lies on the mask beside the dialog, and without the mask option the click does
    // nothing.
    QTest::mouseClick(mask, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(kept->done);
    dialogs().dismissAll();
    WidgetTestWindow::settle();

    auto closing = showConfirm(std::nullopt, false, true);
    // Fetched again, since the first dialog's mask was dismissed above.
    mask = window.overlay->entries().front();
    QWidget* frame = mask->findChild<CustomAlertDialog*>();
    // Sent to the mask itself at a point the dialog covers, so the mask has to tell from the
    // position that this isn't a click beside it.
    QTest::mouseClick(mask, Qt::LeftButton, {}, frame->geometry().center());
    EXPECT_FALSE(closing->done);
    QTest::mouseClick(mask, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(closing->done);
    EXPECT_EQ(*closing->value, std::nullopt);
}

TEST_F(OverlayDialogTest, BackIsConsumedWhileADialogIsOpenAndClosesOnlyWithBackDismiss) {
    auto kept = showConfirm();
    // Reported as handled although the dialog stays, so nothing behind it reacts to the back
    // action.
    EXPECT_TRUE(window.back.handleBack());
    EXPECT_FALSE(kept->done);
    dialogs().dismissAll();
    // Once the dialog is dismissed its handler is gone, and back is no longer taken.
    EXPECT_FALSE(window.back.handleBack());

    auto closing = showConfirm(std::nullopt, true);
    EXPECT_TRUE(window.back.handleBack());
    EXPECT_TRUE(closing->done);
    // Handlers are kept under the dialog's tag. The first dialog had 0, and dismissing it doesn't
    // reset the counter, so this one had 1.
    EXPECT_FALSE(window.back.contains("1"));
}

TEST_F(OverlayDialogTest, ADialogUnderATakenTagStaysUntilItsOwnCloseWhichUnregistersTheNewer) {
    QLineEdit* firstField = nullptr;
    auto first = showConfirm("t", false, false, &firstField);
    auto second = showConfirm("t");
    EXPECT_EQ(window.overlay->entries().size(), 2);
    // Two entries on screen but one registered tag: the second dialog took the place of the first
    // in the manager's list.
    EXPECT_EQ(dialogs().tags(), QStringList{"t"});
    // dismissAll reaches only the newer dialog; the earlier one stays on screen.
    dialogs().dismissAll();
    WidgetTestWindow::settle();
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(first->done);
    EXPECT_EQ(window.overlay->entries().size(), 1);

    // Takes the free tag again while the first dialog is still on screen.
    auto third = showConfirm("t");
    // The kept field pointer is the way to reach the older dialog. Closing it removes the tag t,
    // which by now belongs to the third: that one stays open but can no longer be found by its
    // tag.
    QTest::keyClick(firstField, Qt::Key_Escape);
    ASSERT_TRUE(first->done);
    EXPECT_FALSE(third->done);
    EXPECT_FALSE(dialogs().existing("t"));
}

TEST_F(OverlayDialogTest, LoadingCancelClosesEveryDialogThenRuns) {
    auto other = showConfirm();
    int cancelled = 0;
    const QString tag = dialogs().showLoading("Connecting...", [&] {
        // Checked inside the callback, because the order counts: the dialogs are gone before the
        // cancel action runs.
        EXPECT_TRUE(dialogs().tags().isEmpty());
        ++cancelled;
    });
    // The dialog opened first holds 0.
    EXPECT_EQ(tag, QStringLiteral("1"));
    WidgetTestWindow::settle();
    auto* text = window.root->findChild<QLabel*>("loadingText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Connecting..."));
    QWidget* frame = text;
    // The label sits deeper inside the dialog, so the search climbs through its parents until it
    // meets the frame by name.
    while (frame != nullptr && frame->objectName() != QLatin1String("customAlertDialog")) {
        frame = frame->parentWidget();
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->maximumWidth(), 240);
    // Escape does the same as the Cancel button here.
    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(other->done);
}

// The label becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores; the text is what the dialog shows.
struct LoadingRow {
    std::string label;
    QString text;
};

class LoadingLayout : public OverlayDialogTest, public ::testing::WithParamInterface<LoadingRow> {};

// The column: 30 of space, the spinner, 20, the text at 15 px, 20, the filled Cancel; at most 240
// wide, everything centred, and no action row under it.
TEST_P(LoadingLayout, StacksSpinnerTextAndFilledCancelCentred) {
    // A second dialog in the background, there to show at the end that Cancel closes it too.
    auto other = showConfirm();
    int cancelled = 0;
    dialogs().showLoading(GetParam().text, [&] { ++cancelled; });
    WidgetTestWindow::settle();
    auto* body = window.root->findChild<QWidget*>("loadingBody");
    ASSERT_NE(body, nullptr);
    auto* spinner = body->findChild<BusyIndicator*>("loadingProgress");
    auto* text = body->findChild<QLabel*>("loadingText");
    auto* cancel = body->findChild<QPushButton*>("dialogButton:Cancel");
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(cancel, nullptr);
    QWidget* frame = body;
    while (frame != nullptr && frame->objectName() != QLatin1String("customAlertDialog")) frame = frame->parentWidget();
    ASSERT_NE(frame, nullptr);
    // Cancel belongs to the body, so the frame must not build its usual row of buttons.
    EXPECT_EQ(frame->findChild<QWidget*>("dialogActions"), nullptr);
    EXPECT_LE(frame->width(), 240);
    EXPECT_LE(body->width(), 240);
    // A lower bound as well, so a short text such as "Waiting" can't shrink the column to its own
    // width.
    EXPECT_GT(body->width(), 150);

    const QRect s = spinner->geometry();
    const QRect t = text->geometry();
    const QRect c = cancel->geometry();
    EXPECT_EQ(s.top(), 30);
    EXPECT_EQ(s.size(), QSize(36, 36));
    // QRect::bottom() is the last row inside, so 1 is added to get the first row below. The
    // spinner covers rows 30 to 65, and the text starts at 66 + 20 = 86.
    EXPECT_EQ(t.top() - (s.bottom() + 1), 20);
    EXPECT_EQ(c.top() - (t.bottom() + 1), 20);
    // The body ends right under the button, with no space left below it.
    EXPECT_EQ(body->height(), c.bottom() + 1);
    // Halving whole pixels can round either way, hence the tolerance of 1 in the three checks
    // below.
    const int middle = body->width() / 2;
    EXPECT_LE(std::abs(s.center().x() - middle), 1) << s.center().x() << " of " << body->width();
    EXPECT_LE(std::abs(c.center().x() - middle), 1) << c.center().x() << " of " << body->width();
    EXPECT_LE(std::abs(t.center().x() - middle), 1);
    EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(text->text(), GetParam().text);
    EXPECT_EQ(text->font().pixelSize(), 15);
    EXPECT_EQ(cancel->property("kind").toString(), QStringLiteral("filled"));

    // One step of the test clock has to turn the spinner, which shows that its timer runs while
    // the dialog is up.
    const int angle = spinner->angle();
    window.timers.advance(BusyIndicator::kStepMs);
    EXPECT_NE(spinner->angle(), angle);

    cancel->click();
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(other->done);
    EXPECT_TRUE(dialogs().tags().isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, LoadingLayout, ::testing::Values(
    LoadingRow{.label = "waiting", .text = QStringLiteral("Waiting")},
    LoadingRow{.label = "logging_in", .text = QStringLiteral("Logging in...")},
    LoadingRow{.label = "connecting", .text = QStringLiteral("Connecting...")},
    LoadingRow{.label = "wrapped", .text = QStringLiteral("Connecting to the remote desktop through the relay server, please wait")}),
    [](const auto& info) { return info.param.label; });
// clang-format on

TEST_F(OverlayDialogTest, ALoadingDialogTakesTheNextTagLikeAnyOther) {
    auto first = showConfirm();
    const QString loading = dialogs().showLoading("Connecting...");
    auto second = showConfirm();
    // showLoading returns the tag it took, so the caller can dismiss that dialog later.
    EXPECT_EQ(loading, QStringLiteral("1"));
    EXPECT_EQ(dialogs().tags(), QStringList({"0", "1", "2"}));
    EXPECT_TRUE(dialogs().existing("1"));
    dialogs().dismissByTag("1");
    EXPECT_FALSE(dialogs().existing("1"));
    // The others keep their numbers; the gap isn't closed.
    EXPECT_EQ(dialogs().tags(), QStringList({"0", "2"}));
}

}  // namespace
}  // namespace quillmar::widgets
