/*
 * Turns a JSON text into a set of optional facts, checking the type of a member before storing it.
 * Parsing stops at the first member that does not fit and returns an error instead of a partly
 * filled fixture. The environment loader sits on top: it finds the file, parses it and turns a
 * failure into a log line and an empty fixture, so its callers have no error to handle.
 */
#include "host/core/state/core_fixture.h"

#include <cstdlib>

#include "host/core/state/locked_file.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {
namespace {

using nlohmann::json;
using vorn_common::Error;
using vorn_common::ErrorKind;

Error wrongType(const std::string& name) {
    return Error{ErrorKind::InvalidData, "fixture member " + name + " has the wrong type"};
}

// Reads an optional bool member; false when present with another type.
bool readBool(const json& object, const char* key, std::optional<bool>& out) {
    auto it = object.find(key);
    // An absent member is a success that leaves the output unset, which is how callers tell "not
    // given" from false. A JSON null is present with another type and is therefore refused.
    if (it == object.end()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

// Reads an optional list of texts; false when present with another type.
bool readTexts(const json& object, const char* key, std::optional<std::vector<std::string>>& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_array()) return false;
    std::vector<std::string> list;
    for (const auto& item : *it) {
        if (!item.is_string()) return false;
        list.push_back(item.get<std::string>());
    }
    // The output is set only after the whole list has passed, so a bad item leaves it untouched.
    // An empty array gives a present but empty list.
    out = std::move(list);
    return true;
}

}  // namespace

vorn_common::Result<CoreFixture> parseFixture(const std::string& text) {
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object
    // either, so the next check covers both malformed text and a wrong top-level type.
    auto root = json::parse(text, nullptr, false);
    if (!root.is_object()) return Error{ErrorKind::InvalidData, "the fixture is not a JSON object"};
    CoreFixture fixture;
    if (auto p = root.find("permissions"); p != root.end()) {
        if (!p->is_object()) return wrongType("permissions");
        if (!readBool(*p, "screen_recording", fixture.screenRecording))
            return wrongType("permissions.screen_recording");
        if (!readBool(*p, "accessibility", fixture.accessibility)) return wrongType("permissions.accessibility");
        if (!readBool(*p, "input_monitoring", fixture.inputMonitoring))
            return wrongType("permissions.input_monitoring");
    }
    if (!readBool(root, "installed", fixture.installed)) return wrongType("installed");
    if (!readBool(root, "installed_daemon", fixture.installedDaemon)) return wrongType("installed_daemon");
    if (auto s = root.find("connect_status"); s != root.end()) {
        // The order of the tests matters: the index operator would add a missing member as null to
        // this non-const object, so its presence is checked first. A number such as 1.0 is not an
        // integer here and is refused.
        if (!s->is_object() || !s->contains("status_num") || !(*s)["status_num"].is_number_integer())
            return wrongType("connect_status");
        // The whole object is kept, so members beside "status_num" pass through unchecked.
        fixture.connectStatus = *s;
    }
    if (auto peers = root.find("lan_peers"); peers != root.end()) {
        if (!peers->is_array()) return wrongType("lan_peers");
        // Created before the loop so that "[]" means a network without peers, while an absent
        // member leaves the list unset.
        fixture.lanPeers.emplace();
        for (const auto& peer : *peers) {
            if (!peer.is_object() || !peer.contains("id") || !peer["id"].is_string()) return wrongType("lan_peers");
            fixture.lanPeers->push_back(peer);
        }
    }
    if (!readTexts(root, "online", fixture.onlineIds)) return wrongType("online");
    if (!readTexts(root, "printers", fixture.printers)) return wrongType("printers");
    if (auto langs = root.find("languages"); langs != root.end()) {
        if (!langs->is_array()) return wrongType("languages");
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& pair : *langs) {
            // The size is tested before the elements are indexed: ["en", "English"] passes, while
            // ["en"] or ["en", 1] refuses the whole fixture.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return wrongType("languages");
            list.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        fixture.languages = std::move(list);
    }
    if (auto plugins = root.find("plugins"); plugins != root.end()) {
        // Only the outer array is checked; the plugin objects are stored as given.
        if (!plugins->is_array()) return wrongType("plugins");
        fixture.plugins = *plugins;
    }
    if (auto url = root.find("release_url"); url != root.end()) {
        if (!url->is_string()) return wrongType("release_url");
        fixture.releaseUrl = url->get<std::string>();
    }
    // One of the three members is enough to call the peer parser, which reads them from the root
    // together. Its error is passed on with its own text.
    if (root.contains("peers") || root.contains("clients") || root.contains("peer_time")) {
        auto peers = parsePeerFixtures(root);
        if (!peers.ok()) return peers.error();
        fixture.peers = std::move(peers.value());
    }
    return fixture;
}

CoreFixture fixtureFromEnvironment() {
    const char* path = std::getenv(kFixtureVariable);
    if (!path || !*path) return {};
    auto content = readWholeFile(path);
    // Reading can succeed and still bring no content, so both levels are tested before the text is
    // dereferenced below.
    if (!content.ok() || !content.value()) {
        VORN_WARN("quillmar_core::fixture", "cannot read the core fixture {}", path);
        return {};
    }
    auto fixture = parseFixture(*content.value());
    if (!fixture.ok()) {
        VORN_WARN("quillmar_core::fixture", "ignoring the core fixture: {}", fixture.error().text);
        return {};
    }
    return std::move(fixture.value());
}

}  // namespace quillmar::core::state
