// The install page as the root of a "--install" window over the recording core: the choices it
// starts from, what "Accept and Install" sends and how the page looks while installing and after
// the core's refusal, the path a picked directory gives, Cancel, and pictures in both themes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/core/state/translation_tables.h"
#include "tests/ui/support/qt_printers.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/directory_picker.h"
#include "ui/common/maker_info.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/desktop/pages/install_page.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/models/ffi.h"
#include "ui/utils/instance_registry.h"

namespace quillmar {
namespace {

// Answers each question with the next of `answers` (none: the user cancelled) and records the
// directory it was asked to start at.
class ScriptedDirectoryPicker final : public common::DirectoryPicker {
  public:
    // The starting directory is recorded before an answer is looked up, so cancelled questions
    // count too. An empty queue and a queued `nullopt` both mean cancelled. Nothing is awaited
    // here, so the task is already complete when the call returns.
    QCoro::Task<std::optional<QString>> pickDirectory(QWidget*, QString, QString initialDirectory) override {
        asked.push_back(initialDirectory);
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }

    std::deque<std::optional<QString>> answers;
    std::vector<QString> asked;
};

// Window 0 started with "--install".
class InstallRealWindow : public testing::RealWindow {
  public:
    void open(UiInstance& instance) override {
        // The arguments are set before the base class opens the window, so they are in place for
        // whatever reads them while it opens.
        instance.setBootArgs({QStringLiteral("--install")});
        RealWindow::open(instance);
    }
};

// The order of the bases matters: `InstallRealWindow` is constructed first, so the `this` handed
// to `SessionTest` already points to a finished window object.
class InstallPageTest : public InstallRealWindow, public testing::SessionTest {
  protected:
    InstallPageTest() : SessionTest(testing::kRemoteWindowStart, true, this) {
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
        // Member initializers run before the constructor's body, so `picker` already exists here.
        // The context shares it with the fixture, which lets a test queue answers and read the
        // questions afterwards.
        common::ShellWindow::of(*instance).context().directoryPicker = picker;
        root.resize(800, 600);
        root.show();
        settle();
    }
    // The page goes first, while the window and the instance it was built on still exist. A test
    // that deletes the page and opens no other must set `page` to null, or it would be deleted
    // twice.
    ~InstallPageTest() override { delete page; }

    // Overwrites `page` without deleting the old one, so a test that opens several pages deletes
    // the previous one itself. Anything the page reads while it is built has to be scripted before
    // this call.
    void openPage() {
        page = new desktop::InstallPage(*instance, &root);
        page->setGeometry(root.rect());
        page->show();
        settle();
    }

    // Settles before searching, so a change still waiting in the event loop is applied first. The
    // search starts at the window and not at the page, and gives null when nothing matches.
    template <class T = QWidget>
    T* find(const QString& name) {
        settle();
        return root.findChild<T*>(name);
    }
    QCheckBox* box(const char* name) { return find<QCheckBox>(QString::fromLatin1(name)); }
    // The order is start menu, desktop icon, printer; the expected lists in the tests rely on it.
    std::vector<bool> ticked() {
        return {box("installStartMenu")->isChecked(), box("installDesktopIcon")->isChecked(),
                box("installPrinter")->isChecked()};
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        // The click lands near the left end at half height, which stays inside the row however
        // wide the layout makes it.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
        settle();
    }
    void clickNamed(const char* name) { click(find(QString::fromLatin1(name))); }
    // A widget that doesn't exist and one that is hidden both count as not shown.
    bool shown(const char* name) {
        QWidget* w = find(QString::fromLatin1(name));
        return w != nullptr && w->isVisible();
    }
    // Unlike `shown`, this needs the widget to exist. It is also false when just an ancestor is
    // disabled.
    bool enabled(const char* name) { return find(QString::fromLatin1(name))->isEnabled(); }
    // The last installation's two arguments, the options text and then the path, or an empty list
    // if none was sent.
    std::vector<std::string> installArgs() {
        const auto calls = script.callsOf("install_install_me");
        return calls.empty() ? std::vector<std::string>{} : calls.back().args;
    }
    QStringList dialogTags() { return common::ShellWindow::of(*instance).dialogs().tags(); }

    std::shared_ptr<ScriptedDirectoryPicker> picker = std::make_shared<ScriptedDirectoryPicker>();
    desktop::InstallPage* page = nullptr;
};

struct StartCase {
    std::string name;
    std::string options;
    std::vector<bool> ticked;
};

TEST_F(InstallPageTest, TheChoicesStartFromTheCoresInstallOptions) {
    // clang-format off
    const std::vector<StartCase> cases = {
        {.name = "the stand-in core's", .options = R"({"STARTMENUSHORTCUTS":"1","DESKTOPSHORTCUTS":"1","PRINTER":"0"})",
         .ticked = {true, true, false}},
        {.name = "a missing member",    .options = R"({"STARTMENUSHORTCUTS": "0", "DESKTOPSHORTCUTS": "1"})",
         .ticked = {false, true, true}},
        {.name = "not an object",       .options = "[]", .ticked = {true, true, true}},
    };
    // clang-format on
    for (const StartCase& c : cases) {
        // The options are read for a new page, so each case sets them and then rebuilds it. In the
        // second case "PRINTER" is missing and its box is ticked, while "STARTMENUSHORTCUTS" is
        // "0" and its box is not. A list instead of an object leaves all three ticked.
        script.installOptions = c.options;
        delete page;
        openPage();
        EXPECT_EQ(ticked(), c.ticked) << c.name;
    }
    EXPECT_EQ(find<QLineEdit>("installPath")->text(), "/Applications/Quillmar.app");
    EXPECT_TRUE(find<QLineEdit>("installPath")->isReadOnly());
    EXPECT_FALSE(shown("installProgress"));
}

TEST_F(InstallPageTest, RunWithoutInstallIsOfferedOnlyWhenTheCoreDoesNotHideIt) {
    for (const bool hide : {true, false}) {
        // A true answer hides the button and false shows it, so go by `hide` here and not by the
        // field's name.
        script.showRunWithoutInstall = hide;
        delete page;
        openPage();
        EXPECT_EQ(shown("installRunWithoutInstall"), !hide) << hide;
        EXPECT_TRUE(shown("installCancel"));
        EXPECT_TRUE(shown("installAccept"));
    }
}

TEST_F(InstallPageTest, ThePageIsTheWindowsOneTabAndRegistersItsController) {
    openPage();
    auto& registry = instance->component<utils::InstanceRegistry>();
    ASSERT_TRUE(registry.isRegistered(desktop::DesktopTabPage::kControllerTag));
    desktop::DesktopTabController& tabs =
        registry.find<desktop::DesktopTabController>(desktop::DesktopTabPage::kControllerTag);
    ASSERT_EQ(tabs.length(), 1);
    EXPECT_EQ(tabs.state.value().tabs.front().key, "install");
    EXPECT_FALSE(tabs.state.value().tabs.front().closable);
    // The tab holds the page's body, not the page object itself.
    EXPECT_EQ(tabs.state.value().tabs.front().page.data(), page->body());
    delete page;
    // Keeps the fixture's destructor from deleting the page again. The `tabs` reference must not
    // be used from here on either, as the controller's registration ended with the page.
    page = nullptr;
    EXPECT_FALSE(registry.isRegistered(desktop::DesktopTabPage::kControllerTag));
}

TEST_F(InstallPageTest, WhileInstallingTheChoicesAndButtonsStopAndARefusalBringsThemBack) {
    // Holds back the core's answer, so the state between the request and the refusal can be
    // checked before the test answers through `heldInstall`.
    script.holdInstall = true;
    openPage();
    clickNamed("installStartMenu");
    // The boxes start as true, true, false, and the click turned off the first.
    ASSERT_EQ(ticked(), (std::vector<bool>{false, true, false}));
    clickNamed("installAccept");

    // The text keeps the blank in front of its word, even when there is just one.
    EXPECT_EQ(installArgs(), (std::vector<std::string>{" desktopicon", "/Applications/Quillmar.app"}));
    EXPECT_TRUE(shown("installProgress"));
    for (const char* button : {"installCancel", "installAccept", "installChangePath", "installRunWithoutInstall"})
        EXPECT_FALSE(enabled(button)) << button;
    // Qt doesn't act on mouse clicks for disabled widgets, so the three choices stay as they were
    // and the second click on the accept button sends no second request.
    for (const char* row : {"installStartMenu", "installDesktopIcon", "installPrinter"}) clickNamed(row);
    EXPECT_EQ(ticked(), (std::vector<bool>{false, true, false}));
    clickNamed("installAccept");
    EXPECT_EQ(script.count("install_install_me"), 1);
    EXPECT_TRUE(dialogTags().isEmpty());

    ASSERT_TRUE(script.heldInstall);
    script.heldInstall->error("not supported", "install_install_me: not supported on this platform");
    script.heldInstall.reset();
    // The page handles the refusal once the event loop has run, so the dialog and the buttons are
    // checked after this.
    settle();
    // An ASSERT, because the next line takes the front of the list and that needs an element.
    ASSERT_EQ(dialogTags().size(), 1);
    EXPECT_TRUE(dialogTags().front().contains("install-not-available-tip")) << dialogTags().front().toStdString();
    EXPECT_FALSE(shown("installProgress"));
    for (const char* button : {"installCancel", "installAccept", "installChangePath", "installRunWithoutInstall"})
        EXPECT_TRUE(enabled(button)) << button;
    // The choices made before the attempt survive the refusal: from false, true, false this click
    // turns on just the third.
    clickNamed("installPrinter");
    EXPECT_EQ(ticked(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(loggedPart("the installation was refused: install_install_me: not supported on this platform"));
}

TEST_F(InstallPageTest, AnInstallationTheCoreAcceptsKeepsThePageInstalling) {
    // Clears the scripted error, so the core takes the request instead of refusing it. The page
    // then stays in its installing state, with the progress shown and Cancel disabled.
    script.installMeError.reset();
    openPage();
    clickNamed("installAccept");
    EXPECT_EQ(installArgs(), (std::vector<std::string>{" startmenu desktopicon", "/Applications/Quillmar.app"}));
    EXPECT_TRUE(shown("installProgress"));
    EXPECT_FALSE(enabled("installCancel"));
    EXPECT_TRUE(dialogTags().isEmpty());
}

TEST_F(InstallPageTest, WithEveryChoiceOffTheOptionsTextIsEmpty) {
    // An empty object ticks all three boxes, so one click on each turns everything off. From the
    // usual true, true, false the same clicks would have left the printer on.
    script.installOptions = "{}";
    openPage();
    for (const char* row : {"installStartMenu", "installDesktopIcon", "installPrinter"}) clickNamed(row);
    clickNamed("installAccept");
    EXPECT_EQ(installArgs(), (std::vector<std::string>{"", "/Applications/Quillmar.app"}));
}

TEST_F(InstallPageTest, APickedDirectoryGivesTheApplicationsPlaceUnderIt) {
    script.appName = "Acme Remote";
    // The first question is answered with a directory and the second is cancelled.
    picker->answers = {QStringLiteral("/home/ann/apps"), std::nullopt};
    openPage();
    clickNamed("installChangePath");
    // The picker is asked to start at the path shown at that moment, which is still the initial
    // one here.
    ASSERT_EQ(picker->asked, (std::vector<QString>{"/Applications/Quillmar.app"}));
    EXPECT_EQ(find<QLineEdit>("installPath")->text(), "/home/ann/apps/Acme Remote");
    // Cancelling the next question keeps the path, and the install sends the path shown.
    clickNamed("installChangePath");
    EXPECT_EQ(picker->asked.back(), "/home/ann/apps/Acme Remote");
    EXPECT_EQ(find<QLineEdit>("installPath")->text(), "/home/ann/apps/Acme Remote");
    // One query for the name covers opening the page and both questions; the cancelled one adds
    // none.
    EXPECT_EQ(script.count("main_get_app_name"), 1);
    clickNamed("installAccept");
    EXPECT_EQ(installArgs(), (std::vector<std::string>{" startmenu desktopicon", "/home/ann/apps/Acme Remote"}));
}

TEST_F(InstallPageTest, ThePrinterRowNamesTheApplicationWithoutTheKeysBraces) {
    script.appName = "Acme Remote";
    openPage();
    const QString text = box("installPrinter")->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Install Acme Remote Printer"))) << text.toStdString();
    // Looks for any brace, so a name put between braces that were left standing would fail too.
    EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
}

TEST_F(InstallPageTest, TheAgreementLinkOpensThePrivacyStatement) {
    QList<QUrl> launched;
    // Replaces the opening of links by a list, so no browser starts. The list is captured by
    // reference and has to outlive the click.
    common::ShellWindow::of(*instance).context().launchUrl = [&launched](const QUrl& url) { launched << url; };
    openPage();
    const QUrl privacy(QString::fromUtf8(common::maker::kPrivacyStatementUrl));
    EXPECT_EQ(find("installLicenseLink")->toolTip(), privacy.toString());
    clickNamed("installLicenseLink");
    EXPECT_EQ(launched, QList<QUrl>{privacy});
}

TEST_F(InstallPageTest, CancelClosesTheWindowWithoutInstalling) {
    openPage();
    clickNamed("installCancel");
    // Closing goes through the host, which records the window's id; 0 is the window this fixture
    // opened.
    EXPECT_EQ(host.closed, (std::vector<host_api::WindowId>{0}));
    EXPECT_EQ(script.count("install_install_me"), 0);
}

// The page as the user sees it, in both themes, with the English texts.
class InstallPagePictures : public InstallPageTest, public ::testing::WithParamInterface<theme::Brightness> {};

TEST_P(InstallPagePictures, ThePageAndTheRefusal) {
    // The table is a view with a length and need not end in a null character, so its size is
    // passed along when it is converted.
    const std::string_view table = core::state::builtInTables().front().table;
    for (const QString& line : QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size())).split(u'\n')) {
        const qsizetype tab = line.indexOf(u'\t');
        // Each line is a key, a tab and a text: "a", tab, "b" stores "b" under "a". Lines without
        // a tab give -1 and those with an empty key give 0, and both are skipped.
        if (tab > 0) script.translations[line.left(tab).toStdString()] = line.mid(tab + 1).toStdString();
    }
    const bool dark = GetParam() == theme::Brightness::dark;
    // Set before the page is built, so its first picture is already in the right theme.
    common::ShellWindow::of(*instance).context().brightness.set(GetParam());
    openPage();
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    // The first pass pictures the untouched page and then clicks the accept button. The core
    // refuses, so the second pass pictures the page with the refusal over it.
    for (const char* file : {"install-page", "install-refused"}) {
        const QImage shown = testing::saveScreenshot(&root, QLatin1String(file) + suffix);
        // A blank or barely painted window has few colours and fails here.
        EXPECT_GT(testing::distinctColours(shown), 20) << file;
        const double light = testing::meanLightness(shown, shown.rect());
        // A mean of exactly 128 fails in both themes, as both comparisons are strict.
        EXPECT_TRUE(dark ? light < 128 : light > 128) << file << " " << light;
        clickNamed("installAccept");
    }
}

// The lambda gives each instance a readable suffix; GoogleTest needs these to be unique and free
// of characters such as '-'.
INSTANTIATE_TEST_SUITE_P(Themes, InstallPagePictures,
                         ::testing::Values(theme::Brightness::light, theme::Brightness::dark), [](const auto& info) {
                             return std::string(info.param == theme::Brightness::dark ? "dark" : "light");
                         });

}  // namespace
}  // namespace quillmar
