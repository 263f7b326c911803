/*
 * Drives the trusted devices dialog in a test window and checks both what it shows and which calls
 * it makes. The fixture gives the window's core a JSON list of devices, opens the dialog, then
 * clicks its check boxes and buttons as a user would. The core's recorded calls tell whether a
 * deletion went out as one clear of the whole list or as a removal of chosen hwids. Clicks take
 * effect only once settle() has run, so the helpers settle after each one.
 */
#include "ui/common/widgets/trusted_devices_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "tests/ui/support/widget_test_window.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

// Each arg() fills the lowest marker left, at every place it occurs, so one hwid number makes both
// bytes and one id also makes the name: device(2, t, "222") has hwid [2,2] and name user-222.
QString device(int hwid, qint64 time, const char* id) {
    return QStringLiteral(R"({"hwid":[%1,%1],"time":%2,"id":"%3","name":"user-%3","platform":"Linux"})")
        .arg(hwid)
        .arg(time)
        .arg(id);
}

QString list(const QStringList& devices) { return u'[' + devices.join(u',') + u']'; }

class TrustedDevicesTest : public ::testing::Test {
  protected:
    // The window member is built before this body runs, so its clock can be read here. Times are
    // relative to that clock; by age the order is 222, 333, 111, which differs from both the
    // sending order and the order of the ids.
    TrustedDevicesTest() {
        const qint64 now = window.timers.nowMs();
        // Sent oldest first: the dialog shows them newest first.
        window.core.trustedDevices =
            list({device(1, now - 3000, "111"), device(2, now - 1000, "222"), device(3, now - 2000, "333")});
    }

    void open() {
        utils::spawn(manageTrustedDeviceDialog(*window.dialogs), "trusted devices");
        WidgetTestWindow::settle();
    }
    QCheckBox* row(const char* id) const { return window.root->findChild<QCheckBox*>(QString("trustedDevice:") + id); }
    QCheckBox* all() const { return window.root->findChild<QCheckBox*>("selectAllTrustedDevices"); }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void tick(QCheckBox* box) {
        ASSERT_NE(box, nullptr);
        box->click();
        WidgetTestWindow::settle();
    }
    // Deletes through the confirmation dialog.
    void deleteSelected() {
        window.button("Delete")->click();
        WidgetTestWindow::settle();
        EXPECT_EQ(window.root->findChild<QLabel*>("confirmText")->text(), QStringLiteral("Confirm Delete?"));
        window.button("OK")->click();
        WidgetTestWindow::settle();
    }
    // The name prefix keeps the select-all box out, and section() takes what follows the first
    // colon, so "trustedDevice:222" gives "222".
    QStringList shownIds() const {
        QStringList ids;
        const auto boxes = window.root->findChildren<QCheckBox*>();
        for (QCheckBox* box : boxes) {
            if (box->objectName().startsWith("trustedDevice:")) {
                ids << box->objectName().section(u':', 1);
            }
        }
        return ids;
    }
    // Leaves out main_get_trusted_devices, which the dialog also calls when it opens and before it
    // deletes.
    QStringList deletions() const {
        return window.core.calls.filter(QRegularExpression("^main_(clear|remove)_trusted_devices"));
    }

    WidgetTestWindow window;
};

TEST_F(TrustedDevicesTest, RowsAreNewestFirstWithTheirDaysAndDeleteWaitsForASelection) {
    open();
    EXPECT_EQ(shownIds(), QStringList({"222", "333", "111"}));
    EXPECT_FALSE(all()->isChecked());
    EXPECT_FALSE(window.button("Delete")->isEnabled());
    EXPECT_EQ(window.visibleButtons(), QStringList({"Close", "Delete"}));
    const auto labels = window.root->findChild<QWidget*>("trustedDevicesTable")->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Days remaining"));
    // The devices are one to three seconds old, so practically nothing of their period has passed.
    EXPECT_TRUE(texts.contains("90"));
    EXPECT_TRUE(texts.contains("user-222"));
    tick(row("333"));
    EXPECT_TRUE(window.button("Delete")->isEnabled());
}

TEST_F(TrustedDevicesTest, TickingTheLastRowTicksTheHeaderAndUntickingAnyUnticksIt) {
    open();
    tick(row("111"));
    tick(row("222"));
    EXPECT_FALSE(all()->isChecked());
    tick(row("333"));
    EXPECT_TRUE(all()->isChecked());
    tick(row("222"));
    EXPECT_FALSE(all()->isChecked());
    EXPECT_TRUE(row("111")->isChecked());
}

TEST_F(TrustedDevicesTest, EveryRowByTheHeaderClearsAllAfterReadingTheListAgain) {
    open();
    tick(all());
    EXPECT_TRUE(row("111")->isChecked() && row("222")->isChecked() && row("333")->isChecked());
    // Drops the read made by open(), so that the calls below are those of the deletion alone, with
    // the fresh read before the clear.
    window.core.calls.clear();
    deleteSelected();
    EXPECT_EQ(window.core.calls, QStringList({"main_get_trusted_devices()", "main_clear_trusted_devices()"}));
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_FALSE(all()->isChecked());
    EXPECT_FALSE(window.button("Delete")->isEnabled());
}

TEST_F(TrustedDevicesTest, EveryRowOneByOneClearsAllToo) {
    open();
    // The header is never clicked here: a full selection counts, however it was reached.
    tick(row("111"));
    tick(row("333"));
    tick(row("222"));
    deleteSelected();
    EXPECT_EQ(deletions(), QStringList{"main_clear_trusted_devices()"});
}

TEST_F(TrustedDevicesTest, EveryShownRowAfterTheCoreGainedADeviceRemovesOnlyTheSelection) {
    open();
    tick(row("333"));
    tick(row("111"));
    tick(row("222"));
    // A device trusted while the dialog was open: the user never saw it.
    window.core.trustedDevices =
        list({device(1, 1, "111"), device(2, 2, "222"), device(3, 3, "333"), device(4, window.timers.nowMs(), "444")});
    deleteSelected();
    // Four devices in the fresh list against three ticked ones: a clear would also delete 444. The
    // hwids go out in the order of ticking, 333, 111, 222.
    EXPECT_EQ(deletions(), QStringList{"main_remove_trusted_devices([[3,3],[1,1],[2,2]])"});
    // Only the removed rows go; 444 does not turn up in the open dialog.
    EXPECT_TRUE(shownIds().isEmpty());
}

TEST_F(TrustedDevicesTest, AllButOneSendsTheSelectedHwidsAndLeavesOneRow) {
    open();
    tick(row("222"));
    tick(row("111"));
    deleteSelected();
    EXPECT_EQ(deletions(), QStringList{"main_remove_trusted_devices([[2,2],[1,1]])"});
    EXPECT_EQ(shownIds(), QStringList{"333"});
    EXPECT_FALSE(row("333")->isChecked());
}

TEST_F(TrustedDevicesTest, AFailedRemovalLeavesTheListAndTheSelection) {
    // Only the removal fails, so the dialog still opens and reads its list normally.
    window.core.failing.insert("main_remove_trusted_devices");
    open();
    tick(row("222"));
    deleteSelected();
    EXPECT_EQ(shownIds(), QStringList({"222", "333", "111"}));
    EXPECT_TRUE(row("222")->isChecked());
}

TEST_F(TrustedDevicesTest, AWindowGoneWhileTheListIsReadAgainDeletesNothing) {
    open();
    tick(all());
    // Set after open(), so the first read is answered at once and only the read before the
    // deletion is still pending when the window goes.
    window.core.delaysMs["main_get_trusted_devices"] = 10;
    deleteSelected();
    window.dialogs.reset();
    window.context.reset();
    // The late answer arrives now, with the dialogs and the context already gone. All rows were
    // ticked, so a continued deletion would show up as a clear.
    window.timers.advance(10);
    EXPECT_TRUE(deletions().isEmpty());
}

TEST_F(TrustedDevicesTest, CancellingTheConfirmationDeletesNothing) {
    open();
    tick(all());
    window.button("Delete")->click();
    WidgetTestWindow::settle();
    window.button("Cancel")->click();
    WidgetTestWindow::settle();
    EXPECT_TRUE(deletions().isEmpty());
    EXPECT_EQ(shownIds().size(), 3);
}

TEST_F(TrustedDevicesTest, AnEmptyAnswerShowsAnEmptyTableAndEscapeCloses) {
    window.core.trustedDevices.clear();
    open();
    EXPECT_TRUE(shownIds().isEmpty());
    ASSERT_NE(all(), nullptr);
    EXPECT_FALSE(all()->isChecked());
    EXPECT_FALSE(window.button("Delete")->isEnabled());
    // With no rows, "every row is ticked" must not count as true, so the header stays unticked
    // even when clicked.
    tick(all());
    EXPECT_FALSE(all()->isChecked());
    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    WidgetTestWindow::settle();
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

}  // namespace
}  // namespace quillmar::dialog
