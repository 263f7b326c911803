// The settings' rules over the fake core: which tabs a build lists, where the page starts, and how
// an option check box reads, writes and reads back its key.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include <optional>
#include <vector>

#include "tests/ui/support/settings_test_window.h"
#include "ui/desktop/pages/desktop_setting_page.h"

namespace quillmar::desktop {
namespace {

using testing::SettingsTestWindow;
using Key = SettingsTabKey;

// The expected tabs are compared as a vector, so their order counts as well as their presence.
struct TabKeysCase {
    const char* name;
    SettingsBuildFacts facts;
    std::vector<SettingsTabKey> expected;
};

void PrintTo(const TabKeysCase& c, std::ostream* out) { *out << c.name; }

class TabKeysTest : public ::testing::TestWithParam<TabKeysCase> {};

// Works on plain facts without a window or a core. The facts combine by removal: with
// incomingOnly, display and plugin go even though pluginFeature is on, while disableSettings drops
// safety and network but keeps display. General and about survive with everything switched off.
TEST_P(TabKeysTest, ListsTheTabsOfTheBuild) { EXPECT_EQ(settingsTabKeys(GetParam().facts), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(BuildFacts, TabKeysTest, ::testing::Values(
    TabKeysCase{"ordinary", {}, {Key::general, Key::safety, Key::network, Key::display, Key::account, Key::about}},
    TabKeysCase{"pluginsOn", {.pluginFeature = true},
                {Key::general, Key::safety, Key::network, Key::display, Key::plugin, Key::account, Key::about}},
    TabKeysCase{"outgoingOnly", {.outgoingOnly = true, .pluginFeature = true},
                {Key::general, Key::network, Key::display, Key::plugin, Key::account, Key::about}},
    TabKeysCase{"incomingOnly", {.incomingOnly = true, .pluginFeature = true},
                {Key::general, Key::safety, Key::network, Key::account, Key::about}},
    TabKeysCase{"settingsDisabled", {.disableSettings = true},
                {Key::general, Key::display, Key::account, Key::about}},
    TabKeysCase{"accountsDisabled", {.disableAccount = true},
                {Key::general, Key::safety, Key::network, Key::display, Key::about}},
    TabKeysCase{"securityHidden", {.hideSecuritySettings = true},
                {Key::general, Key::network, Key::display, Key::account, Key::about}},
    TabKeysCase{"networkHidden", {.hideNetworkSettings = true},
                {Key::general, Key::safety, Key::display, Key::account, Key::about}},
    TabKeysCase{"everythingOff", {.outgoingOnly = true, .incomingOnly = true, .disableSettings = true,
                                  .disableAccount = true, .hideSecuritySettings = true,
                                  .hideNetworkSettings = true, .pluginFeature = true},
                {Key::general, Key::about}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TabKeys, ReadFromTheCoreOnceAndKeptForTheWindow) {
    SettingsTestWindow window;
    // Both values must be set before the first call of tabKeys(), which is when the facts are
    // read.
    window.core.buildinOptions.insert("hide-network-settings", "Y");
    window.core.pluginFeature = true;
    // A copy, not a reference, so that the later comparison would notice if the kept list itself
    // changed.
    const std::vector<Key> first = window.settings().tabKeys();
    EXPECT_EQ(first,
              (std::vector<Key>{Key::general, Key::safety, Key::display, Key::plugin, Key::account, Key::about}));
    // Later changes of the build-in options or of the plugin feature change nothing.
    window.core.buildinOptions.clear();
    window.core.pluginFeature = false;
    window.core.outgoingOnly = true;
    EXPECT_EQ(window.settings().tabKeys(), first);
}

TEST(TabKeys, OnlyTheTextYHidesATab) {
    SettingsTestWindow window;
    window.core.buildinOptions.insert("hide-security-settings", "y");
    window.core.buildinOptions.insert("hide-network-settings", "Y");
    // Reads the facts straight from the core, without the list the window's settings keep. The
    // lower-case "y" leaves security shown, while "Y" hides network, so the comparison is exact.
    const SettingsBuildFacts facts = SettingsBuildFacts::read(window.core);
    EXPECT_FALSE(facts.hideSecuritySettings);
    EXPECT_TRUE(facts.hideNetworkSettings);
}

TEST(TabKeys, NamesAndTextForms) {
    // Printer is included although no build here lists it: its name must still survive the way to
    // text and back.
    for (Key key :
         {Key::general, Key::safety, Key::network, Key::display, Key::plugin, Key::account, Key::printer, Key::about}) {
        EXPECT_EQ(settingsTabKeyFromName(settingsTabKeyName(key)), key);
        EXPECT_EQ(settingsTabKeyText(key), "SettingsTabKey." + settingsTabKeyName(key));
    }
    EXPECT_EQ(settingsTabKeyText(Key::safety), QStringLiteral("SettingsTabKey.safety"));
    // Names match by exact case, and text that names no tab gives an empty optional instead of
    // some default tab.
    EXPECT_EQ(settingsTabKeyFromName(u"Safety"), std::nullopt);
    EXPECT_EQ(settingsTabKeyFromName(u""), std::nullopt);
}

// An initial page the build does not list falls back to the first listed one: safety in an
// outgoing-only build starts on general, and so does printer in an ordinary build.
struct StartCase {
    const char* name;
    bool outgoingOnly;
    SettingsTabKey initialPage;
    SettingsTabKey expected;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class InitialPageTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(InitialPageTest, StartsOnTheInitialPageWhenListedElseOnTheFirst) {
    SettingsTestWindow window;
    // Has to precede the page, which picks its starting tab from the list while it is being built.
    window.core.outgoingOnly = GetParam().outgoingOnly;
    DesktopSettingPage page(window.settings(), GetParam().initialPage);
    EXPECT_EQ(page.selectedTab(), GetParam().expected);
    // The selection and the shown widget are separate states; a fallback that updated just one of
    // them would fail here.
    EXPECT_EQ(page.currentPage(), page.page(GetParam().expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Starts, InitialPageTest, ::testing::Values(
    StartCase{"listed",             false, Key::account, Key::account},
    StartCase{"notListed",          true,  Key::safety,  Key::general},
    StartCase{"printerNeverListed", false, Key::printer, Key::general}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

enum class Toggle { box, row };

// The key's prefix decides the default: "enable-" keys and keys of neither family are on unless
// "N", "allow-" keys are off unless "Y". An ordinary build stores the default of the two prefixed
// families as an empty value, a custom client writes "Y" or "N" outright, and other keys are
// written outright in both. So "enable-abr" at "N" stores an empty value when ticked in an
// ordinary build, but "Y" in a custom client.
struct CheckBoxCase {
    const char* name;
    const char* key;
    bool customClient;
    const char* stored;
    bool shows;
    // What the first change stores, then the change back.
    const char* firstStores;
    const char* secondStores;
};

void PrintTo(const CheckBoxCase& c, std::ostream* out) { *out << c.name; }

// The box and its label must act alike, so tests can go one way by the first and back by the
// second. Settling is part of the step because the write and the reading back finish
// asynchronously.
void toggle(OptionCheckBox& box, Toggle how) {
    if (how == Toggle::box) {
        QTest::mouseClick(box.box(), Qt::LeftButton);
    } else {
        QTest::mouseClick(box.label(), Qt::LeftButton);
    }
    SettingsTestWindow::settle();
}

class OptionCheckBoxFlagsTest : public ::testing::TestWithParam<CheckBoxCase> {};

TEST_P(OptionCheckBoxFlagsTest, ShowsTheStoredFlagAndStoresByFamilyAndBuild) {
    const CheckBoxCase& c = GetParam();
    // Each scope gets a fresh window, so what one round stored cannot reach the other. The same
    // table has to hold for global and local options.
    for (const bool isServer : {true, false}) {
        SCOPED_TRACE(isServer ? "global" : "local");
        SettingsTestWindow window;
        window.core.customClient = c.customClient;
        QMap<QString, QString>& scope = isServer ? window.core.options : window.core.localOptions;
        // An empty value in the table leaves the key out entirely, so the box is tested against a
        // missing key and not one stored as empty.
        if (*c.stored != '\0') {
            scope.insert(c.key, c.stored);
        }
        std::vector<bool> updates;
        auto* box = new OptionCheckBox(*window.context, "label", c.key,
                                       {.isServer = isServer, .update = [&](bool on) { updates.push_back(on); }});
        window.show(box);
        EXPECT_EQ(box->checked(), c.shows);
        EXPECT_EQ(box->box()->isChecked(), c.shows);

        toggle(*box, Toggle::box);
        // value() gives a null string for a missing key, and Qt compares that equal to an empty
        // one. The check therefore accepts both a removed key and one stored empty.
        EXPECT_EQ(scope.value(c.key), QString::fromUtf8(c.firstStores));
        // checked() is the widget's own state and isChecked() that of the inner button; both are
        // compared so that they cannot drift apart.
        EXPECT_EQ(box->checked(), !c.shows);
        EXPECT_EQ(box->box()->isChecked(), !c.shows);

        toggle(*box, Toggle::row);
        EXPECT_EQ(scope.value(c.key), QString::fromUtf8(c.secondStores));
        EXPECT_EQ(box->checked(), c.shows);
        // Exactly one call per change, in order, each with the state after that change; an extra
        // call on building the box would show up here as well.
        EXPECT_EQ(updates, (std::vector<bool>{!c.shows, c.shows}));
        // The other scope is never written.
        const QMap<QString, QString>& other = isServer ? window.core.localOptions : window.core.options;
        EXPECT_FALSE(other.contains(c.key));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(FamiliesBuildsAndValues, OptionCheckBoxFlagsTest, ::testing::Values(
    CheckBoxCase{"enableOrdinaryUnset",   "enable-abr",        false, "",  true,  "N", ""},
    CheckBoxCase{"enableOrdinaryY",       "enable-abr",        false, "Y", true,  "N", ""},
    CheckBoxCase{"enableOrdinaryN",       "enable-abr",        false, "N", false, "",  "N"},
    CheckBoxCase{"enableCustomUnset",     "enable-abr",        true,  "",  true,  "N", "Y"},
    CheckBoxCase{"enableCustomY",         "enable-abr",        true,  "Y", true,  "N", "Y"},
    CheckBoxCase{"enableCustomN",         "enable-abr",        true,  "N", false, "Y", "N"},
    CheckBoxCase{"allowOrdinaryUnset",    "allow-remove-wallpaper", false, "",  false, "Y", ""},
    CheckBoxCase{"allowOrdinaryY",        "allow-remove-wallpaper", false, "Y", true,  "",  "Y"},
    CheckBoxCase{"allowOrdinaryN",        "allow-remove-wallpaper", false, "N", false, "Y", ""},
    CheckBoxCase{"allowCustomUnset",      "allow-remove-wallpaper", true,  "",  false, "Y", "N"},
    CheckBoxCase{"allowCustomY",          "allow-remove-wallpaper", true,  "Y", true,  "N", "Y"},
    CheckBoxCase{"allowCustomN",          "allow-remove-wallpaper", true,  "N", false, "Y", "N"},
    CheckBoxCase{"otherOrdinaryUnset",    "i444",              false, "",  true,  "N", "Y"},
    CheckBoxCase{"otherOrdinaryY",        "i444",              false, "Y", true,  "N", "Y"},
    CheckBoxCase{"otherOrdinaryN",        "i444",              false, "N", false, "Y", "N"},
    CheckBoxCase{"otherCustomUnset",      "i444",              true,  "",  true,  "N", "Y"},
    CheckBoxCase{"otherCustomY",          "i444",              true,  "Y", true,  "N", "Y"},
    CheckBoxCase{"otherCustomN",          "i444",              true,  "N", false, "Y", "N"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OptionCheckBox, ReverseShowsTheNegationAndStoresTheOptionOff) {
    SettingsTestWindow window;
    std::vector<bool> updates;
    // The key is unset and its family defaults to on, so the reversed box starts unticked. Ticking
    // it turns the option off, which stores "N".
    auto* box = new OptionCheckBox(*window.context, "Deny LAN discovery", "enable-lan-discovery",
                                   {.reverse = true, .update = [&](bool on) { updates.push_back(on); }});
    window.show(box);
    EXPECT_FALSE(box->checked());
    toggle(*box, Toggle::box);
    EXPECT_EQ(window.core.options.value("enable-lan-discovery"), QStringLiteral("N"));
    EXPECT_TRUE(box->checked());
    // `update` receives the option's state, not what the box shows.
    EXPECT_EQ(updates, std::vector<bool>{false});
    toggle(*box, Toggle::row);
    // Unticking turns the option back on, and since that is its default in an ordinary build, the
    // stored value becomes empty rather than "Y".
    EXPECT_EQ(window.core.options.value("enable-lan-discovery"), QString());
    EXPECT_FALSE(box->checked());
}

// Three separate reasons for a box to refuse changes, which differ in looks. The stored value is
// "N": a fixed or disabled box shows it, while a fake value shows on regardless. A fixed key
// leaves the label ungreyed; the other two grey it.
struct LockedCase {
    const char* name;
    OptionCheckBoxOptions options;
    bool fixed;
    bool shows;
    bool labelGreyed;
};

void PrintTo(const LockedCase& c, std::ostream* out) { *out << c.name; }

class OptionCheckBoxLockedTest : public ::testing::TestWithParam<LockedCase> {};

TEST_P(OptionCheckBoxLockedTest, NeitherTheBoxNorTheRowWrites) {
    const LockedCase& c = GetParam();
    SettingsTestWindow window;
    // Stored as "N" so that the fake value, which shows on, cannot be mistaken for the stored one.
    window.core.options.insert("enable-audio", "N");
    if (c.fixed) {
        window.core.fixedOptions << "enable-audio";
    }
    auto* box = new OptionCheckBox(*window.context, "Enable audio", "enable-audio", c.options);
    window.show(box);
    EXPECT_EQ(box->checked(), c.shows);
    EXPECT_FALSE(box->box()->isEnabled());
    EXPECT_FALSE(box->active());
    EXPECT_EQ(box->label()->property("settingsDisabled").toBool(), c.labelGreyed);
    // Building the box already made calls to the core; clearing them leaves just what the two
    // clicks cause.
    window.core.calls.clear();
    toggle(*box, Toggle::box);
    toggle(*box, Toggle::row);
    // Recorded calls carry their arguments, so the joined text is searched for the bare name; that
    // catches a write of whatever key or value.
    EXPECT_FALSE(window.core.calls.join(' ').contains("main_set_option")) << window.core.calls.join('\n').toStdString();
    EXPECT_EQ(window.core.options.value("enable-audio"), QStringLiteral("N"));
    EXPECT_EQ(box->checked(), c.shows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Locked, OptionCheckBoxLockedTest, ::testing::Values(
    LockedCase{"fakeValue", {.fakeValue = true}, false, true,  true},
    LockedCase{"fixedKey",  {},                  true,  false, false},
    LockedCase{"disabled",  {.enabled = false},  false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OptionCheckBox, ARefusedWriteIsReadBackAndPassedToUpdate) {
    SettingsTestWindow window;
    // Starts at "N" so that the click asks for on, and a refusal is visible as the box falling
    // back to off.
    window.core.options.insert("enable-abr", "N");
    // The core keeps its value whatever is written.
    window.core.answers.mainSetOption = [](const QString&, const QString&) {};
    std::vector<bool> updates;
    auto* box = new OptionCheckBox(*window.context, "Adaptive bitrate", "enable-abr",
                                   {.update = [&](bool on) { updates.push_back(on); }});
    window.show(box);
    toggle(*box, Toggle::box);
    // Turning an "enable-" key on in an ordinary build writes an empty value, hence nothing after
    // the comma. The call proves that the write was attempted and not skipped.
    EXPECT_TRUE(window.core.calls.contains("main_set_option(enable-abr, )"));
    EXPECT_FALSE(box->checked());
    EXPECT_FALSE(box->box()->isChecked());
    // The click asked for true, but `update` gets false: it reports what was read back from the
    // core, not what was requested.
    EXPECT_EQ(updates, std::vector<bool>{false});
}

TEST(OptionCheckBox, AFailedWriteChangesNothingAndCallsNoUpdate) {
    SettingsTestWindow window;
    // Here the call itself fails, unlike a write that is accepted and then ignored: there is no
    // result to report, so `update` stays silent and the box keeps its earlier state.
    window.core.failing << "main_set_option";
    int updates = 0;
    auto* box =
        new OptionCheckBox(*window.context, "Adaptive bitrate", "enable-abr", {.update = [&](bool) { ++updates; }});
    window.show(box);
    toggle(*box, Toggle::box);
    EXPECT_TRUE(box->checked());
    EXPECT_TRUE(box->box()->isChecked());
    EXPECT_EQ(updates, 0);
}

TEST(OptionCheckBox, TheBoxShowsTheOldStateUntilTheWriteIsReadBack) {
    SettingsTestWindow window;
    // The delay runs on the fake clock, which toggle() does not advance. After the click the write
    // is therefore still pending.
    window.core.delaysMs.insert("main_set_option", 500);
    auto* box = new OptionCheckBox(*window.context, "Adaptive bitrate", "enable-abr");
    window.show(box);
    toggle(*box, Toggle::box);
    // The inner button would flip by itself on a click; it has to stay ticked until the core's
    // value is known.
    EXPECT_TRUE(box->box()->isChecked());
    window.timers.advance(499);
    EXPECT_TRUE(box->box()->isChecked());
    window.timers.advance(1);
    // The write is answered at 500 ms, but the reading back continues through queued events, so
    // the box is checked only after they have run.
    SettingsTestWindow::settle();
    EXPECT_FALSE(box->box()->isChecked());
    EXPECT_EQ(window.core.options.value("enable-abr"), QStringLiteral("N"));
}

TEST(OptionCheckBox, ABoxGoneDuringTheWriteIsLeftAlone) {
    SettingsTestWindow window;
    window.core.delaysMs.insert("main_set_option", 500);
    int updates = 0;
    auto* box =
        new OptionCheckBox(*window.context, "Adaptive bitrate", "enable-abr", {.update = [&](bool) { ++updates; }});
    window.show(box);
    toggle(*box, Toggle::box);
    // Destroys the box while its write is suspended, as closing a page right after a click would.
    // The continuation must notice this before using the box or its `update` callback.
    delete box;
    window.timers.advance(500);
    SettingsTestWindow::settle();
    // The write still completes; nothing touches the box afterwards.
    EXPECT_EQ(window.core.options.value("enable-abr"), QStringLiteral("N"));
    EXPECT_EQ(updates, 0);
}

TEST(OptionCheckBox, GetterAndSetterReplaceTheKeysReadAndWrite) {
    SettingsTestWindow window;
    bool value = true;
    QStringList written;
    // The key is taken by value so that it lives in the coroutine's own frame. The captured
    // variables belong to this test and outlive both boxes' writes.
    auto setter = [&](QString key, bool on) -> QCoro::Task<> {
        written << key + (on ? "=on" : "=off");
        value = on;
        co_return;
    };
    // The getter reads the same variable the setter changes, so the box can show off afterwards
    // only if it asked the getter again after the write.
    auto* box = new OptionCheckBox(*window.context, "Use texture rendering", "use-texture-render",
                                   {.optGetter = [&] { return value; }, .optSetter = setter});
    window.show(box);
    EXPECT_TRUE(box->checked());
    toggle(*box, Toggle::box);
    EXPECT_EQ(written, QStringList{"use-texture-render=off"});
    EXPECT_FALSE(box->checked());
    // With both replacements given, nothing may reach the core's options under this key.
    EXPECT_FALSE(window.core.options.contains("use-texture-render"));

    // The fixed test is asked even with a getter and a setter.
    window.core.fixedOptions << "use-texture-render";
    // A second box is needed with the key now fixed: it is inactive from the start, and the click
    // adds nothing to `written`.
    auto* fixed = new OptionCheckBox(*window.context, "Use texture rendering", "use-texture-render",
                                     {.optGetter = [&] { return value; }, .optSetter = setter});
    window.show(fixed);
    EXPECT_FALSE(fixed->active());
    toggle(*fixed, Toggle::box);
    EXPECT_EQ(written, QStringList{"use-texture-render=off"});
}

}  // namespace
}  // namespace quillmar::desktop
