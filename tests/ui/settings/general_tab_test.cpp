// The General tab over the fake core: its rows per build kind, what the theme, language, codec,
// recording, texture and service rows store, and the wallpaper test's count-down in virtual time.

#include "ui/desktop/pages/settings/general_tab.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "tests/ui/support/settings_test_window.h"
#include "ui/common/widgets/combo_box.h"

namespace quillmar::desktop::settings {
namespace {

using testing::SettingsTestWindow;

// The tab of the window's settings, shown and settled (its answers of the core have arrived).
QWidget* showGeneral(SettingsTestWindow& window) {
    // Showing the tab only starts its questions to the core. Without the settle that follows, a
    // test would look for rows that wait on an answer, such as the language list, before they
    // could exist.
    QWidget* tab = window.show(makeGeneralTab(window.settings()));
    SettingsTestWindow::settle();
    return tab;
}

// Collects the option keys of the check boxes in the order the search of the widget tree returns
// them. Callers compare the whole list, so a row that is moved fails a test just as a missing or
// extra one does.
QStringList checkBoxKeys(QWidget* tab) {
    QStringList keys;
    // The controls have no meta-object of their own: they are found by object name.
    for (QWidget* box : tab->findChildren<QWidget*>(QRegularExpression("^optionCheckBox:"))) {
        // The cast is unchecked, so the prefix "optionCheckBox:" must be kept for OptionCheckBox
        // objects; another widget named that way would be read as the wrong type.
        keys << static_cast<OptionCheckBox*>(box)->key();
    }
    return keys;
}

// The defaults describe an ordinary build, so each case names only what differs from it. The keys
// are the check boxes expected on the tab, in order.
struct BuildCase {
    // Also becomes the last part of the test's name, so it must be unique among the cases and made
    // of letters, digits or underscores.
    const char* name;
    bool customClient = false;
    bool outgoingOnly = false;
    bool incomingOnly = false;
    // The core can remove the wallpaper, has a hardware codec and shows "allow-linux-headless".
    bool everything = false;
    bool serviceCard = true;
    QStringList keys;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

class GeneralRowsTest : public ::testing::TestWithParam<BuildCase> {};

// Checks each build twice: first the widgets on the real tab, then the plain list from
// generalRows(). The second check catches a row rule and the built tab drifting apart.
TEST_P(GeneralRowsTest, ShowsTheRowsOfTheBuild) {
    const BuildCase& c = GetParam();
    SettingsTestWindow window;
    window.core.customClient = c.customClient;
    window.core.outgoingOnly = c.outgoingOnly;
    window.core.incomingOnly = c.incomingOnly;
    if (c.everything) {
        window.core.answers.mainSupportRemoveWallpaper = [] { return true; };
        window.core.answers.mainHasHwcodec = [] { return true; };
        window.core.answers.mainShowOption = [](const QString& key) { return key == "allow-linux-headless"; };
    }
    QWidget* tab = showGeneral(window);
    EXPECT_EQ(checkBoxKeys(tab), c.keys);
    // Of the cards checked here only Service depends on the build: it is absent when the build is
    // outgoing only. Theme and Recording must be there in every case.
    EXPECT_EQ(tab->findChild<QWidget*>("settingsCard:Service") != nullptr, c.serviceCard);
    EXPECT_NE(tab->findChild<QWidget*>("settingsCard:Theme"), nullptr);
    EXPECT_NE(tab->findChild<QWidget*>("settingsCard:Recording"), nullptr);

    // The rules give the same rows, less the ones that wait for the core's answers.
    const GeneralFacts facts{.outgoingOnly = c.outgoingOnly,
                             .incomingOnly = c.incomingOnly,
                             .customClient = c.customClient,
                             .linuxHeadless = c.everything};
    // generalRows() lists the wallpaper row without knowing whether the core can remove a
    // wallpaper, so the loop drops it unless the case says so. For outgoingOnly nothing is
    // dropped, as everything is true, yet its keys lack the wallpaper: there the rules themselves
    // must leave it out.
    QStringList ruleKeys;
    for (const GeneralRow& row : generalRows(facts)) {
        if (row.kind != GeneralRowKind::wallpaper || c.everything) {
            ruleKeys << QLatin1String(row.key);
        }
    }
    QStringList shown = c.keys;
    // The codec row is not among the rows generalRows() gives, so it is taken out of the expected
    // keys before comparing. In cases without that row this removes nothing.
    shown.removeAll("enable-hwcodec");
    EXPECT_EQ(ruleKeys, shown);
}

// The rows of a build with no special kind and no extra core abilities, in tab order. The
// customised case is this list less its last key, enable-check-update.
const QStringList kOrdinaryKeys = {
    "allow-auto-record-incoming",          "allow-auto-record-outgoing", "enable-confirm-closing-tabs", "enable-abr",
    "enable-open-new-connections-in-tabs", "use-texture-render",         "enable-check-update"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(BuildKinds, GeneralRowsTest, ::testing::Values(
    BuildCase{.name = "ordinary", .keys = kOrdinaryKeys},
    BuildCase{.name = "customised", .customClient = true,
              .keys = {"allow-auto-record-incoming", "allow-auto-record-outgoing", "enable-confirm-closing-tabs",
                       "enable-abr", "enable-open-new-connections-in-tabs", "use-texture-render"}},
    BuildCase{.name = "outgoingOnly", .outgoingOnly = true, .everything = true, .serviceCard = false,
              .keys = {"enable-hwcodec", "allow-auto-record-outgoing", "enable-confirm-closing-tabs", "enable-abr",
                       "enable-open-new-connections-in-tabs", "use-texture-render", "enable-check-update",
                       "allow-linux-headless"}},
    BuildCase{.name = "incomingOnly", .incomingOnly = true, .everything = true,
              .keys = {"enable-hwcodec", "allow-auto-record-incoming", "enable-abr", "allow-remove-wallpaper",
                       "allow-linux-headless"}},
    BuildCase{.name = "ordinaryWithEverything", .everything = true,
              .keys = {"enable-hwcodec", "allow-auto-record-incoming", "allow-auto-record-outgoing",
                       "enable-confirm-closing-tabs", "enable-abr", "allow-remove-wallpaper",
                       "enable-open-new-connections-in-tabs", "use-texture-render", "enable-check-update",
                       "allow-linux-headless"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct StoredDefaultCase {
    const char* name;
    bool customClient;
    const char* theme;  // what "Follow System" stores
    const char* lang;   // what "Default" stores
};

// Both tests run once per build. Going back to the default stores an empty value in an ordinary
// build, but the explicit word, "system" or "default", in a customised one.
class GeneralDefaultsTest : public ::testing::TestWithParam<StoredDefaultCase> {};

TEST_P(GeneralDefaultsTest, FollowSystemStoresTheDefaultTheme) {
    SettingsTestWindow window;
    window.core.customClient = GetParam().customClient;
    // Starting from dark makes the click on the system row a real change, so exactly one theme
    // change is expected.
    window.core.localOptions.insert("theme", "dark");
    QWidget* tab = showGeneral(window);
    auto* system = tab->findChild<Radio*>("settingsRadio:system");
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->button()->isChecked());
    EXPECT_TRUE(tab->findChild<Radio*>("settingsRadio:dark")->button()->isChecked());
    QTest::mouseClick(system, Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.themeChanges, QList<theme::ThemeMode>{theme::ThemeMode::system});
    // A key that is absent reads as a null string, which equals an empty one, so the ordinary case
    // accepts both an empty stored value and a removed one.
    EXPECT_EQ(window.core.localOptions.value("theme"), QString::fromUtf8(GetParam().theme));
    // The tab was rebuilt and shows the new choice.
    EXPECT_TRUE(tab->findChild<Radio*>("settingsRadio:system")->button()->isChecked());
}

TEST_P(GeneralDefaultsTest, DefaultStoresTheDefaultLanguage) {
    SettingsTestWindow window;
    window.core.customClient = GetParam().customClient;
    window.core.localOptions.insert("lang", "fr");
    window.core.answers.mainGetLangs = [] { return QStringLiteral(R"([["fr","Français"],["de","Deutsch"]])"); };
    QWidget* tab = showGeneral(window);
    auto* combo = tab->findChild<widgets::ComboBox*>("languageComboBox");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentValue(), QStringLiteral("Français"));
    // Raises the signal directly instead of opening the list. Entry 0 is "Default", which stands
    // before the languages the core gives.
    emit combo->activated(0);
    SettingsTestWindow::settle();
    const QString expected = QString::fromUtf8(GetParam().lang);
    EXPECT_EQ(window.core.localOptions.value("lang"), expected);
    EXPECT_EQ(window.reloads, 1);
    // The core is told the same value that was stored, so the ordinary build expects the call with
    // nothing between the brackets. On failure the recorded calls are printed.
    EXPECT_TRUE(window.core.calls.contains("main_change_language(" + expected + ")"))
        << window.core.calls.join('\n').toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Builds, GeneralDefaultsTest, ::testing::Values(
    StoredDefaultCase{"ordinary",   false, "",       ""},
    StoredDefaultCase{"customised", true,  "system", "default"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(GeneralLanguage, ACodeTwiceKeepsItsFirstPlaceAndLastNameAndAnUnknownStoredOneShowsDefault) {
    SettingsTestWindow window;
    window.core.localOptions.insert("lang", "xx");
    window.core.answers.mainGetLangs = [] {
        return QStringLiteral(R"([["fr","French"],["de","Deutsch"],["fr","Français"]])");
    };
    QWidget* tab = showGeneral(window);
    auto* combo = tab->findChild<widgets::ComboBox*>("languageComboBox");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentValue(), QStringLiteral("Default"));
    // Three entries came from the core, but the second "fr" only renames the first: the list is
    // Default, Français, Deutsch, hence a count of 3.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Français"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Deutsch"));
    // Entry 1 shows "Français", but what must be stored is its code, "fr".
    emit combo->activated(1);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.localOptions.value("lang"), QStringLiteral("fr"));
}

TEST(GeneralLanguage, NothingShowsWhenTheListFailsAndAFixedLanguageCannotChange) {
    SettingsTestWindow window;
    window.core.failing << "main_get_langs";
    EXPECT_EQ(showGeneral(window)->findChild<widgets::ComboBox*>("languageComboBox"), nullptr);

    // A second window with its own core: here the list arrives, so the box is shown, but the fixed
    // option leaves it disabled.
    SettingsTestWindow fixed;
    fixed.core.fixedOptions << "lang";
    fixed.core.answers.mainGetLangs = [] { return QStringLiteral(R"([["de","Deutsch"]])"); };
    auto* combo = showGeneral(fixed)->findChild<widgets::ComboBox*>("languageComboBox");
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEnabled());
}

TEST(GeneralTheme, AFixedThemeDisablesEveryRow) {
    SettingsTestWindow window;
    window.core.fixedOptions << "theme";
    QWidget* tab = showGeneral(window);
    const QList<QWidget*> radios = tab->findChildren<QWidget*>(QRegularExpression("^settingsRadio:"));
    // The exact count keeps the loop below from passing with no rows found, which would check
    // nothing.
    ASSERT_EQ(radios.size(), 3);
    for (QWidget* radio : radios) {
        EXPECT_FALSE(static_cast<Radio*>(radio)->button()->isEnabled());
        QTest::mouseClick(radio, Qt::LeftButton);
    }
    SettingsTestWindow::settle();
    EXPECT_TRUE(window.themeChanges.isEmpty());
}

TEST(GeneralCodec, TheCheckRunsOnlyWhenSwitchedOnEveryTime) {
    SettingsTestWindow window;
    // Only mainHasVram is answered here, not mainHasHwcodec, so this also shows that the codec row
    // appears on the strength of video memory support alone.
    window.core.answers.mainHasVram = [] { return true; };
    window.core.options.insert("enable-hwcodec", "N");
    QWidget* tab = showGeneral(window);
    auto* box = tab->findChild<OptionCheckBox*>("optionCheckBox:enable-hwcodec");
    ASSERT_NE(box, nullptr);
    // Counts the recorded calls afresh at each use. From the stored "N" the clicks go on, off, on,
    // and the count goes 1, 1, 2: switching off adds none, and switching on again checks again.
    const auto checks = [&] { return window.core.calls.count("main_check_hwcodec()"); };
    QTest::mouseClick(box->box(), Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(checks(), 1);
    QTest::mouseClick(box->box(), Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.options.value("enable-hwcodec"), QStringLiteral("N"));
    EXPECT_EQ(checks(), 1);
    QTest::mouseClick(box->box(), Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(checks(), 2);
}

// The core is asked for a 5 second test, but the button rests for 6 ticks: "5 s" at once, "4 s"
// after 1000 ms, "0 s" after 5000 ms, and "Test" again at 6000 ms.
TEST(GeneralWallpaper, TestIsInactiveForSixSecondsCountingDown) {
    SettingsTestWindow window;
    window.core.answers.mainSupportRemoveWallpaper = [] { return true; };
    window.core.options.insert("allow-remove-wallpaper", "Y");
    QWidget* tab = showGeneral(window);
    auto* test = tab->findChild<QPushButton*>("countDownButton:Test");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->text(), QStringLiteral("Test"));
    QTest::mouseClick(test, Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.calls.count("main_test_wallpaper(5)"), 1);
    EXPECT_EQ(test->text(), QStringLiteral("5 s"));
    EXPECT_FALSE(test->isEnabled());
    window.timers.advance(1000);
    EXPECT_EQ(test->text(), QStringLiteral("4 s"));
    window.timers.advance(4000);
    EXPECT_EQ(test->text(), QStringLiteral("0 s"));
    // A click during the rest must be ignored; the last line proves it, as the core has still been
    // called only once.
    QTest::mouseClick(test, Qt::LeftButton);
    window.timers.advance(999);
    EXPECT_FALSE(test->isEnabled());
    window.timers.advance(1);
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(test->text(), QStringLiteral("Test"));
    EXPECT_EQ(window.core.calls.count("main_test_wallpaper(5)"), 1);
}

TEST(GeneralWallpaper, TheTestShowsOnlyWhileTheOptionIsOn) {
    SettingsTestWindow window;
    window.core.answers.mainSupportRemoveWallpaper = [] { return true; };
    // The core's support alone gives the check box; the Test button also needs the option switched
    // on, which is not yet the case.
    QWidget* tab = showGeneral(window);
    EXPECT_EQ(tab->findChild<QPushButton*>("countDownButton:Test"), nullptr);
    auto* box = tab->findChild<OptionCheckBox*>("optionCheckBox:allow-remove-wallpaper");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->box(), Qt::LeftButton);
    SettingsTestWindow::settle();
    SettingsTestWindow::settle();
    EXPECT_NE(tab->findChild<QPushButton*>("countDownButton:Test"), nullptr);
}

TEST(GeneralAudio, AChosenDeviceIsSetAndTheTabShowsIt) {
    SettingsTestWindow window;
    window.audioDevices = {"System Sound", "Microphone"};
    window.audioDevice = "System Sound";
    QWidget* tab = showGeneral(window);
    auto* combo = tab->findChild<widgets::ComboBox*>("audioInputComboBox");
    ASSERT_NE(combo, nullptr);
    EXPECT_NE(tab->findChild<QWidget*>("settingsCard:Audio Input Device"), nullptr);
    EXPECT_EQ(combo->currentValue(), QStringLiteral("System Sound"));
    // Unlike the language list, this one has no entry in front of the devices, so 1 is the second
    // device, "Microphone".
    emit combo->activated(1);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.audioChosen, QStringList{"Microphone"});
    // Looked up again because the choice rebuilds the tab's content, after which the earlier
    // pointer must not be used.
    auto* rebuilt = tab->findChild<widgets::ComboBox*>("audioInputComboBox");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->currentValue(), QStringLiteral("Microphone"));
}

TEST(GeneralAudio, AnOutgoingOnlyBuildHasNoAudioCard) {
    SettingsTestWindow window;
    window.core.outgoingOnly = true;
    // With a device present, the missing card can only come from the kind of build and not from an
    // empty list.
    window.audioDevices = {"Microphone"};
    EXPECT_EQ(showGeneral(window)->findChild<QWidget*>("settingsCard:Audio Input Device"), nullptr);
}

TEST(GeneralRecording, AChosenDirectoryIsStoredAndShownAndACancelChangesNothing) {
    SettingsTestWindow window;
    QTemporaryDir current;
    QTemporaryDir chosen;
    // Answers as a core would: the stored directory if there is one, else the current one. The tab
    // must ask for the user's directory, so root has to be false.
    window.core.answers.mainVideoSaveDirectory = [&](bool root) {
        EXPECT_FALSE(root);
        const QString stored = window.core.localOptions.value("video-save-directory");
        return stored.isEmpty() ? current.path() : stored;
    };
    QWidget* tab = showGeneral(window);
    auto* change = tab->findChild<QPushButton*>("settingsButton:Change");
    ASSERT_NE(change, nullptr);
    // No directory has been set as picked yet, so this first round acts as a cancel: the dialog
    // opens at the current directory and nothing is stored.
    QTest::mouseClick(change, Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.pickerStarts, QStringList{current.path()});
    EXPECT_FALSE(window.core.localOptions.contains("video-save-directory"));

    window.pickedDirectory = chosen.path();
    QTest::mouseClick(change, Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.localOptions.value("video-save-directory"), chosen.path());
    auto* path = tab->findChild<QLabel*>("recordingDirectory");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), chosen.path());
    // The underline marks a link. It needs a directory that exists, which is why this test uses
    // real temporary ones.
    EXPECT_TRUE(path->font().underline());
    QTest::mouseClick(path, Qt::LeftButton);
    EXPECT_EQ(window.launched, QList<QUrl>{QUrl::fromLocalFile(chosen.path())});
}

TEST(GeneralRecording, AMissingDirectoryIsNotALinkAndAFixedOneCannotChange) {
    SettingsTestWindow window;
    window.core.answers.mainVideoSaveDirectory = [](bool) { return QStringLiteral("/nonexistent/Movies"); };
    window.core.fixedOptions << "video-save-directory";
    QWidget* tab = showGeneral(window);
    auto* path = tab->findChild<QLabel*>("recordingDirectory");
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->font().underline());
    QTest::mouseClick(path, Qt::LeftButton);
    EXPECT_TRUE(window.launched.isEmpty());
    EXPECT_FALSE(tab->findChild<QPushButton*>("settingsButton:Change")->isEnabled());
}

TEST(GeneralTexture, ReadThroughTheCoreAndStoredExplicitlyInEveryBuild) {
    SettingsTestWindow window;
    // The answer follows the stored option, so the box can only become ticked if the click stored
    // "Y" where the core reads it.
    window.core.answers.mainGetUseTextureRender = [&] {
        return window.core.localOptions.value("use-texture-render") == QLatin1String("Y");
    };
    QWidget* tab = showGeneral(window);
    auto* box = tab->findChild<OptionCheckBox*>("optionCheckBox:use-texture-render");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->checked());
    QTest::mouseClick(box->box(), Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.localOptions.value("use-texture-render"), QStringLiteral("Y"));
    EXPECT_TRUE(box->checked());
    QTest::mouseClick(box->box(), Qt::LeftButton);
    SettingsTestWindow::settle();
    // Switching off must store "N" itself, not clear the option or remove it.
    EXPECT_EQ(window.core.localOptions.value("use-texture-render"), QStringLiteral("N"));
}

TEST(GeneralService, StartStoresTheFlagAndTheButtonRestsForASecond) {
    SettingsTestWindow window;
    // "Y" means the service is stopped, so the card offers Start; starting it clears the flag.
    window.core.options.insert("stop-service", "Y");
    QWidget* tab = showGeneral(window);
    auto* start = tab->findChild<QPushButton*>("settingsButton:Start");
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.options.value("stop-service"), QString());
    EXPECT_FALSE(start->isEnabled());
    window.timers.advance(999);
    EXPECT_FALSE(start->isEnabled());
    window.timers.advance(1);
    SettingsTestWindow::settle();
    EXPECT_TRUE(start->isEnabled());
    // The same button object changes from Start to Stop, so code that keeps a pointer to it across
    // the click relies on it not being replaced.
    EXPECT_EQ(start->objectName(), QStringLiteral("settingsButton:Stop"));
}

TEST(GeneralService, ARefusedAdministratorCheckKeepsTheService) {
    SettingsTestWindow window;
    window.core.installed = true;
    window.core.superUserGranted = false;
    QWidget* tab = showGeneral(window);
    auto* stop = tab->findChild<QPushButton*>("settingsButton:Stop");
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    SettingsTestWindow::settle();
    // Checks that the key is absent, not just empty: after a refusal nothing at all may be
    // written.
    EXPECT_FALSE(window.core.options.contains("stop-service"));
    EXPECT_EQ(window.mainWindowShown, 1);
    window.timers.advance(1000);
    SettingsTestWindow::settle();
    // Once the second has passed the button must be usable again and still offer Stop, since the
    // service was left as it was.
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(stop->objectName(), QStringLiteral("settingsButton:Stop"));
}

}  // namespace
}  // namespace quillmar::desktop::settings
