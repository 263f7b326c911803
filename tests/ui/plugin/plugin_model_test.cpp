// The plugin list of the window, the descriptions by location and plugin, the option caches and
// the messages the controls send, over the recording session core.

#include "ui/plugin/model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/labelled_rows.h"
#include "tests/ui/models/support/session_fixture.h"
#include "ui/plugin/desc_ui.h"
#include "ui/plugin/manager.h"
#include "ui/plugin/ui_types.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using nlohmann::json;

using ::quillmar::testing::PrintTo;

// A list entry of the core: a plugin `id` whose meta version is `version`, installed at `installed`.
json entry(const std::string& id, const std::string& version = "1.0", const std::string& installed = "") {
    // `version` is what the source offers and `installed` what is on this machine; an empty
    // `installed` means the plugin is not installed.
    return {{"source", {{"name", "the test source"}}},
            {"meta", {{"id", id}, {"name", "Name of " + id}, {"version", version}, {"author", "someone"}}},
            {"installed_version", installed}};
}

// Works on a copy, so the caller's entry stays whole. Only a member at the top level is removed:
// `path` is taken as one key and not followed into nested objects.
json without(json object, const std::string& path) {
    object.erase(path);
    return object;
}

json withoutMeta(json object, const std::string& key) {
    object["meta"].erase(key);
    return object;
}

// The two JSON libraries share no types, so the value crosses over as text. Anything but an object
// comes out as an empty object.
QJsonObject object(const json& value) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).object();
}

class PluginTest : public harness::SessionTest {
  public:
    PluginTest() : SessionTest(harness::kRemoteWindowStart, true) {}

    plugin::PluginManager& manager() { return plugin::PluginManager::of(*instance); }
    // The list travels as text inside the event, JSON within a JSON string, so a broken list can
    // be sent in an event that is itself well formed.
    void list(const std::string& text) {
        manager().handleEvent(QJsonObject{{"plugin_list", QString::fromStdString(text)}});
    }
    // "id@installed version" of each listed plugin, in order.
    std::vector<std::string> listed() {
        // The order is part of the result, so comparing this also checks how the manager sorts. A
        // plugin that is not installed ends in a bare "@", as in "a@".
        std::vector<std::string> out;
        for (const auto& p : manager().plugins())
            out.push_back((p->meta.id + u'@' + p->installedVersion).toStdString());
        return out;
    }
    // Sends the descriptors as text, the form handleReloading() decodes. All three members are
    // present here, so tests of incomplete events build their own.
    void reload(const QString& location, const QString& id, const json& ui) {
        plugin::desc_ui::handleReloading(
            *instance, QJsonObject{{"id", id}, {"location", location}, {"ui", QString::fromStdString(ui.dump())}});
    }
    // "key=text" of each descriptor of the plugin at the location, in order.
    std::vector<std::string> descriptors(const QString& location, const QString& id) {
        std::vector<std::string> out;
        auto at = plugin::model::findLocationModel(*instance, location);
        auto model = at ? at->find(id) : nullptr;
        // An unknown location, an unknown plugin and a plugin without descriptors all give an
        // empty result, so tests that must tell them apart ask the models directly.
        if (!model) return out;
        for (const plugin::UiType& d : model->descriptors()) {
            // A descriptor that is not a button is taken to be a checkbox. This holds as long as
            // UiType has these two kinds; a third would need a branch here.
            const QString text = d.button() ? d.button()->text : d.checkbox()->text;
            out.push_back((d.key() + u'=' + text).toStdString());
        }
        return out;
    }
};

// The wire form of a descriptor: its kind under "t" and its members under "c".
json checkbox(const std::string& key, const std::string& text) {
    return {{"t", "Checkbox"}, {"c", {{"key", key}, {"text", text}}}};
}
json button(const std::string& key, const std::string& text) {
    return {{"t", "Button"}, {"c", {{"key", key}, {"text", text}}}};
}

// The row tables further down use these strings while they are being initialised. Within one
// source file that happens in order of definition, so they have to stay above the tables.
const QString kSettings = QString::fromLatin1(plugin::kLocationSettings);
const QString kToolbar = QString::fromLatin1(plugin::kLocationRemoteToolbar);

struct ListRow {
    const char* label;
    // The list exactly as sent, which lets a row hold text that is not JSON at all.
    std::string text;
    // What remains after decoding, in the manager's order and not in the order of the text.
    std::vector<std::string> listed;
    const char* logged = nullptr;  // a part of the failure line; none: no failure is logged
};

class PluginListDecode : public PluginTest, public ::testing::WithParamInterface<ListRow> {};

// clang-format off
const ListRow kListRows[] = {
    {.label = "two plugins, installed first",
     .text = json::array({entry("a"), entry("b", "2.0", "1.0")}).dump(),
     .listed = {"b@1.0", "a@"}},
    {.label = "an entry without meta is skipped",
     .text = json::array({entry("a"), without(entry("b"), "meta"), entry("c")}).dump(),
     .listed = {"a@", "c@"}},
    {.label = "an entry without source is skipped",
     .text = json::array({without(entry("a"), "source"), entry("b")}).dump(),
     .listed = {"b@"}},
    {.label = "one without installed_version drops the rest",
     .text = json::array({entry("a"), without(entry("b"), "installed_version"), entry("c")}).dump(),
     .listed = {"a@"},
     .logged = "Failed to decode missing field `installed_version` in plugin,  plugin list '"},
    {.label = "one without a meta author drops the rest",
     .text = json::array({entry("a"), withoutMeta(entry("b"), "author"), entry("c")}).dump(),
     .listed = {"a@"},
     .logged = "missing field `author` in meta"},
    {.label = "a meta id that is not a text",
     .text = json::array({entry("a"), [] { json e = entry("b"); e["meta"]["id"] = 7; return e; }()}).dump(),
     .listed = {"a@"},
     .logged = "invalid type of field `id` in meta"},
    {.label = "an entry that is not an object",
     .text = json::array({entry("a"), "b"}).dump(),
     .listed = {"a@"},
     .logged = "not an object"},
    {.label = "a list that is not JSON",
     .text = "[{\"source\":",
     .listed = {},
     .logged = "Failed to decode "},
    {.label = "an object instead of a list",
     .text = json{{"a", 1}}.dump(),
     .listed = {},
     .logged = "not a JSON list"},
};
// clang-format on

TEST_P(PluginListDecode, KeepsTheDecodedPluginsAndLogsTheFailure) {
    // The old entry shows that each new list replaces the former one, even when decoding fails at
    // once: the rows that expect an empty list would otherwise still show "old@".
    list(json::array({entry("old")}).dump());
    const int before = manager().notifications();
    list(GetParam().text);
    // Two kinds of damage are told apart. An entry without meta or source is passed over and
    // decoding goes on, so a, b, c with a bad b gives a and c. Any other damage ends the decoding
    // and keeps what came before, so the same three give only a.
    EXPECT_EQ(listed(), GetParam().listed);
    // Listeners hear of each list exactly once, whether it decoded fully, partly or not at all.
    EXPECT_EQ(manager().notifications(), before + 1);
    if (GetParam().logged) {
        EXPECT_TRUE(loggedPart(GetParam().logged)) << GetParam().logged;
        // The failure line carries the whole received text, which is what makes a bad list
        // traceable from the log alone.
        EXPECT_TRUE(loggedPart(GetParam().text)) << "the line names the list";
    } else {
        // Passing over an entry without meta or source is no decoding failure and must not be
        // logged as one.
        EXPECT_FALSE(loggedPart("Failed to decode"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginListDecode, ::testing::ValuesIn(kListRows), harness::ByLabel{});

TEST_F(PluginTest, ListDecodesEveryMemberOfAnEntry) {
    // Installed at 1.1 with 1.2 on offer, which is what makes needUpdate() true below.
    json e = entry("a", "1.2", "1.1");
    e["source"]["url"] = "https://plugins.example";
    e["meta"]["description"] = "does things";
    // One date can be read and one cannot. The unreadable one falls back to the start of the
    // epoch, second 0, and the entry as a whole is still accepted.
    e["meta"]["publish_info"] = {{"published", "2024-03-01T10:00:00Z"}, {"last_released", "not a date"}};
    e["invalid_reason"] = "too old";
    list(json::array({e}).dump());
    ASSERT_EQ(manager().plugins().size(), 1U);
    const plugin::PluginInfo& p = *manager().plugins().front();
    EXPECT_EQ(p.sourceInfo.url, "https://plugins.example");
    EXPECT_EQ(p.meta.description, "does things");
    EXPECT_EQ(p.meta.name, "Name of a");
    EXPECT_EQ(p.invalidReason, "too old");
    // Converted to UTC before comparing, so the result does not depend on the time zone of the
    // machine running the test.
    EXPECT_EQ(p.meta.publishInfo.published.toUTC().toString(Qt::ISODate), "2024-03-01T10:00:00Z");
    EXPECT_EQ(p.meta.publishInfo.lastReleased.toSecsSinceEpoch(), 0);
    EXPECT_TRUE(p.needUpdate());
    // Compares addresses: getPlugin() hands out the listed object itself and not a copy, so its
    // notifications reach whoever watches the list.
    EXPECT_EQ(manager().getPlugin("a").get(), &p);
    EXPECT_EQ(manager().getPlugin("b"), nullptr);
}

struct ReportRow {
    const char* label;
    json event;
    std::vector<std::string> listed;
    // True even for rows where nothing visible changes, since progress and error texts are also
    // passed on to the plugin's listeners. It is false only where no listed plugin matches the
    // report.
    bool pluginNotifies = true;
};

class PluginReports : public PluginTest, public ::testing::WithParamInterface<ReportRow> {};

// The list before each report: "d" installed at 0.9 (meta 1.0), "a" (meta 1.0) and "b" (meta 1.2)
// not installed, so sorted d, a, b.
// clang-format off
const ReportRow kReportRows[] = {
    {.label = "finished installs at the meta version and moves it ahead",
     .event = {{"plugin_install", "finished"}, {"id", "b"}}, .listed = {"d@0.9", "b@1.2", "a@"}},
    {.label = "an empty install message is a success",
     .event = {{"plugin_install", ""}, {"id", "b"}}, .listed = {"d@0.9", "b@1.2", "a@"}},
    {.label = "a progress text changes nothing",
     .event = {{"plugin_install", "Downloading 40%"}, {"id", "b"}}, .listed = {"d@0.9", "a@", "b@"}},
    {.label = "an error text changes nothing",
     .event = {{"plugin_install", "install failed: no space left"}, {"id", "b"}}, .listed = {"d@0.9", "a@", "b@"}},
    {.label = "an installed plugin finishing an update",
     .event = {{"plugin_install", "finished"}, {"id", "d"}}, .listed = {"d@1.0", "a@", "b@"}},
    {.label = "an empty uninstall message uninstalls",
     .event = {{"plugin_uninstall", ""}, {"id", "d"}}, .listed = {"d@", "a@", "b@"}},
    {.label = "an uninstall error changes nothing",
     .event = {{"plugin_uninstall", "in use"}, {"id", "d"}}, .listed = {"d@0.9", "a@", "b@"}},
    {.label = "a report for an unlisted id",
     .event = {{"plugin_install", "finished"}, {"id", "zz"}}, .listed = {"d@0.9", "a@", "b@"}, .pluginNotifies = false},
    {.label = "an install report without an id",
     .event = {{"plugin_install", "finished"}}, .listed = {"d@0.9", "a@", "b@"}, .pluginNotifies = false},
};
// clang-format on

TEST_P(PluginReports, ApplyOnlyTheirOutcome) {
    list(json::array({entry("a"), entry("b", "1.2"), entry("d", "1.0", "0.9")}).dump());
    // Keyed by id because a report can reorder the list. When b finishes installing, the order
    // goes from d, a, b to d, b, a, and counts kept by position would be matched to the wrong
    // plugins.
    std::map<QString, int> before;
    for (const auto& p : manager().plugins()) before[p->meta.id] = p->notifications();
    manager().handleEvent(object(GetParam().event));
    EXPECT_EQ(listed(), GetParam().listed);
    int notified = 0;
    for (const auto& p : manager().plugins()) notified += p->notifications() - before[p->meta.id];
    // The sum runs over all the plugins, so a report that also notified a bystander would fail
    // here.
    EXPECT_EQ(notified, GetParam().pluginNotifies ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginReports, ::testing::ValuesIn(kReportRows), harness::ByLabel{});

TEST_F(PluginTest, AnUnknownManagerEventIsLoggedAndChangesNothing) {
    list(json::array({entry("a")}).dump());
    // An unknown event must leave the counter alone, unlike a list that cannot be decoded, which
    // still notifies once.
    const int before = manager().notifications();
    manager().handleEvent(QJsonObject{{"plugin_something", "x"}});
    EXPECT_TRUE(loggedPart("Failed to handle manager event: {\"plugin_something\":\"x\"}"));
    EXPECT_EQ(listed(), std::vector<std::string>{"a@"});
    EXPECT_EQ(manager().notifications(), before);
}

struct UpdateRow {
    const char* label;
    const char* installed;
    const char* version;
    bool installedFlag;
    bool needUpdate;
};

// PluginInfo needs no session to answer these questions, so the plain test base is enough.
class PluginNeedUpdate : public ::testing::TestWithParam<UpdateRow> {};

// clang-format off
const UpdateRow kUpdateRows[] = {
    {"not installed",          "",    "1.1", false, false},
    {"installed at an older",  "1.0", "1.1", true,  true},
    {"installed at the listed", "1.1", "1.1", true,  false},
    {"installed at a newer",   "1.2", "1.1", true,  true},
};
// clang-format on

TEST_P(PluginNeedUpdate, FollowsTheInstalledAndTheListedVersions) {
    const plugin::PluginInfo p({}, plugin::Meta{.id = "a", .version = GetParam().version}, GetParam().installed, {});
    EXPECT_EQ(p.installed(), GetParam().installedFlag);
    // An update is due when the plugin is installed and the two versions differ; which one is
    // higher plays no part. With 1.2 installed and 1.1 listed the answer is therefore true as
    // well.
    EXPECT_EQ(p.needUpdate(), GetParam().needUpdate);
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginNeedUpdate, ::testing::ValuesIn(kUpdateRows), harness::ByLabel{});

struct DescriptorRow {
    const char* label;
    json value;
    // None means that create() refuses the value. Members missing from the JSON are expected at
    // their defaults, so a checkbox with just a key equals one built from that key alone.
    std::optional<plugin::UiType> expected;
};

class PluginDescriptors : public ::testing::TestWithParam<DescriptorRow> {};

// clang-format off
const DescriptorRow kDescriptorRows[] = {
    {.label = "a button with every member",
     .value = {{"t", "Button"}, {"c", {{"key", "k"}, {"text", "Go"}, {"tooltip", "t"}, {"action", "a"}, {"icon", "i"}}}},
     .expected = plugin::UiType(plugin::UiButton{.key = "k", .text = "Go", .tooltip = "t", .action = "a", .icon = "i"})},
    {.label = "a checkbox with missing members",
     .value = {{"t", "Checkbox"}, {"c", {{"key", "k"}}}},
     .expected = plugin::UiType(plugin::UiCheckbox{.key = "k"})},
    {.label = "a slider", .value = {{"t", "Slider"}, {"c", {{"key", "k"}}}}, .expected = std::nullopt},
    {.label = "no kind", .value = {{"c", {{"key", "k"}}}}, .expected = std::nullopt},
    {.label = "not an object", .value = "Button", .expected = std::nullopt},
};
// clang-format on

TEST_P(PluginDescriptors, AreMadeOfButtonsAndCheckboxesOnly) {
    // The value is wrapped in an array and taken out again because a JSON document in Qt holds an
    // object or an array at its top. The row with a bare text could not be parsed by itself.
    const QJsonValue value =
        QJsonDocument::fromJson(QByteArray::fromStdString(json::array({GetParam().value}).dump())).array().at(0);
    EXPECT_EQ(plugin::UiType::create(value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginDescriptors, ::testing::ValuesIn(kDescriptorRows), harness::ByLabel{});

TEST_F(PluginTest, ReloadMergesByKeyInPlace) {
    // The second reload names a and b but not c. The first descriptor is replaced where it stands,
    // c stays although the new list lacks it, and b goes to the end: a, c, b.
    reload(kSettings, "p", json::array({checkbox("a", "old A"), checkbox("c", "C")}));
    auto model = plugin::model::getPluginModel(*instance, "p");
    ASSERT_NE(model, nullptr);
    // Taken after the first reload, so the counts below belong to the second one alone.
    const int before = model->notifications();
    const int locationBefore = plugin::model::findLocationModel(*instance, kSettings)->notifications();
    reload(kSettings, "p", json::array({checkbox("a", "new A"), button("b", "B")}));
    EXPECT_EQ(descriptors(kSettings, "p"), (std::vector<std::string>{"a=new A", "c=C", "b=B"}));
    // One notification for the whole reload, although it changed one descriptor and added another.
    // The pointer from before the reload sees it, so the plugin's model was updated and not
    // replaced.
    EXPECT_EQ(model->notifications(), before + 1);
    EXPECT_EQ(plugin::model::findLocationModel(*instance, kSettings)->notifications(), locationBefore)
        << "a plugin already there does not change its location";
}

TEST_F(PluginTest, ReloadKeepsLocationsAndPluginsApart) {
    reload(kToolbar, "p", json::array({button("a", "toolbar A")}));
    reload(kSettings, "p", json::array({button("a", "settings A")}));
    // The same key twice in one list follows the merge rule too: the later descriptor takes the
    // place of the earlier, leaving one.
    reload(kSettings, "q", json::array({button("a", "q A"), button("a", "q A again")}));
    EXPECT_EQ(descriptors(kToolbar, "p"), std::vector<std::string>{"a=toolbar A"});
    EXPECT_EQ(descriptors(kSettings, "p"), std::vector<std::string>{"a=settings A"});
    EXPECT_EQ(descriptors(kSettings, "q"), std::vector<std::string>{"a=q A again"});
    ASSERT_NE(plugin::model::getLocationModel(*instance), nullptr);
    // Without a location argument, getLocationModel() gives the toolbar's model: it holds the one
    // plugin loaded there, while the settings hold two.
    EXPECT_EQ(plugin::model::getLocationModel(*instance)->plugins().size(), 1U);
    const auto& settings = plugin::model::findLocationModel(*instance, kSettings)->plugins();
    ASSERT_EQ(settings.size(), 2U);
    // Plugins stay in the order in which they were first loaded into the location.
    EXPECT_EQ(settings[0].first, "p");
    EXPECT_EQ(settings[1].first, "q");
}

struct BadReloadRow {
    const char* label;
    // The complete event and not just its "ui" text, so that a row can leave out any member.
    QJsonObject event;
    const char* logged;  // none: nothing is logged
};

class PluginBadReload : public PluginTest, public ::testing::WithParamInterface<BadReloadRow> {};

// clang-format off
const BadReloadRow kBadReloadRows[] = {
    {.label = "ui is not JSON", .event = {{"id", "p"}, {"location", kSettings}, {"ui", "[{\"t\":"}},
     .logged = "Failed handleReloading, json decode of ui, "},
    {.label = "ui is an object", .event = {{"id", "p"}, {"location", kSettings}, {"ui", "{\"t\":\"Button\"}"}},
     .logged = "Failed handleReloading, json decode of ui, not a JSON list "},
    {.label = "an item is not an object",
     .event = {{"id", "p"}, {"location", kSettings}, {"ui", R"([{"t":"Button","c":{"key":"a"}},3])"}},
     .logged = "Failed handleReloading, json decode of ui, an item is not an object "},
    {.label = "no ui", .event = {{"id", "p"}, {"location", kSettings}},
     .logged = "Failed handleReloading, json decode of ui, \"ui\" is not a text "},
    {.label = "only a descriptor of an unknown kind",
     .event = {{"id", "p"}, {"location", kSettings}, {"ui", R"([{"t":"Slider","c":{"key":"s"}}])"}},
     .logged = R"(Skipped a plugin descriptor of unknown kind: {"c":{"key":"s"},"t":"Slider"})"},
    {.label = "an empty list", .event = {{"id", "p"}, {"location", kSettings}, {"ui", "[]"}}, .logged = nullptr},
    {.label = "no id", .event = {{"location", kSettings}, {"ui", R"([{"t":"Button","c":{"key":"a"}}])"}},
     .logged = nullptr},
    {.label = "no location", .event = {{"id", "p"}, {"ui", R"([{"t":"Button","c":{"key":"a"}}])"}}, .logged = nullptr},
};
// clang-format on

TEST_P(PluginBadReload, StoresNothing) {
    // Called directly, because the fixture's reload() would fill in the very members some rows
    // leave out.
    plugin::desc_ui::handleReloading(*instance, GetParam().event);
    // Null means that not even an empty location was created. One bad item also discards its good
    // neighbours: the row with a valid button followed by 3 stores nothing.
    EXPECT_EQ(plugin::model::findLocationModel(*instance, kSettings), nullptr);
    if (GetParam().logged) {
        EXPECT_TRUE(loggedPart(GetParam().logged)) << GetParam().logged;
    } else {
        // An empty list, a missing id and a missing location are ignored without a line, whereas
        // "ui" text that cannot be decoded is reported.
        EXPECT_FALSE(loggedPart("handleReloading"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginBadReload, ::testing::ValuesIn(kBadReloadRows), harness::ByLabel{});

TEST_F(PluginTest, AnUnknownKindBesideKnownOnesIsSkipped) {
    // A kind not known here costs only its own descriptor, unlike an item that is not an object,
    // which makes the whole list fail.
    reload(kSettings, "p",
           json::array({button("a", "A"), json{{"t", "Slider"}, {"c", {{"key", "s"}}}}, checkbox("c", "C")}));
    EXPECT_EQ(descriptors(kSettings, "p"), (std::vector<std::string>{"a=A", "c=C"}));
}

TEST_F(PluginTest, ClearPluginEmptiesItFromEveryLocation) {
    reload(kSettings, "p", json::array({button("a", "A")}));
    reload(kSettings, "q", json::array({button("a", "A")}));
    reload(kToolbar, "p", json::array({button("a", "A")}));
    // Both models are fetched before clearing, so their counters can be compared across the call.
    auto settings = plugin::model::findLocationModel(*instance, kSettings);
    auto toolbar = plugin::model::getLocationModel(*instance);
    const int settingsBefore = settings->notifications();
    const int toolbarBefore = toolbar->notifications();
    plugin::model::clearPlugin(*instance, "p");
    EXPECT_EQ(plugin::model::getPluginModel(*instance, "p"), nullptr);
    // Clearing goes by plugin id, so q stays in the settings that it shared with p.
    EXPECT_NE(plugin::model::getPluginModel(*instance, "q"), nullptr);
    // The toolbar's model lives on without plugins, and whoever holds it learns of the change
    // through its notification.
    EXPECT_TRUE(toolbar->isEmpty());
    EXPECT_EQ(settings->notifications(), settingsBefore + 1);
    EXPECT_EQ(toolbar->notifications(), toolbarBefore + 1);
}

// Location, plugin and key are fixed, so the tests vary only the peer and the value.
QJsonObject optionEvent(const QString& peer, const QString& value) {
    return {{"location", kToolbar}, {"id", "p"}, {"peer", peer}, {"key", "k"}, {"value", value}};
}

TEST_F(PluginTest, AnOptionEventReachesOnlyAnOptionAControlAskedFor) {
    plugin::desc_ui::handleOption(*instance, optionEvent("123", "1"));
    // Asking creates the cache entry, still without a value. The first event found no entry and
    // was dropped, not kept for later.
    auto option = plugin::model::getOptionModel(*instance, kToolbar, "p", "123", "k");
    EXPECT_EQ(option->value(), std::nullopt) << "the event came before any control asked";
    // The same event again, now with an entry to land in.
    plugin::desc_ui::handleOption(*instance, optionEvent("123", "1"));
    EXPECT_EQ(option->value(), std::optional<QString>("1"));
    plugin::desc_ui::handleOption(*instance, optionEvent("456", "0"));
    EXPECT_EQ(option->value(), std::optional<QString>("1")) << "another peer's option";
    plugin::desc_ui::handleOption(*instance, optionEvent("123", "0"));
    EXPECT_EQ(option->value(), std::optional<QString>("0"));
    // Asking again gives the same object, so several controls for one option share its value and
    // its changes.
    EXPECT_EQ(plugin::model::getOptionModel(*instance, kToolbar, "p", "123", "k"), option);
}

TEST_F(PluginTest, AnOptionEventMissingATextIsLoggedAndDropped) {
    auto option = plugin::model::getOptionModel(*instance, kToolbar, "p", "", "k");
    // The value is the number 1 and not the text "1". It is refused without conversion, and the
    // entry stays without a value.
    plugin::desc_ui::handleOption(*instance,
                                  QJsonObject{{"location", kToolbar}, {"id", "p"}, {"key", "k"}, {"value", 1}});
    EXPECT_EQ(option->value(), std::nullopt);
    EXPECT_TRUE(loggedPart("Failed handleOption, \"value\" is missing or not a text"));
    // This event has no "peer" either, yet it is accepted and reaches the entry made above with an
    // empty peer.
    plugin::desc_ui::handleOption(*instance,
                                  QJsonObject{{"location", kToolbar}, {"id", "p"}, {"key", "k"}, {"value", "1"}});
    EXPECT_EQ(option->value(), std::optional<QString>("1")) << "no peer is the empty peer";
}

TEST_F(PluginTest, ReadOptionPrefersTheCacheThenAsksTheCoreBySession) {
    // The keys read plugin, peer, option. The empty part in the second one stands for an option
    // that belongs to no session.
    script.pluginOptions = {{"p|123|k", "1"}, {"p||k", "0"}};
    EXPECT_EQ(plugin::model::readOption(*instance, kToolbar, "p", "123", "k"), std::optional<QString>("1"));
    EXPECT_EQ(plugin::model::readOption(*instance, kSettings, "p", "", "k"), std::optional<QString>("0"));
    EXPECT_EQ(plugin::model::readOption(*instance, kSettings, "p", "", "other"), std::nullopt);
    // A peer selects the session call and an empty peer the shared one. Two shared calls were
    // made, for "k" and for "other"; the core having no answer for "other" gives none.
    EXPECT_EQ(script.count("plugin_get_session_option"), 1);
    EXPECT_EQ(script.count("plugin_get_shared_option"), 2);
    EXPECT_EQ(plugin::model::getOptionModel(*instance, kSettings, "p", "", "k")->value(), std::nullopt)
        << "the core's answer is not stored";
    // From here the cache holds "1" while the core would still say "0". The read gives "1", and
    // the count of shared calls stays at 2, so the core was not asked.
    plugin::model::getOptionModel(*instance, kSettings, "p", "", "k")->set("1");
    EXPECT_EQ(plugin::model::readOption(*instance, kSettings, "p", "", "k"), std::optional<QString>("1"));
    EXPECT_EQ(script.count("plugin_get_shared_option"), 2);
}

TEST_F(PluginTest, AFailedOptionReadIsLoggedAndGivesNone) {
    // The core has an answer ready, so the missing result below can only come from the failing
    // call.
    script.pluginOptions = {{"p||k", "1"}};
    script.failingOps = {"plugin_get_shared_option"};
    // The caller gets the same result as for an option that was never set; only the log line tells
    // a failure from an absence.
    EXPECT_EQ(plugin::model::readOption(*instance, kSettings, "p", "", "k"), std::nullopt);
    EXPECT_TRUE(loggedPart("Failed to get option \"k\", "));
}

struct MessageRow {
    const char* label;
    const char* pluginId;
    const char* peer;
    const char* value;
    // Compared byte for byte, so the order of the members, the spacing and the unescaped UTF-8 all
    // count.
    std::string bytes;  // what plugin_event carries
};

class PluginMessages : public PluginTest, public ::testing::WithParamInterface<MessageRow> {};

// clang-format off
const MessageRow kMessageRows[] = {
    {.label = "a checkbox of a listed plugin in a session", .pluginId = "g", .peer = "123", .value = "0",
     .bytes = "{\"id\":\"g\",\"name\":\"Gr\xC3\xBC\xC3\x9F" "e\",\"location\":\"client|remote|toolbar|display\","
              "\"key\":\"k\",\"value\":\"0\",\"action\":\"\"}"},
    {.label = "a button of an unlisted plugin", .pluginId = "x", .peer = "", .value = "",
     .bytes = "{\"id\":\"x\",\"name\":\"\",\"location\":\"client|remote|toolbar|display\","
              "\"key\":\"k\",\"value\":\"\",\"action\":\"\"}"},
};
// clang-format on

TEST_P(PluginMessages, CarryTheirMembersInOrderAsUtf8) {
    // Only g is listed, so the message for g carries its listed name. The row for x finds no entry
    // and sends an empty name instead of failing.
    json listedEntry = entry("g");
    // Split before the "e" because the hex escape in front of it would otherwise take that letter
    // in as one more digit.
    listedEntry["meta"]["name"] =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    list(json::array({listedEntry}).dump());
    plugin::model::sendAction(*instance, GetParam().pluginId, GetParam().peer, kToolbar, "k", GetParam().value);
    settle();
    // Stops here unless exactly one message was sent, because the next line reads the first call.
    ASSERT_EQ(script.count("plugin_event"), 1);
    const auto call = script.callsOf("plugin_event").front();
    EXPECT_EQ(call.args[0], GetParam().pluginId);
    // The peer goes to the core as an argument of its own and does not appear inside the message.
    // It is empty for a message outside a session.
    EXPECT_EQ(call.args[1], GetParam().peer);
    EXPECT_EQ(call.args[2], GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginMessages, ::testing::ValuesIn(kMessageRows), harness::ByLabel{});

}  // namespace
