// The Printer tab over the test core: the outgoing card's state, the install result handler
// (also after the tab went) and the incoming card's controls.

#include "ui/desktop/pages/settings/printer_tab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <ostream>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/settings_test_window.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/combo_box.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/models/native_model/platform_ffi.h"

namespace quillmar::desktop::settings {
namespace {

using quillmar::testing::WidgetTestWindow;

// Builds the tab without a window's event handling: the tab hands its install result handler to
// the lambda in open(), and deliver() calls that handler as an arriving event would. What the tab
// shows comes from window.core, so tests fill it before open().
class PrinterTabTest : public ::testing::Test {
  protected:
    void open() {
        // The new tab is built before reset() deletes the old one, so when open() is called again
        // both exist for a moment, and installResult may already hold the new handler when the old
        // tab goes.
        tab.reset(printerTab(*window.context, [this](std::function<void(const QJsonObject&)> handler) {
            installResult = std::move(handler);
            ++registered;
        }));
        tab->resize(700, 700);
        tab->show();
        WidgetTestWindow::settle();
    }
    QWidget* card(const char* name) const {
        return tab->findChild<QWidget*>(QStringLiteral("settingsCard:") + QLatin1String(name));
    }
    // Collects the texts of the labels with this name in one card, leaving out hidden ones.
    // isVisibleTo(tab) asks about hiding between the label and the tab, so the answer doesn't
    // depend on the tab's own window. The card must exist, as its pointer is used unchecked.
    QStringList visibleTexts(const char* cardName, const char* labelName) const {
        QStringList texts;
        for (const QLabel* label : card(cardName)->findChildren<QLabel*>(QLatin1String(labelName))) {
            if (label->isVisibleTo(tab.get())) texts << label->text();
        }
        return texts;
    }
    // The one state in which the install block appears: driver supported, application installed,
    // printer missing. Call it before open(), because the handler is registered only along with
    // that block.
    void readyToInstall() {
        window.core.commonValues = {{"is-support-printer-driver", "true"}, {"is-printer-installed", "false"}};
        window.core.installed = true;
    }
    // Fails when no handler was registered, which is the case for a tab without the install block.
    // The assertion leaves this helper only; the calling test goes on.
    void deliver(bool success, const QString& msg = {}) {
        ASSERT_TRUE(installResult);
        installResult(QJsonObject{{"name", "install-printer-res"}, {"success", success}, {"msg", msg}});
        WidgetTestWindow::settle();
    }
    QPushButton* installButton() const {
        return tab->findChild<QPushButton*>(QStringLiteral("settingsButton:Install Quillmar Printer"));
    }

    WidgetTestWindow window;
    // Declared after window, so it is destroyed first, while the context the tab was built with
    // still exists.
    std::unique_ptr<QWidget> tab;
    std::function<void(const QJsonObject&)> installResult;
    // Counts registrations over the whole test, not per tab.
    int registered = 0;
};

// The checks rank driver support first, then the installed application, then the printer. The
// first row is installed and ready and still shows the operating system tip, because support is
// missing. An empty support answer counts as no support, and "no" counts as a missing printer.
struct OutgoingCase {
    const char* label;
    const char* supported;
    bool installed;
    const char* ready;
    const char* tip;
    bool installBlock;
};
// Makes gtest print the label of a failing row in place of the raw bytes of the struct.
void PrintTo(const OutgoingCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const OutgoingCase kOutgoing[] = {
    {.label = "no driver support, installed and ready", .supported = "false", .installed = true, .ready = "true",
     .tip = "printer-os-requirement-tip", .installBlock = false},
    {.label = "no driver support, not installed", .supported = "", .installed = false, .ready = "",
     .tip = "printer-os-requirement-tip", .installBlock = false},
    {.label = "supported, the application not installed", .supported = "true", .installed = false, .ready = "true",
     .tip = "printer-requires-installed-Quillmar-client-tip", .installBlock = false},
    {.label = "supported, installed and ready", .supported = "true", .installed = true, .ready = "true",
     .tip = "printer-Quillmar-ready-tip", .installBlock = false},
    {.label = "supported, installed, printer missing", .supported = "true", .installed = true, .ready = "no",
     .tip = "printer-Quillmar-not-installed-tip", .installBlock = true},
};
// clang-format on

class PrinterOutgoing : public PrinterTabTest, public ::testing::WithParamInterface<OutgoingCase> {};

TEST_P(PrinterOutgoing, ShowsOneTextForTheState) {
    const OutgoingCase& c = GetParam();
    window.core.commonValues = {{"is-support-printer-driver", c.supported}, {"is-printer-installed", c.ready}};
    window.core.installed = c.installed;
    open();
    // Comparing the whole list also proves that no second tip is visible at the same time.
    EXPECT_EQ(visibleTexts("Outgoing Print Jobs", "printerTip"), QStringList{c.tip});
    EXPECT_EQ(installButton() != nullptr, c.installBlock);
    // A tab without the install block has no result to wait for, so it registers nothing.
    EXPECT_EQ(registered, c.installBlock ? 1 : 0);
}

// No name generator is given, as the labels hold spaces and commas, which gtest doesn't allow in
// test names. The rows are numbered instead.
INSTANTIATE_TEST_SUITE_P(PrinterTab, PrinterOutgoing, ::testing::ValuesIn(kOutgoing));

TEST_F(PrinterTabTest, AFailedInstallShowsItsMessageAndTheButtonClearsItAndRetries) {
    readyToInstall();
    open();
    deliver(false, QStringLiteral("The driver could not be added"));
    EXPECT_EQ(visibleTexts("Outgoing Print Jobs", "printerError"), QStringList{"The driver could not be added"});
    EXPECT_TRUE(visibleTexts("Outgoing Print Jobs", "printerTip").isEmpty());

    // The failure above was delivered by hand, without a click before it. So this click must
    // account for the one install call found below, and the error must be gone before a new result
    // arrives.
    installButton()->click();
    WidgetTestWindow::settle();
    EXPECT_TRUE(visibleTexts("Outgoing Print Jobs", "printerError").isEmpty());
    EXPECT_EQ(visibleTexts("Outgoing Print Jobs", "printerTip"), QStringList{"printer-Quillmar-not-installed-tip"});
    EXPECT_EQ(window.core.calls.filter("main_set_common"), QStringList{"main_set_common(install-printer, )"});
}

TEST_F(PrinterTabTest, ASuccessfulInstallBuildsTheTabAgainAndShowsItReady) {
    readyToInstall();
    open();
    // Changed before the result is delivered, because the event only says that the install
    // succeeded; the rebuilt tab reads the printer's state from the core.
    window.core.commonValues.insert("is-printer-installed", "true");
    deliver(true);
    EXPECT_EQ(visibleTexts("Outgoing Print Jobs", "printerTip"), QStringList{"printer-Quillmar-ready-tip"});
    // tab is still the same pointer, so the rebuild happens inside the widget that open() returned
    // to the test.
    EXPECT_EQ(installButton(), nullptr);
}

TEST_F(PrinterTabTest, AResultAfterTheTabWentDoesNothing) {
    readyToInstall();
    open();
    // A copy of the handler, since the next open() overwrites installResult. It outlives its tab,
    // as a handler still held by an event source would.
    auto late = installResult;
    tab.reset();
    WidgetTestWindow::settle();
    // Both outcomes are tried: a failure would write to the error label and a success would build
    // the tab again, and the widgets for either are gone.
    late(QJsonObject{{"success", false}, {"msg", "late failure"}});
    late(QJsonObject{{"success", true}});
    WidgetTestWindow::settle();

    // A tab built later registers its own handler; the old one still changes nothing of it.
    open();
    late(QJsonObject{{"success", false}, {"msg", "late failure"}});
    WidgetTestWindow::settle();
    EXPECT_TRUE(visibleTexts("Outgoing Print Jobs", "printerError").isEmpty());
    // Goes through the second tab's handler, which shows that the empty error above is not due to
    // a tab that ignores its results.
    deliver(false, QStringLiteral("current failure"));
    EXPECT_EQ(visibleTexts("Outgoing Print Jobs", "printerError"), QStringList{"current failure"});
    EXPECT_EQ(registered, 2);
}

// The drop-down is usable just for "selected", while the auto print box is off just for "dismiss".
// The empty action is the case of no stored choice: no drop-down, but auto print allowed.
struct IncomingCase {
    const char* action;
    bool dropDownEnabled;
    bool autoPrintEnabled;
};

TEST_F(PrinterTabTest, TheIncomingActionEnablesTheDropDownAndTheAutoPrintBox) {
    // The core gives the names as the text of a JSON array.
    window.core.printerNames = QStringLiteral(R"(["Laser","Inkjet"])");
    window.core.localOptions = {{"printer-selected-name", "Inkjet"}};
    const IncomingCase cases[] = {
        {.action = "dismiss", .dropDownEnabled = false, .autoPrintEnabled = false},
        {.action = "selected", .dropDownEnabled = true, .autoPrintEnabled = true},
        {.action = "", .dropDownEnabled = false, .autoPrintEnabled = true},
    };
    for (const IncomingCase& c : cases) {
        // Each round overwrites the action and builds a new tab, as the stored action is what the
        // new tab starts from.
        window.core.localOptions.insert("printer-incomming-job-action", c.action);
        open();
        auto* printers = testing::widgetNamed<widgets::ComboBox>(card("Incoming Print Jobs"), "printerNames");
        ASSERT_NE(printers, nullptr);
        EXPECT_EQ(printers->isEnabled(), c.dropDownEnabled) << c.action;
        // Inkjet is second in the list, so this proves that the stored name is selected and not
        // simply the first one, even while the drop-down is disabled.
        EXPECT_EQ(printers->currentValue(), QStringLiteral("Inkjet"));
        // Found by its type with an empty name, so the key is checked next to make sure it is the
        // auto print box.
        auto* autoPrint = testing::widgetNamed<OptionCheckBox>(card("Incoming Print Jobs"), QString());
        ASSERT_NE(autoPrint, nullptr);
        EXPECT_EQ(autoPrint->key(), QStringLiteral("allow-printer-auto-print"));
        EXPECT_EQ(autoPrint->box()->isEnabled(), c.autoPrintEnabled) << c.action;
        auto* chosen =
            testing::widgetNamed<Radio>(card("Incoming Print Jobs"), QStringLiteral("settingsRadio:") + c.action);
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(chosen->button()->isChecked()) << c.action;
    }
}

TEST_F(PrinterTabTest, ChoosingAnActionStoresItAndEnablesTheDropDown) {
    window.core.printerNames = QStringLiteral(R"(["Laser"])");
    window.core.localOptions = {{"printer-incomming-job-action", "dismiss"}, {"printer-selected-name", "Laser"}};
    open();
    testing::widgetNamed<Radio>(card("Incoming Print Jobs"), QStringLiteral("settingsRadio:selected"))
        ->button()
        ->click();
    // The same tab must react: the choice is stored and the drop-down is enabled without another
    // open().
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.localOptions.value("printer-incomming-job-action"), QStringLiteral("selected"));
    EXPECT_TRUE(testing::widgetNamed<widgets::ComboBox>(card("Incoming Print Jobs"), "printerNames")->isEnabled());
}

TEST_F(PrinterTabTest, NoPrintersShowNoDropDown) {
    window.core.printerNames = QStringLiteral("[]");
    open();
    EXPECT_EQ(testing::widgetNamed<widgets::ComboBox>(card("Incoming Print Jobs"), "printerNames"), nullptr);
    // The rest of the card stays: an empty printer list removes the drop-down, not the auto print
    // box.
    EXPECT_NE(testing::widgetNamed<OptionCheckBox>(card("Incoming Print Jobs"), QString()), nullptr);
}

// The tab of a settings page registers its handler with the window's global events: the last tab
// built takes the result, and a result after every tab went is still taken, doing nothing.
TEST(PrinterTabOfAWindow, TheWindowsInstallResultReachesOnlyTheLastBlockBuilt) {
    testing::SettingsTestWindow window;
    testing::FakePlatformInfo platform;
    // Attached before the tabs are built, so that their handlers are in place when tryHandle()
    // passes the event on.
    native_model::PlatformFFI& ffi = native_model::PlatformFFI::attach(window.instance, platform);
    window.core.commonValues = {{"is-support-printer-driver", "true"}, {"is-printer-installed", "false"}};
    window.core.installed = true;
    // Both tabs live at once and register for the same event, so the second registration must
    // replace the first.
    std::unique_ptr<QWidget> first(makePrinterTab(window.settings()));
    std::unique_ptr<QWidget> last(makePrinterTab(window.settings()));
    auto errorOf = [](QWidget* tab) {
        auto* error = tab->findChild<QLabel*>(QStringLiteral("printerError"));
        return error ? error->text() : QStringLiteral("<none>");
    };
    const QJsonObject failed{{"name", "install-printer-res"}, {"success", false}, {"msg", "no driver"}};
    auto handled = testing::start(ffi.tryHandle(failed));
    WidgetTestWindow::settle();
    // tryHandle() gives a task, so its value is read only after it is known to be done.
    ASSERT_TRUE(handled->done);
    EXPECT_EQ(handled->value, std::optional<bool>(true));
    EXPECT_EQ(errorOf(last.get()), QStringLiteral("no driver"));
    EXPECT_EQ(errorOf(first.get()), QString());

    first.reset();
    last.reset();
    WidgetTestWindow::settle();
    // The handler outlives both tabs. The value is still true, so the event counts as handled
    // although no tab is left to show it.
    handled = testing::start(ffi.tryHandle(failed));
    WidgetTestWindow::settle();
    EXPECT_EQ(handled->value, std::optional<bool>(true));
}

}  // namespace
}  // namespace quillmar::desktop::settings
