// The plugins' views in the App's real window: the settings card with its buttons and options, the
// controls in the remote toolbar's display menu, the peer selection dialog and a home-page entry.

#include "ui/plugin/desktop_settings_card.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/labelled_rows.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/settings/plugin_tab.h"
#include "ui/plugin/desc_ui.h"
#include "ui/plugin/location_item.h"
#include "ui/plugin/manager.h"
#include "ui/plugin/model.h"
#include "ui/plugin/plugin_entry_view.h"
#include "ui/plugin/select_peers_dialog.h"

namespace quillmar::testing {
namespace {

using nlohmann::json;

using ::quillmar::testing::PrintTo;

// The locations as QString, used both in the events the tests send and in the messages they expect
// back, so the two sides cannot differ in spelling.
const QString kSettings = QString::fromLatin1(plugin::kLocationSettings);
const QString kToolbar = QString::fromLatin1(plugin::kLocationRemoteToolbar);

// A descriptor is an object with its kind in "t" and its content in "c". The tooltip key is
// present even when empty; ACardWithOptions writes one checkbox by hand to leave it out.
json checkbox(const std::string& key, const std::string& text, const std::string& tooltip = "") {
    return {{"t", "Checkbox"}, {"c", {{"key", key}, {"text", text}, {"tooltip", tooltip}}}};
}
json button(const std::string& key, const std::string& text) {
    return {{"t", "Button"}, {"c", {{"key", key}, {"text", text}}}};
}

// Drives the views through the plugin manager and descriptor events, with the scripted core
// supplying option values and recording calls. List the plugin before makeCard, because the card
// is built from what the manager returns for "p".
class PluginViews : public ToolbarWidgetTest {
  public:
    // Sets the toolbar's show state and settles, so that press() can then find a button in the
    // expanded toolbar.
    void expand() {
        state.show.set(true);
        settle();
    }
    // Lists plugin "p" (meta version `version`) installed at `installed`, enabled or not.
    void listPlugin(const std::string& installed, const std::string& version = "1.0", bool enabled = true) {
        // The nested braces become JSON objects because each inner pair starts with a string. The
        // list itself travels as JSON text inside the event, hence json::array and dump() below.
        const json entry = {{"source", {{"name", "fixture"}}},
                            {"meta",
                             {{"id", "p"},
                              {"name", "Remote helper"},
                              {"version", version},
                              {"author", "The helper's authors"},
                              {"description", "Adds a switch and a button to the toolbar and the settings."}}},
                            {"installed_version", installed}};
        plugin::PluginManager::of(*instance).handleEvent(
            QJsonObject{{"plugin_list", QString::fromStdString(json::array({entry}).dump())}});
        // Whether the plugin is enabled is not part of the list event; it comes from this set in
        // the script. Passing false merely skips the insert, so it does not disable a plugin that
        // an earlier call enabled.
        if (enabled) script.enabledPlugins.insert("p");
    }
    // Sends the descriptors for one location. As with the plugin list, the ui value is a string
    // holding JSON, not a nested object.
    void reload(const QString& location, const json& ui) {
        plugin::desc_ui::handleReloading(
            *instance, QJsonObject{{"id", "p"}, {"location", location}, {"ui", QString::fromStdString(ui.dump())}});
        settle();
    }
    // Reports a new value for option "k" of plugin "p". The peer is empty for the settings card
    // and the session's id for the toolbar, matching the script's "p||k" and "p|123|k" keys.
    void option(const QString& location, const QString& peer, const QString& value) {
        plugin::desc_ui::handleOption(
            *instance,
            QJsonObject{{"location", location}, {"id", "p"}, {"peer", peer}, {"key", "k"}, {"value", value}});
        settle();
    }
    // The page is passed as the parent and owns the card, so tests do not delete it. No layout
    // sizes the card here: its height is taken once from the size hint, before it is shown.
    plugin::DesktopSettingsCard* makeCard() {
        card = new plugin::DesktopSettingsCard(*instance, plugin::PluginManager::of(*instance).getPlugin("p"), page);
        card->move(20, 120);
        card->resize(520, card->sizeHint().height());
        card->show();
        settle();
        return card;
    }
    // The card's header buttons, in order, by their labels.
    QStringList cardButtons() {
        // Settles first so that the labels are read after pending changes to the card have been
        // handled.
        settle();
        QStringList out;
        // The search goes through the whole card, including the options section, so buttons that
        // come from a plugin's descriptors ("pluginButton") are skipped. With a "Refresh"
        // descriptor the result is still just Uninstall and Disable.
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->objectName() != QLatin1String("pluginButton") && b->isVisible()) out << b->text();
        return out;
    }
    // Returns null when the card has no button of that name. "pluginEnable" names the same button
    // in both states, whether it reads Enable or Disable.
    QPushButton* cardButton(const char* name) { return card->findChild<QPushButton*>(QLatin1String(name)); }
    // The plugin controls shown anywhere in the window.
    int shownControls() {
        settle();
        int count = 0;
        // Each visible container adds the number of widgets in its layout, not one. A container
        // left empty adds 0, and one with a checkbox and a button adds 2. Toolbar controls count
        // while their menu is open.
        for (QWidget* item : root.findChildren<QWidget*>(QStringLiteral("pluginItem")))
            if (item->isVisible()) count += static_cast<int>(layoutWidgets(item).size());
        return count;
    }
    // Joins the second and third arguments of each call, the peer and the message. Settings events
    // have an empty peer, so their entries start with a space.
    std::vector<std::string> pluginEvents() {
        std::vector<std::string> out;
        for (const auto& call : script.callsOf("plugin_event")) out.push_back(call.args[1] + " " + call.args[2]);
        return out;
    }
    // Expected messages are compared as text, so the order of the keys matters and the name must
    // equal the one in listPlugin. Nothing is escaped here: keys and values must not contain
    // quotes or backslashes.
    static std::string message(const std::string& key, const std::string& value, const QString& location) {
        return R"({"id":"p","name":"Remote helper","location":")" + location.toStdString() + R"(","key":")" + key +
               R"(","value":")" + value + R"(","action":""})";
    }

    // Set by makeCard and owned by the page; null until then.
    plugin::DesktopSettingsCard* card = nullptr;
};

TEST_F(PluginViews, DisablingRemovesTheControlsEverywhereBeforeTheCoreIsTold) {
    listPlugin("1.0");
    // Keys are plugin, peer and option joined by bars. Both values are needed, since a checkbox
    // without a value is not shown and the count of four below would fail.
    script.pluginOptions = {{"p||k", "1"}, {"p|123|k", "0"}};
    reload(kSettings, json::array({checkbox("k", "Follow the cursor"), button("b", "Refresh")}));
    reload(kToolbar, json::array({checkbox("k", "Follow the cursor"), button("b", "Tool button")}));
    makeCard();
    makeToolbar();
    expand();
    // The menu has to be open, or its two controls would be missing from the count: two on the
    // card plus two in the menu make four.
    press("toolbarDisplayMenu");
    ASSERT_TRUE(menuLabels().contains("Tool button")) << menuLabels().join(" | ").toStdString();
    ASSERT_EQ(shownControls(), 4);
    // Optionals tell "never called" from "called with nothing left": an empty optional equals
    // neither 0 nor false, so the expectations below fail if the callback did not run.
    std::optional<int> controlsWhenTold;
    std::optional<bool> menuEntryWhenTold;
    // Runs while the core is being told, which is what proves the order. Unlike shownControls it
    // neither settles nor checks visibility, so controls that were merely hidden, or removed
    // afterwards, would still be counted.
    script.onPluginEnable = [&](const std::string&, bool) {
        controlsWhenTold = 0;
        for (QWidget* item : root.findChildren<QWidget*>(QStringLiteral("pluginItem")))
            *controlsWhenTold += static_cast<int>(layoutWidgets(item).size());
        menuEntryWhenTold = shownMenuLabels(root).contains("Tool button");
    };
    ASSERT_EQ(cardButton("pluginEnable")->text(), "Disable");
    cardButton("pluginEnable")->click();
    settle();
    ASSERT_EQ(script.count("plugin_enable"), 1);
    EXPECT_EQ(script.callsOf("plugin_enable").front().args, (std::vector<std::string>{"p", "false"}));
    EXPECT_EQ(controlsWhenTold, 0);
    EXPECT_EQ(menuEntryWhenTold, false);
    EXPECT_EQ(cardButtons(), (QStringList{"Uninstall", "Enable"}));
    // The options section must be gone from the card's children, not just hidden.
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("pluginOptions")), nullptr);
}

TEST_F(PluginViews, EnablingTellsTheCoreAndShowsTheOptions) {
    listPlugin("1.0", "1.0", false);
    // The descriptors arrive while the plugin is disabled and are not sent again. The one control
    // expected at the end therefore shows that they were kept until the plugin was enabled.
    reload(kSettings, json::array({button("b", "Refresh")}));
    makeCard();
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("pluginOptions")), nullptr);
    cardButton("pluginEnable")->click();
    settle();
    EXPECT_EQ(script.callsOf("plugin_enable").at(0).args, (std::vector<std::string>{"p", "true"}));
    EXPECT_EQ(cardButtons(), (QStringList{"Uninstall", "Disable"}));
    EXPECT_EQ(shownControls(), 1);
}

// One state of a plugin and what its card shows. An empty installed version means not installed.
// The section and its controls are separate expectations because an enabled plugin without
// descriptors has a section with 0 controls.
struct CardRow {
    const char* label;
    std::string installed;
    std::string version;
    bool enabled;
    bool descriptors;
    QStringList buttons;
    bool optionsSection;
    int controls;
};

class PluginCards : public PluginViews, public ::testing::WithParamInterface<CardRow> {};

// clang-format off
const CardRow kCardRows[] = {
    {.label = "not installed", .installed = "", .version = "1.0", .enabled = true, .descriptors = true,
     .buttons = {"Install"}, .optionsSection = false, .controls = 0},
    {.label = "installed at the listed version", .installed = "1.0", .version = "1.0", .enabled = true,
     .descriptors = true, .buttons = {"Uninstall", "Disable"}, .optionsSection = true, .controls = 1},
    {.label = "installed at an older version", .installed = "0.9", .version = "1.0", .enabled = true,
     .descriptors = true, .buttons = {"Update", "Uninstall", "Disable"}, .optionsSection = true, .controls = 1},
    {.label = "installed and disabled", .installed = "1.0", .version = "1.0", .enabled = false, .descriptors = true,
     .buttons = {"Uninstall", "Enable"}, .optionsSection = false, .controls = 0},
    {.label = "installed without settings descriptors", .installed = "1.0", .version = "1.0", .enabled = true,
     .descriptors = false, .buttons = {"Uninstall", "Disable"}, .optionsSection = true, .controls = 0},
};
// clang-format on

TEST_P(PluginCards, ShowTheButtonsAndOptionsOfTheirState) {
    // The "not installed" row is enabled as well, so it checks that being enabled alone brings
    // neither an options section nor an Enable or Disable button.
    listPlugin(GetParam().installed, GetParam().version, GetParam().enabled);
    if (GetParam().descriptors) reload(kSettings, json::array({button("b", "Refresh")}));
    // No toolbar is built in this test, so this control must not appear anywhere. If the card
    // ignored the location, the count would be one higher than the row expects.
    reload(kToolbar, json::array({button("t", "Toolbar only")}));
    makeCard();
    EXPECT_EQ(cardButtons(), GetParam().buttons);
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("pluginOptions")) != nullptr, GetParam().optionsSection);
    EXPECT_EQ(shownControls(), GetParam().controls);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("pluginName"))->text(), "Remote helper");
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("pluginVersion"))->text(),
              QString::fromStdString(GetParam().version));
    EXPECT_LE(card->width(), plugin::DesktopSettingsCard::kMaxWidth);
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginCards, ::testing::ValuesIn(kCardRows), ByLabel{});

// One header button and the arguments its click must send. Install and update both send "true";
// uninstall sends "false".
struct InstallRow {
    const char* label;
    std::string installed;
    const char* button;
    std::vector<std::string> request;
};

class PluginInstallButtons : public PluginViews, public ::testing::WithParamInterface<InstallRow> {};

// clang-format off
const InstallRow kInstallRows[] = {
    {.label = "install", .installed = "", .button = "pluginInstall", .request = {"p", "true"}},
    {.label = "update asks for the listed version", .installed = "0.9", .button = "pluginUpdate", .request = {"p", "true"}},
    {.label = "uninstall", .installed = "1.0", .button = "pluginUninstall", .request = {"p", "false"}},
};
// clang-format on

TEST_P(PluginInstallButtons, AskTheCoreAndWaitForItsReport) {
    // The listed version stays at the default "1.0", so "0.9" is what makes the Update button
    // exist.
    listPlugin(GetParam().installed);
    makeCard();
    QPushButton* pressed = cardButton(GetParam().button);
    ASSERT_NE(pressed, nullptr);
    // Taken before the click, so the comparison at the end shows that the request alone leaves the
    // buttons as they were.
    const QStringList before = cardButtons();
    pressed->click();
    settle();
    ASSERT_EQ(script.count("plugin_install"), 1);
    EXPECT_EQ(script.callsOf("plugin_install").front().args, GetParam().request);
    EXPECT_EQ(cardButtons(), before) << "the card changes only with the core's report";
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginInstallButtons, ::testing::ValuesIn(kInstallRows), ByLabel{});

TEST_F(PluginViews, AnInstallReportRebuildsTheCard) {
    listPlugin("");
    makeCard();
    // No new plugin list follows, so the report by itself must turn the plugin into an installed
    // one. Disable appears rather than Enable because listPlugin has already put "p" among the
    // enabled plugins.
    plugin::PluginManager::of(*instance).handleEvent(QJsonObject{{"plugin_install", "finished"}, {"id", "p"}});
    EXPECT_EQ(cardButtons(), (QStringList{"Uninstall", "Disable"}));
}

TEST_F(PluginViews, APlainCheckboxAsksForTheOppositeAndFollowsThePlugin) {
    listPlugin("1.0");
    script.pluginOptions = {{"p||k", "1"}};
    reload(kSettings, json::array({checkbox("k", "Follow the cursor")}));
    makeCard();
    auto* box = card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // The label must act like the box, so it gets a full press and release. sendEvent delivers at
    // once, which lets the events live on the stack.
    QWidget* label = card->findChild<QLabel*>(QStringLiteral("pluginCheckboxLabel"));
    const QPointF at(3, 3);
    QMouseEvent down(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(label, &down);
    // On release the left button is named as the cause but is no longer held, hence NoButton for
    // the current state.
    QMouseEvent up(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(label, &up);
    settle();
    EXPECT_EQ(pluginEvents(), std::vector<std::string>{" " + message("k", "0", kSettings)});
    // Looked up again rather than reusing the old pointer, since the card may have replaced its
    // controls in the meantime.
    box = card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox"));
    EXPECT_TRUE(box->isChecked()) << "the box waits for the plugin's report";
    // A QCheckBox toggles itself when clicked, so here the view has to put the tick back. The
    // second request is "0" again, not "1", because the value is still "1" until the plugin
    // reports a change.
    box->click();
    settle();
    EXPECT_EQ(pluginEvents().size(), 2U);
    EXPECT_EQ(pluginEvents().back(), " " + message("k", "0", kSettings));
    EXPECT_TRUE(card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox"))->isChecked());
    // The plugin's report is what finally clears the tick.
    option(kSettings, "", "0");
    ASSERT_NE(card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox")), nullptr);
    EXPECT_FALSE(card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox"))->isChecked());
}

TEST_F(PluginViews, ACheckboxWithoutAValueIsNotShown) {
    listPlugin("1.0");
    // No option value is scripted for "k". The checkbox is left out while the button beside it
    // still appears, so one control without a value does not suppress the others.
    reload(kSettings, json::array({checkbox("k", "Follow the cursor"), button("b", "Refresh")}));
    makeCard();
    EXPECT_EQ(card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox")), nullptr);
    EXPECT_NE(card->findChild<QPushButton*>(QStringLiteral("pluginButton")), nullptr);
    // The first value arrives as an event and brings in the missing checkbox without the
    // descriptors being sent again.
    option(kSettings, "", "1");
    ASSERT_NE(card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox")), nullptr);
    EXPECT_TRUE(card->findChild<QCheckBox*>(QStringLiteral("pluginCheckbox"))->isChecked());
}

TEST_F(PluginViews, TextsFromPluginsShowAsPlainTextAndTooltipsEscaped) {
    listPlugin("1.0");
    script.pluginOptions = {{"p||k", "0"}};
    reload(kSettings, json::array({checkbox("k", "<b>bold</b>", "<img src=x> & more")}));
    makeCard();
    auto* label = card->findChild<QLabel*>(QStringLiteral("pluginCheckboxLabel"));
    ASSERT_NE(label, nullptr);
    // QLabel's default format detects rich text and would render the tags. A tooltip has no such
    // format setting and also detects rich text, so its markup is escaped instead: "<" becomes
    // "&lt;" and "&" becomes "&amp;".
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>bold</b>");
    auto* row = card->findChild<QWidget*>(QStringLiteral("pluginCheckboxRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->toolTip(), "&lt;img src=x&gt; &amp; more");
    for (const char* name : {"pluginName", "pluginAuthor", "pluginDescription"})
        EXPECT_EQ(card->findChild<QLabel*>(QLatin1String(name))->textFormat(), Qt::PlainText) << name;
}

TEST_F(PluginViews, TheToolbarMenuSendsTheSessionsPeerAndTheNewState) {
    listPlugin("1.0");
    // The value is stored under the session's peer, "123". The ticked entry below shows that the
    // menu reads it from there.
    script.pluginOptions = {{"p|123|k", "1"}};
    reload(kToolbar, json::array({checkbox("k", "Follow the cursor"), button("b", "Tool button")}));
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    EXPECT_TRUE(menuLabels().contains("[x] Follow the cursor")) << menuLabels().join(" | ").toStdString();
    choose("Follow the cursor");
    // The option was "1", so choosing the entry sends the opposite, "0", together with the peer.
    EXPECT_EQ(pluginEvents(), std::vector<std::string>{"123 " + message("k", "0", kToolbar)});
    press("toolbarDisplayMenu");
    choose("Tool button");
    // A button has no state to send, so its value is empty.
    EXPECT_EQ(pluginEvents().back(), "123 " + message("b", "", kToolbar));
    // The toolbar takes its values per session and must not fall back to the option shared by all
    // peers.
    EXPECT_EQ(script.count("plugin_get_shared_option"), 0);
}

TEST_F(PluginViews, AnOptionEventReChecksTheMenuEntry) {
    listPlugin("1.0");
    script.pluginOptions = {{"p|123|k", "0"}};
    reload(kToolbar, json::array({checkbox("k", "Follow the cursor")}));
    makeToolbar();
    expand();
    press("toolbarDisplayMenu");
    EXPECT_TRUE(menuLabels().contains("[ ] Follow the cursor")) << menuLabels().join(" | ").toStdString();
    // Sent while the menu is open, and the menu is not pressed again, so the entry already on
    // screen has to change from "[ ]" to "[x]".
    option(kToolbar, "123", "1");
    EXPECT_TRUE(menuLabels().contains("[x] Follow the cursor")) << menuLabels().join(" | ").toStdString();
}

TEST_F(PluginViews, ThePeerSelectionAnswersTheCheckedPeers) {
    const QList<model::Peer> peers{model::Peer{.id = "111", .alias = "Office", .tags = {}},
                                   model::Peer{.id = "222", .alias = "", .tags = {}}};
    // Filled by the dialog's callback; staying empty means the callback did not run, which differs
    // from an empty selection.
    std::optional<QList<model::Peer>> chosen;
    auto closed = plugin::selectPeersDialog(common::ShellWindow::of(*instance).dialogs(), peers,
                                            [&chosen](QList<model::Peer> c) { chosen = c; });
    settle();
    QList<QCheckBox*> boxes = root.findChildren<QCheckBox*>(QStringLiteral("selectPeer"));
    ASSERT_EQ(boxes.size(), 2);
    // The alias and the id are joined by two spaces. A peer without an alias shows its id alone,
    // with no leading spaces.
    EXPECT_EQ(boxes[0]->text(), "Office  111");
    EXPECT_EQ(boxes[1]->text(), "222");
    // Checking just the second box shows that the answer follows the ticks and not the order of
    // the list.
    boxes[1]->click();
    QList<QPushButton*> ok = buttons(QStringLiteral("dialogButton:OK"));
    ASSERT_FALSE(ok.isEmpty());
    ok.last()->click();
    settle();
    ASSERT_TRUE(closed.isReady());
    ASSERT_TRUE(chosen.has_value());
    ASSERT_EQ(chosen->size(), 1);
    EXPECT_EQ(chosen->front().id, "222");
}

TEST_F(PluginViews, ACancelledPeerSelectionAnswersNothing) {
    std::optional<QList<model::Peer>> chosen;
    auto closed = plugin::selectPeersDialog(common::ShellWindow::of(*instance).dialogs(),
                                            {model::Peer{.id = "111", .alias = "", .tags = {}}},
                                            [&chosen](QList<model::Peer> c) { chosen = c; });
    settle();
    // A box is ticked before cancelling, so there is a selection to discard. The dialog still
    // completes its future, but the callback must not run.
    root.findChild<QCheckBox*>(QStringLiteral("selectPeer"))->click();
    QList<QPushButton*> cancel = buttons(QStringLiteral("dialogButton:Cancel"));
    ASSERT_FALSE(cancel.isEmpty());
    cancel.last()->click();
    settle();
    EXPECT_TRUE(closed.isReady());
    EXPECT_FALSE(chosen.has_value());
}

TEST_F(PluginViews, AnEntryTapReachesTheCoreThroughItsHandle) {
    // The handle 7 is not held by the scripted core, so the logged number is the evidence that the
    // tap carried it through.
    auto* entryView = new plugin::PluginEntryView(
        *instance, plugin::PluginUiEntry{.title = "Open the helper", .onTapCb = 7, .userData = 3}, page);
    entryView->show();
    EXPECT_EQ(entryView->height(), plugin::PluginEntryView::kHeight);
    entryView->click();
    settle();
    EXPECT_TRUE(loggedPart("native callback 7")) << "a core that does not hold the handle is logged";
}

// Unlike listPlugin's entry, this one has no description, so the tab must cope with that key being
// absent.
json listEntry(const std::string& id, const std::string& installed) {
    return {{"source", {{"name", "fixture"}}},
            {"meta", {{"id", id}, {"name", "Plugin " + id}, {"version", "1.0"}, {"author", "someone"}}},
            {"installed_version", installed}};
}

// Adds the settings tab to the fixture. list() changes the manager's state and does not need a
// tab, so it may come before or after makeTab.
class PluginTab : public PluginViews {
  public:
    QWidget* makeTab() {
        tab = desktop::settings::makePluginTab(desktop::SettingsContext::of(*instance));
        // The tab gets its parent only here, and from then on the page owns it. Setting a parent
        // hides a widget, so show() has to come afterwards.
        tab->setParent(page);
        tab->resize(600, 480);
        tab->show();
        settle();
        return tab;
    }
    void list(const json& entries) {
        plugin::PluginManager::of(*instance).handleEvent(
            QJsonObject{{"plugin_list", QString::fromStdString(entries.dump())}});
        settle();
    }
    QStringList cards() {
        settle();
        QStringList out;
        // The local card hides the fixture's member of the same name. The ids come in the order
        // findChildren returns the cards, and the tests rely on that order.
        for (QWidget* card : tab->findChildren<QWidget*>(QStringLiteral("pluginCard")))
            if (card->isVisible()) out << card->property("pluginId").toString();
        return out;
    }
    QWidget* tab = nullptr;
};

TEST_F(PluginTab, AsksForTheListAtEachBuildAndShowsACardPerPlugin) {
    makeTab();
    EXPECT_EQ(script.count("plugin_list_reload"), 1);
    EXPECT_TRUE(cards().isEmpty());
    list(json::array({listEntry("a", ""), listEntry("b", "1.0")}));
    // The installed plugin comes first although it was listed second.
    EXPECT_EQ(cards(), (QStringList{"b", "a"}));
    plugin::PluginManager::of(*instance).handleEvent(QJsonObject{{"plugin_install", "finished"}, {"id", "a"}});
    settle();
    EXPECT_EQ(cards(), (QStringList{"b", "a"})) << "both installed: the order stays";
    // A new list replaces the old one instead of adding to it: a and b disappear.
    list(json::array({listEntry("c", "")}));
    EXPECT_EQ(cards(), QStringList{"c"});
    // Deleting the tab also takes it out of the page's children. The member dangles until makeTab
    // sets it again.
    delete tab;
    makeTab();
    EXPECT_EQ(script.count("plugin_list_reload"), 2);
    // No list event has arrived since the rebuild, so the new tab shows what the manager kept,
    // while still asking the core for a fresh list.
    EXPECT_EQ(cards(), QStringList{"c"});
}

class PluginPictures : public PluginViews, public ::testing::WithParamInterface<bool> {};

// Whether the row through the middle of `button`, as painted in `image` of `root`, crosses an edge
// that stands out from both the face inside and the card outside: an outlined button's border.
bool showsItsBorder(const QImage& image, QWidget* root, QPushButton* button) {
    // The left end of the button's middle row, in the image's coordinates. This takes one image
    // pixel per widget pixel and at least four pixels of card to the left of the button.
    const QPoint left = button->mapTo(root, QPoint(0, button->height() / 2));
    const auto lightness = [&image, &left](int x) { return image.pixelColor(x, left.y()).lightness(); };
    const int outside = lightness(left.x() - 4);
    const int face = lightness(left.x() + 6);
    // Four columns around the edge are tried, since the line may not fall exactly on the first
    // one. With 250 outside and inside, a column at 200 differs by 50 from both and passes, while
    // one at 240 differs by 10 and does not. A filled button whose edge equals its face fails too.
    for (int x = left.x() - 1; x <= left.x() + 2; ++x) {
        if (std::abs(lightness(x) - outside) >= 16 && std::abs(lightness(x) - face) >= 16) return true;
    }
    return false;
}

TEST_P(PluginPictures, ACardWithOptions) {
    const bool dark = GetParam();
    // Set before the card exists, so the card is built with the dark theme from the start.
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    // The older installed version adds the Update button, so the picture has three header buttons.
    listPlugin("0.9", "1.0");
    script.pluginOptions = {{"p||k", "1"}, {"p||m", "0"}};
    reload(kSettings, json::array({checkbox("k", "Follow the cursor"),
                                   json{{"t", "Checkbox"}, {"c", {{"key", "m"}, {"text", "Show a badge"}}}},
                                   button("b", "Refresh the list")}));
    makeCard();
    const QImage image = saveScreenshot(card, dark ? "plugin-card-dark.png" : "plugin-card-light.png");
    // Guards against a blank or nearly blank picture; the look itself is not compared with a
    // stored image.
    EXPECT_GT(distinctColours(image), 2);
    QPushButton* refresh = nullptr;
    for (QPushButton* b : card->findChildren<QPushButton*>(QStringLiteral("pluginButton")))
        if (b->text() == QLatin1String("Refresh the list")) refresh = b;
    ASSERT_NE(refresh, nullptr);
    // The buttons that must be outlined. Update is also on this card but is not part of this
    // check.
    for (QPushButton* outlined : {cardButton("pluginUninstall"), cardButton("pluginEnable"), refresh}) {
        ASSERT_NE(outlined, nullptr);
        EXPECT_TRUE(showsItsBorder(image, card, outlined)) << outlined->text().toStdString();
    }
}

TEST_P(PluginPictures, ThePeerSelection) {
    const bool dark = GetParam();
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    (void)plugin::selectPeersDialog(common::ShellWindow::of(*instance).dialogs(),
                                    {model::Peer{.id = "123456789", .alias = "Office", .tags = {}},
                                     model::Peer{.id = "987654321", .alias = "", .tags = {}},
                                     model::Peer{.id = "555000111", .alias = "Gr\u00FC\u00DFe", .tags = {}}},
                                    [](QList<model::Peer>) {});
    settle();
    // One box is ticked so that the picture shows both states.
    root.findChildren<QCheckBox*>(QStringLiteral("selectPeer")).at(0)->click();
    settle();
    // The whole window is captured, because the dialog belongs to the window and not to a card.
    const QImage image = saveScreenshot(&root, dark ? "plugin-select-peers-dark.png" : "plugin-select-peers-light.png");
    EXPECT_GT(distinctColours(image), 2);
}

class PluginTabPictures : public PluginTab, public ::testing::WithParamInterface<bool> {};

TEST_P(PluginTabPictures, TheTabWithTwoPlugins) {
    const bool dark = GetParam();
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    // Set directly, since list() does not enable plugins the way listPlugin does. Without it "p"
    // would show no options.
    script.enabledPlugins = {"p"};
    script.pluginOptions = {{"p||k", "1"}};
    // The list and the descriptors arrive before the tab is built, so the tab has to draw both
    // cards from state that is already there.
    list(json::array({listEntry("a", ""), listEntry("p", "1.0")}));
    reload(kSettings, json::array({checkbox("k", "Follow the cursor")}));
    makeTab();
    const QImage image = saveScreenshot(&root, dark ? "plugin-tab-dark.png" : "plugin-tab-light.png");
    EXPECT_GT(distinctColours(image), 2);
}

// The lambda turns the flag into a readable suffix, so a failing case is reported as Dark or Light
// rather than by its index.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginTabPictures, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

INSTANTIATE_TEST_SUITE_P(Plugins, PluginPictures, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

}  // namespace
}  // namespace quillmar::testing
