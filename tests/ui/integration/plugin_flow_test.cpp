// The plugins as a user drives them in the real App over the stand-in core's simulated plugins:
// installing and enabling from the settings' Plugin tab, the plugin's settings controls, and a
// plugin's request to the user answered through the main window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

// Gives the core a fixture of two plugins and one timed request to the user, then works the real
// application by clicking widgets found by object name. Results are read from two sides: what the
// cards show, and the trace of calls the core received. Cards are rebuilt when the core reports,
// so widgets are looked up again after a step, mostly inside a polling wait. Tests that need a
// working plugin first install and enable "zeta", while "alpha" is there to fail its installation.
constexpr const char* kSettingsLocation = "host|main|settings|plugin";
// Used both in the fixture and in the expected log line, so the two cannot drift apart.
constexpr const char* kInstallError = "the download of the package was refused";

// In nlohmann's braces a list of pairs that each start with a string becomes an object. Where an
// array is meant, the fixture says json::array, so that the contents cannot change the kind.
json pluginEntry(const std::string& id, const std::string& name) {
    return {{"source", {{"name", "fixture"}}},
            {"meta",
             {{"id", id},
              {"name", name},
              {"version", "1.2"},
              {"author", "The authors of " + name},
              {"description", "A plugin of the test's own."}}},
            {"installed_version", ""}};
}

// "zeta" sorts after "alpha" by name while neither is installed; installed, it is listed first.
json fixtureRoot() {
    json zeta = pluginEntry("zeta", "Zeta helper");
    // One control at the settings location. Its key "mirror" is the name of the option set below,
    // and that is how the checkbox finds its state.
    zeta["ui"] = json::array(
        {{{"location", kSettingsLocation},
          {"ui",
           json::array({{{"t", "Checkbox"}, {"c", {{"key", "mirror"}, {"text", "Mirror"}, {"tooltip", ""}}}}})}}});
    zeta["options"] = {{"mirror", "0"}};
    json alpha = pluginEntry("alpha", "Alpha broken");
    // Only this plugin carries an install error, so the same click succeeds on one card and fails
    // on the other.
    alpha["install_error"] = kInstallError;
    // The request comes 1000 ms in, without a click from the test. Its user_data of 7 must come
    // back unchanged in the callback.
    return {{"plugins", json::array({alpha, zeta})},
            {"native_ui", json::array({{{"after_ms", 1000}, {"action", "select_peers"}, {"user_data", 7}}})}};
}

// Runs `changed` when the watched widget is given another parent (or none).
class ParentChangeSpy : public QObject {
  public:
    ParentChangeSpy(QWidget* watched, std::function<void()> changed) : m_changed(std::move(changed)) {
        // Qt drops the filter by itself if either object is destroyed. The callback may hold
        // references to a test's locals, so the spy has to be declared after them.
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends this event from within setParent, so the callback runs at the moment of
        // removal, before the code that removed the widget goes on.
        if (event->type() == QEvent::ParentChange) m_changed();
        // False lets the event go on to the widget, so watching changes nothing.
        return false;
    }

  private:
    std::function<void()> m_changed;
};

class PluginFlow : public ::testing::Test {
  protected:
    PluginFlow() { app.emplace(AppHarness::Options{}); }

    // An ASSERT in here leaves only this helper, not the test that called it. Callers therefore
    // check the widgets they need themselves.
    void openPluginTab() {
        ASSERT_TRUE(app->waitForVisible(0));
        ASSERT_NE(app->waitForWidget(0, QStringLiteral("settingsAction")), nullptr);
        ASSERT_TRUE(app->click(0, QStringLiteral("settingsAction")));
        ASSERT_NE(app->waitForWidget(0, QStringLiteral("settingsTab:plugin")), nullptr)
            << app->objectNames(0).join(' ').toStdString();
        ASSERT_TRUE(app->click(0, QStringLiteral("settingsTab:plugin")));
        // The tab can be there before its cards, so the first card is what marks it as ready.
        ASSERT_NE(app->waitForWidget(0, QStringLiteral("pluginCard")), nullptr);
    }

    // The cards of the Plugin tab, top to bottom, by plugin ID.
    std::vector<std::string> cardOrder() const {
        // Pairs of vertical position and plugin id: sorting them gives the order on screen, which
        // the order of the child widgets need not match.
        std::vector<std::pair<int, std::string>> cards;
        QWidget* content = app->find(0, QStringLiteral("pluginContent"));
        // No tab yet counts as no cards, so a polling caller simply tries again.
        if (!content) return {};
        for (QWidget* card : content->findChildren<QWidget*>(QStringLiteral("pluginCard")))
            cards.emplace_back(card->mapTo(content, QPoint(0, 0)).y(),
                               card->property("pluginId").toString().toStdString());
        std::sort(cards.begin(), cards.end());
        std::vector<std::string> ids;
        for (const auto& card : cards) ids.push_back(card.second);
        return ids;
    }

    // Looks once, without waiting. The pointer is good only until the card is rebuilt, so it
    // should not be kept over a step that makes the core report.
    QWidget* card(const QString& id) const {
        QWidget* content = app->find(0, QStringLiteral("pluginContent"));
        if (!content) return nullptr;
        for (QWidget* card : content->findChildren<QWidget*>(QStringLiteral("pluginCard")))
            if (card->property("pluginId").toString() == id) return card;
        return nullptr;
    }

    // The card's button of that object name, waited for (the card rebuilds on the core's reports).
    QPushButton* cardButton(const QString& id, const QString& name) {
        QPushButton* found = nullptr;
        // The result of the wait is not used: on a timeout the button is still null, and the
        // caller checks for that. The card is looked up afresh on each try, since it may be
        // missing or replaced meanwhile.
        eventually([&] {
            QWidget* c = card(id);
            found = c ? c->findChild<QPushButton*>(name) : nullptr;
            return found != nullptr;
        });
        return found;
    }

    // Null both when the card is missing and when it has no checkbox, and it does not wait;
    // callers that expect a change poll it.
    QAbstractButton* settingsCheckbox(const QString& id) const {
        QWidget* c = card(id);
        return c ? c->findChild<QAbstractButton*>(QStringLiteral("pluginCheckbox")) : nullptr;
    }

    // Counts from the start of the application, so a test compares with a count taken just before
    // its click.
    std::size_t callsOf(const std::string& op) const { return app->trace.callsOf(op).size(); }

    void installAndEnableZeta() {
        openPluginTab();
        QPushButton* install = cardButton("zeta", QStringLiteral("pluginInstall"));
        ASSERT_NE(install, nullptr);
        QTest::mouseClick(install, Qt::LeftButton);
        // The card offers this button only once the plugin is installed, so waiting for it is also
        // the wait for the installation.
        QPushButton* enable = cardButton("zeta", QStringLiteral("pluginEnable"));
        ASSERT_NE(enable, nullptr) << app->objectNames(0).join(' ').toStdString();
        QTest::mouseClick(enable, Qt::LeftButton);
        // The settings control appears only on an enabled plugin, which makes it the sign that
        // enabling has finished.
        ASSERT_TRUE(eventually([&] { return settingsCheckbox("zeta") != nullptr; }))
            << app->objectNames(0).join(' ').toStdString();
    }

    // Declared before the application, so the fixture is in place when the constructor starts it
    // and is destroyed after it.
    testing::CoreFixtureFile fixture{fixtureRoot()};
    std::optional<AppHarness> app;
};

TEST_F(PluginFlow, AnInstalledPluginIsListedFirstAndAFailedInstallChangesNothing) {
    openPluginTab();
    EXPECT_TRUE(eventually([&] { return cardOrder() == std::vector<std::string>{"alpha", "zeta"}; }));

    QPushButton* failing = cardButton("alpha", QStringLiteral("pluginInstall"));
    ASSERT_NE(failing, nullptr);
    QTest::mouseClick(failing, Qt::LeftButton);
    const std::string report = std::string("Plugin 'alpha' install msg ") + kInstallError;
    EXPECT_TRUE(eventually([&] { return app->log.any_contains(report); }));
    // The error is already logged; this leaves time for a card that would wrongly change
    // afterwards.
    AppHarness::settle(200ms);
    EXPECT_NE(cardButton("alpha", QStringLiteral("pluginInstall")), nullptr);
    // An enable button would mean that the card takes the plugin as installed.
    EXPECT_EQ(card("alpha")->findChild<QPushButton*>(QStringLiteral("pluginEnable")), nullptr);

    installAndEnableZeta();
    // Installing zeta turns the order round, from alpha and zeta to zeta and alpha.
    EXPECT_TRUE(eventually([&] { return cardOrder() == std::vector<std::string>{"zeta", "alpha"}; }));
    const auto enables = app->trace.callsOf("plugin_enable");
    ASSERT_FALSE(enables.empty());
    // The last call is the one from the click just made. A missing id would read as empty text and
    // fail the comparison.
    EXPECT_EQ(enables.back()["args"].value("id", ""), "zeta");
    // The button keeps its object name in both states and only its text changes, so tests find
    // "Disable" under pluginEnable too.
    EXPECT_EQ(cardButton("zeta", QStringLiteral("pluginEnable"))->text(), QStringLiteral("Disable"));
}

TEST_F(PluginFlow, TheSettingsCheckboxIsToggledThroughTheCoreAndFollowsItsOption) {
    installAndEnableZeta();
    QAbstractButton* box = settingsCheckbox("zeta");
    ASSERT_NE(box, nullptr);
    // Matches the fixture, where the option mirror is "0".
    EXPECT_FALSE(box->isChecked());
    const std::size_t eventsBefore = callsOf("plugin_event");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return callsOf("plugin_event") > eventsBefore; }));
    // The box shows what the plugin kept, which the core reports as its option.
    EXPECT_TRUE(eventually([&] {
        // Looked up on each try, because the report that changes the option may also replace the
        // box.
        QAbstractButton* now = settingsCheckbox("zeta");
        return now != nullptr && now->isChecked();
    })) << app->trace.text();
    // A fresh lookup again: the pointer taken before the first click may no longer be valid.
    QTest::mouseClick(settingsCheckbox("zeta"), Qt::LeftButton);
    EXPECT_TRUE(eventually([&] {
        QAbstractButton* now = settingsCheckbox("zeta");
        return now != nullptr && !now->isChecked();
    }));
}

TEST_F(PluginFlow, DisablingRemovesTheControlsBeforeTheCoreIsTold) {
    installAndEnableZeta();
    QPointer<QAbstractButton> box = settingsCheckbox("zeta");
    ASSERT_FALSE(box.isNull());
    // The controls are taken out of the card (unparented, then deleted later): note how many
    // plugin_enable calls the core had seen at that moment.
    QWidget* item = box->parentWidget();
    while (item && item->objectName() != QLatin1String("pluginItem")) item = item->parentWidget();
    // The parent is climbed up to the item that holds the control, since the item is what leaves
    // the card; the box itself may keep its parent.
    ASSERT_NE(item, nullptr);
    // Stays empty until the item is first given another parent, and later changes do not overwrite
    // it, so it keeps the count at the removal itself.
    std::optional<std::size_t> enablesAtRemoval;
    ParentChangeSpy spy(item, [&] {
        if (!enablesAtRemoval) enablesAtRemoval = callsOf("plugin_enable");
    });
    const std::size_t enablesBefore = callsOf("plugin_enable");
    QPushButton* disable = cardButton("zeta", QStringLiteral("pluginEnable"));
    ASSERT_NE(disable, nullptr);
    QTest::mouseClick(disable, Qt::LeftButton);
    // Deleted later: at once they are out of the card.
    EXPECT_TRUE(eventually([&] { return settingsCheckbox("zeta") == nullptr; }));
    // Without a value the removal was never seen, and the order could not be judged.
    ASSERT_TRUE(enablesAtRemoval.has_value());
    // With one enable call before the click, the count must still be 1 at the removal and reach 2
    // only afterwards.
    EXPECT_EQ(*enablesAtRemoval, enablesBefore);
    EXPECT_TRUE(eventually([&] { return callsOf("plugin_enable") == enablesBefore + 1; }));
    // Comparing the dumped text tells the boolean false from the string "false", which would carry
    // quotes; a missing value would read as null.
    EXPECT_EQ(app->trace.callsOf("plugin_enable").back()["args"].value("v", json()).dump(), "false")
        << app->trace.callsOf("plugin_enable").back().dump();
}

// The Plugin tab is not opened here: the fixture's timed request brings up the dialog over the
// main window.
TEST_F(PluginFlow, ThePeerSelectionReachesThePluginsCallback) {
    ASSERT_TRUE(app->waitForVisible(0));
    QPushButton* ok = nullptr;
    ASSERT_TRUE(eventually([&] {
        // Only a visible button counts, as a hidden one of the same name could not be the user's
        // answer.
        for (QPushButton* b : app->window(0)->findChildren<QPushButton*>(QStringLiteral("dialogButton:OK")))
            if (b->isVisible()) ok = b;
        return ok != nullptr;
    })) << app->objectNames(0).join(' ').toStdString();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return !app->trace.callsOf("native_ui_callback").empty(); })) << app->trace.text();
    const auto callbacks = app->trace.callsOf("native_ui_callback");
    // Exactly one callback: a second would mean the answer was delivered twice, and none would
    // make the index below invalid.
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0]["args"].value("action", ""), "select_peers");
    EXPECT_EQ(callbacks[0]["args"].value("user_data", 0), 7);
}

}  // namespace
}  // namespace quillmar
