// Writes PNG pictures of the shell's dialogs in the light and the dark theme (offscreen), so people
// can look at them, and checks that each shows something in its theme's colours.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>

#include <functional>

#include "tests/ui/support/fake_address_book.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book_dialogs.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/identity_dialogs.h"
#include "ui/common/widgets/login_dialogs.h"
#include "ui/common/widgets/server_settings_dialog.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/common/widgets/trusted_devices_dialog.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::distinctColours;
using quillmar::testing::meanLightness;
using quillmar::testing::WidgetTestWindow;

const QUuid kSession = QUuid::fromString(QStringLiteral("{5b6c7d8e-9f01-4a2b-8c3d-4e5f60718293}"));

// One dialog to draw. open() receives a fresh, themed window and may return before the dialog has
// settled, because the test settles again before it takes the picture.
struct Picture {
    const char* name;
    std::function<void(WidgetTestWindow&)> open;
};

// Fills the fields with this object name, whether they are password widgets or plain text fields,
// since the two share no edit() in a common type used here. Other widgets with the name are passed
// over, and without a match nothing is typed, so the dialog must have been built first.
void typeInto(WidgetTestWindow& window, const char* objectName, const QString& text) {
    for (QWidget* widget : window.root->findChildren<QWidget*>(objectName)) {
        if (auto* field = dynamic_cast<widgets::PasswordWidget*>(widget)) {
            field->edit()->setText(text);
        } else if (auto* plain = dynamic_cast<widgets::DialogTextField*>(widget)) {
            plain->edit()->setText(text);
        }
    }
}

const Picture kPictures[] = {
    {"login",
     [](WidgetTestWindow& w) {
         // The dialog function is a coroutine that stays open for the user's answer, so it is
         // spawned and not awaited. settle() then lets it build its fields before typeInto() looks
         // for them.
         utils::spawn(enterUserLoginAndPasswordDialog(kSession, *w.dialogs), "login");
         WidgetTestWindow::settle();
         typeInto(w, "osUsername", "alice");
         typeInto(w, "password", "secret");
     }},
    {"2fa",
     [](WidgetTestWindow& w) {
         // The option is set before the dialog opens because the dialog's checkbox is looked up
         // right after it; findChild() would return null if the box were not there.
         w.core.enableTrustedDevices = true;
         enter2FaDialog(kSession, *w.dialogs);
         WidgetTestWindow::settle();
         w.root->findChild<QCheckBox*>("check:Trust this device")->setChecked(true);
     }},
    {"server-settings",
     [](WidgetTestWindow& w) {
         // The options must be in the core before the dialog opens, so that there are values for
         // it to load.
         w.core.options = {{"custom-rendezvous-server", "id.example.com"},
                           {"relay-server", "relay.example.com:21117"},
                           {"api-server", "api.example.com"},
                           {"key", "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw="}};
         utils::spawn(showServerSettings(*w.dialogs), "server settings");
         WidgetTestWindow::settle();
         // The picture is taken after OK was pressed, so it shows the dialog as it stands after a
         // submission.
         w.button("OK")->click();
     }},
    {"change-id",
     [](WidgetTestWindow& w) {
         changeIdDialog(*w.dialogs);
         WidgetTestWindow::settle();
         typeInto(w, "newId", "1abc");
         w.button("OK")->click();
     }},
    {"custom-quality",
     [](WidgetTestWindow& w) {
         w.core.customImageQuality = QList<qint32>{70};
         utils::spawn(dialog::customImageQualityDialog(kSession, {.version = "1.3.0", .direct = true}, *w.dialogs),
                      "custom quality");
     }},
    {"shared-password",
     [](WidgetTestWindow& w) {
         // The dialog is still open when this lambda returns, so a local book would be gone before
         // the picture is taken. Being static, the book is shared by the light and the dark run,
         // which is why personal is set each time.
         static quillmar::testing::FakeAddressBook book;
         book.personal = false;
         setSharedAbPasswordDialog(*w.dialogs, book, "Team", "123456789", true);
         WidgetTestWindow::settle();
         typeInto(w, "sharedPassword", "secret");
     }},
    {"trusted-devices",
     [](WidgetTestWindow& w) {
         const qint64 now = w.timers.nowMs();
         // The times are 3, 40 and 89 days before the window's own clock, so the picture does not
         // depend on the day it is made. The LL suffix is needed: 40 days are 3,456,000,000 ms,
         // more than a 32-bit int holds.
         w.core.trustedDevices =
             QStringLiteral(R"([{"hwid":[1],"time":%1,"id":"123456789","name":"alice","platform":"Windows"},)"
                            R"({"hwid":[2],"time":%2,"id":"987654321","name":"bob","platform":"Mac OS"},)"
                            R"({"hwid":[3],"time":%3,"id":"555000111","name":"carol","platform":"Linux"}])")
                 .arg(now - 3 * 86'400'000LL)
                 .arg(now - 40 * 86'400'000LL)
                 .arg(now - 89 * 86'400'000LL);
         utils::spawn(manageTrustedDeviceDialog(*w.dialogs), "trusted devices");
         WidgetTestWindow::settle();
         // One of the three devices is ticked, so the picture shows both states of the boxes.
         w.root->findChild<QCheckBox*>("trustedDevice:987654321")->click();
     }},
    // The progress boxes of the log-out, the session login and the session's connection.
    {"loading-waiting", [](WidgetTestWindow& w) { w.dialogs->showLoading("Waiting"); }},
    {"loading-logging-in", [](WidgetTestWindow& w) { w.dialogs->showLoading("Logging in..."); }},
    {"loading-connecting", [](WidgetTestWindow& w) { w.dialogs->showLoading("Connecting..."); }},
};

class DialogPictureTest : public ::testing::TestWithParam<Picture> {};

// Each theme gets its own window, so nothing from the light dialog remains in the dark one.
TEST_P(DialogPictureTest, IsDrawnInTheLightAndTheDarkTheme) {
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        WidgetTestWindow window(common::DesktopType::remote, QSize(720, 560));
        quillmar::testing::loadEnglishTexts(window.core);
        // Brightness, theme and texts are in place before open(), so the dialog is built with them
        // and need not be restyled.
        window.context->brightness.set(brightness);
        theme::applyTheme(window.root.get(), window.context->themeData());
        GetParam().open(window);
        WidgetTestWindow::settle();
        // Short timers of the dialogs must run before the picture, such as the one that focuses a
        // code field 50 ms after it is shown.
        window.timers.advance(100);
        WidgetTestWindow::settle();
        const QString file = QString::fromLatin1(GetParam().name) + (dark ? "-dark.png" : "-light.png");
        const QImage image = quillmar::testing::saveScreenshot(window.root.get(), file);
        ASSERT_EQ(image.size(), QSize(720, 560));
        // A window that stayed blank would have just a few colours; text and its smoothed edges
        // bring in many more.
        EXPECT_GT(distinctColours(image), 20) << file.toStdString();
        // The dialog's middle is bright in the light theme and dark in the dark one.
        const double middle = meanLightness(image, QRect(260, 200, 200, 120));
        if (dark) {
            EXPECT_LT(middle, 110) << file.toStdString();
        } else {
            // The limits leave a gap: a mean between 110 and 150 fails in both themes, so a
            // half-themed dialog does not pass as either.
            EXPECT_GT(middle, 150) << file.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogPictureTest, ::testing::ValuesIn(kPictures), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.name);
    // Test names may hold letters, digits and underscores but no hyphens, so "server-settings"
    // becomes "serversettings". Names must stay distinct without their hyphens.
    name.remove(u'-');
    return name.toStdString();
});

}  // namespace
}  // namespace quillmar::dialog
