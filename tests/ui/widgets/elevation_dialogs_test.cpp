/*
 * Checks the dialogs that ask for elevation in a remote session, wait for it and report its
 * failure. The tests follow the dialog tags, which carry the session id, to see one dialog replace
 * another, and the fake core's call list to see what was sent. Input goes through buttons or
 * simulated keys, followed by settle() where a new dialog has to be built before it is examined.
 */
#include "ui/common/widgets/elevation_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

const QUuid kSession = QUuid::fromString(QStringLiteral("{7d1e3f2a-0b4c-4e5d-8a9b-1c2d3e4f5a6b}"));
// Tags and core calls contain the id without braces. This line depends on kSession being
// initialised first, so the two must keep their order.
const QString kSessionText = kSession.toString(QUuid::WithoutBraces);

class ElevationTest : public ::testing::Test {
  protected:
    WidgetTestWindow window{common::DesktopType::remote};

    // The search is made afresh at each use, since a new dialog has new widgets. The result is
    // null while no such widget exists.
    template <class T>
    T* find(const char* name) {
        return window.root->findChild<T*>(name);
    }
    widgets::DialogTextField* username() { return find<widgets::DialogTextField>("username"); }
    widgets::PasswordWidget* password() { return find<widgets::PasswordWidget>("passwordWidget"); }
    void openRequest() {
        showRequestElevationDialog(kSession, *window.dialogs);
        WidgetTestWindow::settle();
    }
};

// The choice is left untouched, so the typed user name and password play no part and the direct
// call is made. The waiting box then takes the request's place.
TEST_F(ElevationTest, OkWithTheEmptyChoiceElevatesDirectlyEvenWithTypedCredentials) {
    openRequest();
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-request-elevation"});
    username()->edit()->setText("admin");
    password()->edit()->setText("secret");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls, QStringList{"session_elevate_direct(" + kSessionText + ")"});
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-wait-uac"});
}

TEST_F(ElevationTest, LogonNeedsAUserNameFirstThenAPassword) {
    openRequest();
    find<QRadioButton>("logon")->click();
    EXPECT_TRUE(find<QWidget>("logonBox")->isVisible());
    QTest::keyClick(username()->edit(), Qt::Key_Return);
    EXPECT_EQ(username()->errorText(), std::optional<QString>("Empty Username"));
    // Checking stops at the first fault: with both fields empty, the password is not reported yet.
    EXPECT_EQ(password()->field()->errorText(), std::nullopt);
    username()->edit()->setText("admin");
    window.button("OK")->click();
    EXPECT_EQ(password()->field()->errorText(), std::optional<QString>("Empty Password"));
    // The earlier user name error is still shown although the field is now filled, because neither
    // typing nor the second attempt clears it.
    EXPECT_EQ(username()->errorText(), std::optional<QString>("Empty Username"));
    // Neither failed attempt may have reached the core.
    EXPECT_TRUE(window.core.calls.isEmpty());
    // A password of blanks is not empty and goes as typed.
    password()->edit()->setText("  ");
    window.button("OK")->click();
    // The call text has three blanks before the bracket: one from the separator and two from the
    // password.
    EXPECT_EQ(window.core.calls, QStringList{"session_elevate_with_logon(" + kSessionText + ", admin,   )"});
}

TEST_F(ElevationTest, OpeningTheRequestClosesTheSessionsMessageBox) {
    // The message box belongs to the same session, and opening the request leaves the request's
    // tag as the only one.
    widgets::msgBox(kSession, "error", "Connection Error", "text", "", *window.dialogs);
    openRequest();
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-request-elevation"});
}

TEST_F(ElevationTest, TheWaitingBoxHasOnlyOkAndSwallowsEscape) {
    showWaitUacDialog(kSession, *window.dialogs, "wait-uac");
    WidgetTestWindow::settle();
    EXPECT_EQ(window.visibleButtons(), QStringList{"OK"});
    EXPECT_EQ(find<QLabel>("msgboxTitle")->text(), QStringLiteral("Wait"));
    // Both keys are sent before the check, so the box must survive Escape as well as Return; only
    // the click closes it.
    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    QTest::keyClick(window.keyTarget(), Qt::Key_Return);
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
    window.button("OK")->click();
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(ElevationTest, NoPermissionHasOnlyCancelButEnterStillAsksAgain) {
    showElevationError(kSession, "elevation-error", "Elevation Error", "No permission", *window.dialogs);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.visibleButtons(), QStringList{"Cancel"});
    // Return has no visible Retry button to stand for here, yet it takes the same way as Retry and
    // opens a new request.
    QTest::keyClick(window.keyTarget(), Qt::Key_Return);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-request-elevation"});
}

TEST_F(ElevationTest, RetryOfAnErrorOpensANewRequest) {
    showElevationError(kSession, "elevation-error", "Elevation Error", "Failed", *window.dialogs);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-elevation-error"});
    // The message decides the buttons: "Failed" offers Retry, while "No permission" above leaves
    // Cancel alone.
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "Retry"}));
    window.button("Retry")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-request-elevation"});
}

}  // namespace
}  // namespace quillmar::dialog
