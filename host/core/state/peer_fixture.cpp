/*
 * Turns a JSON document into checked fixture structures for peers and clients. parsePeerFixtures()
 * walks the root and calls one parser per entry, which reads simple members through Members and
 * nested lists through further parsers. Members stores the first error instead of returning it, so
 * a parser must ask ok() before it hands out its result. Absent members keep the defaults already
 * set in the structure, and a single wrong member fails the whole document. Unknown names are
 * ignored, except among codecs and step actions, where they are errors.
 */
#include "host/core/state/peer_fixture.h"

#include <algorithm>
#include <cstdint>

namespace quillmar::core::state {
namespace {

using nlohmann::json;
using vorn_common::Error;
using vorn_common::ErrorKind;

// The largest display side the peer draws (as a resolution change accepts it).
constexpr int64_t kMaxSide = 16384;

// The name is the full path, as in "peers.a.fps", so the message leads straight to the member.
// Values out of range are reported with this error too.
Error wrongType(const std::string& name) {
    return Error{ErrorKind::InvalidData, "fixture member " + name + " has the wrong type"};
}

// Reads the optional members of one object, remembering the first member of a wrong type.
class Members {
  public:
    // Only a reference to the JSON object is kept, so the object must outlive this reader.
    Members(const json& object, std::string where) : m_object(object), m_where(std::move(where)) {}

    // Gives a pointer into the JSON, or null when the member is absent. A member that is present
    // with the JSON value null is not absent: optText() skips it, the other readers treat it as a
    // wrong type.
    const json* find(const char* key) const {
        auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }
    std::string name(const char* key) const { return m_where + "." + key; }

    void text(const char* key, std::string& out) {
        // The void casts give both branches of the conditional the same type, as fail() returns
        // nothing.
        if (auto* v = find(key)) v->is_string() ? void(out = v->get<std::string>()) : fail(key);
    }
    void optText(const char* key, std::optional<std::string>& out) {
        if (auto* v = find(key); v && !v->is_null()) v->is_string() ? void(out = v->get<std::string>()) : fail(key);
    }
    void boolean(const char* key, bool& out) {
        if (auto* v = find(key)) v->is_boolean() ? void(out = v->get<bool>()) : fail(key);
    }
    // Both limits are inclusive, and `out` keeps its default when the member is absent or refused.
    // A number written with a fraction, even 5.0, is not an integer here.
    void integer(const char* key, int64_t& out, int64_t low, int64_t high) {
        auto* v = find(key);
        if (!v) return;
        if (!v->is_number_integer() || v->get<int64_t>() < low || v->get<int64_t>() > high) return fail(key);
        out = v->get<int64_t>();
    }
    void optInteger(const char* key, std::optional<int64_t>& out, int64_t low, int64_t high) {
        int64_t value = 0;
        if (!find(key)) return;
        integer(key, value, low, high);
        // ok() also reflects errors of earlier members, so after one of those the value stays
        // unset; the parser discards the structure in that case anyway.
        if (ok()) out = value;
    }
    void number(const char* key, double& out) {
        // Whole numbers are accepted as well and converted to double.
        if (auto* v = find(key)) v->is_number() ? void(out = v->get<double>()) : fail(key);
    }
    void colour(const char* key, uint32_t& out, bool withAlpha) {
        auto* v = find(key);
        if (!v) return;
        auto parsed = v->is_string() ? parseColour(v->get<std::string>(), withAlpha) : std::nullopt;
        parsed ? void(out = *parsed) : fail(key);
    }
    // Both members are required and must be texts; an object with only a username is an error, not
    // half an account.
    void account(const char* key, std::optional<std::pair<std::string, std::string>>& out) {
        auto* v = find(key);
        if (!v) return;
        if (!v->is_object() || !v->contains("username") || !v->contains("password") || !(*v)["username"].is_string() ||
            !(*v)["password"].is_string())
            return fail(key);
        out.emplace((*v)["username"].get<std::string>(), (*v)["password"].get<std::string>());
    }
    // Reads two layouts. With `first` set, each item is an object holding both named texts, such
    // as {"sid": "1", "name": "x"}; with `first` null, each item is an array of exactly two texts,
    // such as ["a", "b"], and `second` is not used. Items are appended to what `out` already
    // holds.
    void pairs(const char* key, std::vector<std::pair<std::string, std::string>>& out, const char* first,
               const char* second) {
        auto* v = find(key);
        if (!v) return;
        if (!v->is_array()) return fail(key);
        for (const auto& item : *v) {
            if (first && item.is_object() && item.contains(first) && item.contains(second) && item[first].is_string() &&
                item[second].is_string()) {
                out.emplace_back(item[first].get<std::string>(), item[second].get<std::string>());
            } else if (!first && item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string()) {
                out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
            } else {
                return fail(key);
            }
        }
    }
    void flags(const char* key, std::map<std::string, bool>& out) {
        auto* v = find(key);
        if (!v) return;
        if (!v->is_object()) return fail(key);
        for (const auto& [k, flag] : v->items()) {
            if (!flag.is_boolean() || k.empty()) return fail(key);
            // Overwrites only the names given, so entries already in the map stay: {"audio":
            // false} changes audio and nothing else.
            out[k] = flag.get<bool>();
        }
    }
    void texts(const char* key, std::vector<std::string>& out) {
        auto* v = find(key);
        if (!v) return;
        if (!v->is_array()) return fail(key);
        // A given list replaces the default instead of extending it, so an empty array yields an
        // empty list.
        out.clear();
        for (const auto& item : *v) {
            if (!item.is_string()) return fail(key);
            out.push_back(item.get<std::string>());
        }
    }

    void fail(const char* key) {
        // The first error wins. That is the first in the order the parser asks for members, not
        // the order in the document.
        if (!m_error) m_error = wrongType(name(key));
    }
    void fail(Error error) {
        if (!m_error) m_error = std::move(error);
    }
    bool ok() const { return !m_error; }
    // May be called only when ok() is false; otherwise there is no error to dereference.
    Error error() const { return *m_error; }

  private:
    const json& m_object;
    std::string m_where;
    std::optional<Error> m_error;
};

// The actions a step may carry, with the JSON type each must have.
bool validAction(const std::string& name, const json& value) {
    if (name == "fail" || name == "box" || name == "emit" || name == "permissions" || name == "cursor_position")
        return value.is_object();
    if (name == "printer_request") {
        if (!value.is_object()) return false;
        auto id = value.find("id");
        auto data = value.find("data");
        // An id is optional but must fit a signed 32-bit integer. Numbers stored as unsigned are
        // compared as unsigned, so a huge one cannot turn negative and slip through: 2147483647
        // passes, 2147483648 does not, and -5 takes the signed branch and passes.
        bool idOk = id == value.end() ||
                    (id->is_number_unsigned() ? id->get<uint64_t>() <= uint64_t(INT32_MAX)
                                              : id->is_number_integer() && id->get<int64_t>() >= INT32_MIN &&
                                                    id->get<int64_t>() <= INT32_MAX);
        return idOk && (data == value.end() || data->is_string());
    }
    if (name == "drop" || name == "texture_mode" || name == "pause_frames" || name == "block_input" ||
        name == "privacy_mode")
        return value.is_boolean();
    if (name == "displays") return value.is_array();
    if (name == "follow_display") return value.is_number_integer();
    if (name == "cursor_id") return value.is_string();
    // An unknown name is refused, so a misspelt action is reported rather than silently ignored.
    return false;
}

vorn_common::Result<PeerStepFixture> parseStep(const json& value, const std::string& where) {
    if (!value.is_object()) return wrongType(where);
    PeerStepFixture step;
    Members m(value, where);
    m.text("on", step.on);
    // The limit is one day, 86,400,000 ms.
    m.integer("after_ms", step.afterMs, 0, 24LL * 3600 * 1000);
    m.integer("times", step.times, 0, 1'000'000);
    if (!m.ok()) return m.error();
    for (const auto& [key, action] : value.items())
        if (key != "on" && key != "after_ms" && key != "times") step.actions[key] = action;
    if (auto checked = checkStepActions(step.actions, where); !checked.ok()) return checked.error();
    return step;
}

vorn_common::Result<PeerCursorFixture> parseCursor(const json& value, const std::string& where, size_t index) {
    if (!value.is_object()) return wrongType(where);
    PeerCursorFixture cursor;
    // The default id counts from 1, so the cursor at index 0 becomes "1". It is set before reading
    // so that a given id replaces it.
    cursor.id = std::to_string(index + 1);
    Members m(value, where);
    m.text("id", cursor.id);
    m.number("hotx", cursor.hotx);
    m.number("hoty", cursor.hoty);
    m.integer("width", cursor.width, 0, 1024);
    m.integer("height", cursor.height, 0, 1024);
    m.colour("colour", cursor.colour, true);
    // Read by hand because Members has no reader for integer lists. The list is assigned only when
    // the member is present, and its elements are checked for type alone.
    if (auto* colors = m.find("colors")) {
        if (!colors->is_array()) return wrongType(m.name("colors"));
        std::vector<int64_t> list;
        for (const auto& c : *colors) {
            if (!c.is_number_integer()) return wrongType(m.name("colors"));
            list.push_back(c.get<int64_t>());
        }
        cursor.colors = std::move(list);
    }
    if (!m.ok()) return m.error();
    return cursor;
}

// Simple members come first and are checked together; the nested ones follow, some of which depend
// on each other's order. Errors found directly return at once, whereas those stored in a Members
// object surface only at its next ok() check.
vorn_common::Result<PeerFixture> parsePeer(const std::string& id, const json& value) {
    const std::string where = "peers." + id;
    if (!value.is_object()) return wrongType(where);
    PeerFixture peer;
    // Set before the members are read, so peer "a" is called "peer-a" unless the fixture names it.
    peer.hostname = "peer-" + id;
    Members m(value, where);
    m.optText("password", peer.password);
    m.account("os_login", peer.osLogin);
    m.optText("two_factor", peer.twoFactor);
    m.boolean("trusted_devices", peer.trustedDevices);
    m.pairs("windows_sessions", peer.windowsSessions, "sid", "name");
    m.optInteger("accept_after_ms", peer.acceptAfterMs, 0, 3600 * 1000);
    m.text("platform", peer.platform);
    m.text("version", peer.version);
    m.text("hostname", peer.hostname);
    m.text("username", peer.username);
    m.boolean("sas_enabled", peer.sasEnabled);
    m.boolean("secure", peer.secure);
    m.boolean("direct", peer.direct);
    m.flags("permissions", peer.permissions);
    m.texts("keyboard_modes", peer.keyboardModes);
    m.boolean("privacy_mode", peer.privacyMode);
    m.pairs("privacy_mode_impls", peer.privacyImpls, nullptr, nullptr);
    m.text("idd_impl", peer.iddImpl);
    m.text("audit_server", peer.auditServer);
    m.boolean("screenshot_supported", peer.screenshotSupported);
    m.colour("colour", peer.colour, false);
    m.integer("fps", peer.fps, 1, 120);
    m.boolean("unthrottled", peer.unthrottled);
    m.boolean("texture_mode", peer.textureMode);
    m.text("cursor_id", peer.cursorId);
    // Stops here so that the checks below, such as the one on iddImpl, work on values of the right
    // type.
    if (!m.ok()) return m.error();

    if (!peer.iddImpl.empty() && peer.iddImpl != "quillmar_idd" && peer.iddImpl != "counted_idd")
        return wrongType(m.name("idd_impl"));
    // Takes two forms. A number from 0 to 4 is stored as a count; an array lists single indexes
    // from 1 to 4. So 2 sets the count to 2, while [1, 3] adds the indexes 1 and 3.
    if (auto* virtuals = m.find("virtual_displays")) {
        if (virtuals->is_number_integer() && virtuals->get<int64_t>() >= 0 && virtuals->get<int64_t>() <= 4) {
            peer.countedVirtualDisplays = virtuals->get<int64_t>();
        } else if (virtuals->is_array()) {
            for (const auto& index : *virtuals) {
                if (!index.is_number_integer() || index.get<int64_t>() < 1 || index.get<int64_t>() > 4)
                    return wrongType(m.name("virtual_displays"));
                peer.virtualDisplays.push_back(index.get<int64_t>());
            }
        } else {
            return wrongType(m.name("virtual_displays"));
        }
    }
    if (auto* additions = m.find("platform_additions")) {
        if (!additions->is_object()) return wrongType(m.name("platform_additions"));
        peer.platformAdditions = *additions;
    }
    if (auto* codecs = m.find("codecs")) {
        if (!codecs->is_object()) return wrongType(m.name("codecs"));
        for (const auto& [name, on] : codecs->items()) {
            // The map already holds the known codecs, so a name missing from it is an error, and
            // codecs that are not mentioned keep their setting.
            if (!peer.codecs.contains(name) || !on.is_boolean()) return wrongType(m.name("codecs"));
            peer.codecs[name] = on.get<bool>();
        }
    }
    if (auto* shot = m.find("screenshot")) {
        if (!shot->is_object()) return wrongType(m.name("screenshot"));
        // This nested reader has its own error, which m does not see, so it needs its own ok()
        // check. Its paths read like "peers.a.screenshot.delay_ms".
        Members s(*shot, m.name("screenshot"));
        s.integer("delay_ms", peer.screenshotDelayMs, 0, 3600 * 1000);
        s.text("error", peer.screenshotError);
        s.boolean("never", peer.screenshotNever);
        if (!s.ok()) return s.error();
    }
    if (auto* elevation = m.find("elevation")) {
        if (!elevation->is_object()) return wrongType(m.name("elevation"));
        Members e(*elevation, m.name("elevation"));
        e.boolean("ok", peer.elevationOk);
        e.text("error", peer.elevationError);
        // One of the two members is enough to set a logon, and the other then stays an empty text.
        // This differs from account(), which demands both.
        if (elevation->contains("username") || elevation->contains("password")) {
            std::string user, password;
            e.text("username", user);
            e.text("password", password);
            peer.elevationLogon.emplace(user, password);
        }
        if (!e.ok()) return e.error();
    }
    // An absent member gives one default display, but an empty array gives a peer without
    // displays.
    if (auto* displays = m.find("displays")) {
        if (!displays->is_array()) return wrongType(m.name("displays"));
        for (const auto& display : *displays) {
            auto parsed = parsePeerDisplay(display, m.name("displays"));
            if (!parsed.ok()) return parsed.error();
            peer.displays.push_back(parsed.value());
        }
    } else {
        peer.displays.push_back(PeerDisplayFixture{});
        // The default display does not go through parsePeerDisplay(), which would otherwise fill
        // the resolution list, so one is added here.
        peer.displays.back().resolutions.emplace_back(640, 360);
    }
    // Must come after the displays, because the highest index depends on their number: three
    // displays allow 0 to 2. Without displays the count minus one would be -1, so the limit is
    // raised to 0. A violation is stored in m and returned by the last check.
    m.integer("current_display", peer.currentDisplay, 0, std::max<int64_t>(0, int64_t(peer.displays.size()) - 1));
    if (auto* cursors = m.find("cursors")) {
        if (!cursors->is_array()) return wrongType(m.name("cursors"));
        for (size_t i = 0; i < cursors->size(); ++i) {
            auto parsed = parseCursor((*cursors)[i], m.name("cursors"), i);
            if (!parsed.ok()) return parsed.error();
            peer.cursors.push_back(parsed.value());
        }
    } else {
        peer.cursors.emplace_back();
        // The same id that parseCursor() would give the first cursor.
        peer.cursors.back().id = "1";
    }
    // Must follow the cursors, since the fallback is the id of the first one; a cursor_id from the
    // fixture is left as it is.
    if (peer.cursorId.empty() && !peer.cursors.empty()) peer.cursorId = peer.cursors.front().id;
    if (auto* steps = m.find("steps")) {
        if (!steps->is_array()) return wrongType(m.name("steps"));
        for (size_t i = 0; i < steps->size(); ++i) {
            // The index goes into the path, so an error in the third step names
            // "peers.a.steps[2]".
            auto parsed = parseStep((*steps)[i], m.name("steps") + "[" + std::to_string(i) + "]");
            if (!parsed.ok()) return parsed.error();
            peer.steps.push_back(parsed.value());
        }
    }
    // Needed a second time for current_display, which was read after the earlier check.
    if (!m.ok()) return m.error();
    return peer;
}

vorn_common::Result<ClientFixture> parseClient(const std::string& id, const json& value) {
    const std::string where = "clients." + id;
    if (!value.is_object()) return wrongType(where);
    ClientFixture client;
    // Client "a" is called "client-a" unless the fixture gives a name.
    client.name = "client-" + id;
    Members m(value, where);
    m.text("name", client.name);
    m.text("platform", client.platform);
    m.text("password", client.password);
    if (!m.ok()) return m.error();
    return client;
}

}  // namespace

// validAction() looks mainly at the outer type of each action; "emit" and "displays" are then
// examined inside. It stops at the first action that fails.
vorn_common::Status checkStepActions(const json& actions, const std::string& where) {
    if (!actions.is_object()) return wrongType(where);
    for (const auto& [key, action] : actions.items()) {
        if (!validAction(key, action)) return wrongType(where + "." + key);
        if (key == "emit" && !(action.contains("name") && action["name"].is_string()))
            return wrongType(where + ".emit");
        if (key == "displays") {
            for (const auto& display : action) {
                // The parsed display is thrown away: parsing serves here only to report a
                // malformed one early.
                auto parsed = parsePeerDisplay(display, where + ".displays");
                if (!parsed.ok()) return parsed.error();
            }
        }
    }
    return {};
}

// The map is built on the first call and shared by later ones, so callers get a reference to the
// same constant map.
const std::map<std::string, bool>& defaultPeerPermissions() {
    static const std::map<std::string, bool> kDefaults{{"keyboard", true},   {"clipboard", true}, {"audio", true},
                                                       {"file", true},       {"restart", true},   {"recording", true},
                                                       {"block_input", true}};
    return kDefaults;
}

// Accepts '#' followed by exactly six digits, or eight with alpha, in either case. A text of the
// other length is refused rather than padded.
std::optional<uint32_t> parseColour(const std::string& text, bool withAlpha) {
    size_t digits = withAlpha ? 8 : 6;
    if (text.size() != digits + 1 || text[0] != '#') return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        int nibble = c >= '0' && c <= '9'   ? c - '0'
                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                            : -1;
        if (nibble < 0) return std::nullopt;
        // Each digit moves the earlier ones up by four bits, so the first ends up highest:
        // "#102030" gives 0x102030. Eight digits fill the 32 bits exactly.
        value = value << 4 | uint32_t(nibble);
    }
    return value;
}

vorn_common::Result<PeerDisplayFixture> parsePeerDisplay(const json& value, const std::string& where) {
    if (!value.is_object()) return wrongType(where);
    PeerDisplayFixture display;
    Members m(value, where);
    m.number("x", display.x);
    m.number("y", display.y);
    m.integer("width", display.width, 1, kMaxSide);
    m.integer("height", display.height, 1, kMaxSide);
    m.integer("scale", display.scale, 1, 1000);
    m.boolean("cursor_embedded", display.cursorEmbedded);
    m.optInteger("original_width", display.originalWidth, 0, kMaxSide);
    m.optInteger("original_height", display.originalHeight, 0, kMaxSide);
    // The colour is read into a local and assigned only when the member exists, so a display
    // without one keeps its default. A bad colour leaves 0 here, but the ok() check below then
    // refuses the display.
    if (m.find("colour")) {
        uint32_t colour = 0;
        m.colour("colour", colour, false);
        display.colour = colour;
    }
    if (auto* list = m.find("resolutions")) {
        if (!list->is_array()) return wrongType(m.name("resolutions"));
        for (const auto& r : *list) {
            if (!r.is_object() || !r.contains("width") || !r.contains("height") || !r["width"].is_number_integer() ||
                !r["height"].is_number_integer())
                return wrongType(m.name("resolutions"));
            display.resolutions.emplace_back(r["width"].get<int64_t>(), r["height"].get<int64_t>());
        }
    }
    if (!m.ok()) return m.error();
    // A display always offers at least one resolution, its own size: 800 by 600 without a list
    // gives one entry of 800 by 600. An empty array is filled in the same way. This waits for the
    // ok() check so that the size is known to be valid.
    if (display.resolutions.empty()) display.resolutions.emplace_back(display.width, display.height);
    return display;
}

// Every top-level member is optional. find() on JSON that is not an object finds nothing, so such
// a root gives the default fixtures rather than an error.
vorn_common::Result<PeerFixtures> parsePeerFixtures(const json& root) {
    PeerFixtures fixtures;
    if (auto time = root.find("peer_time"); time != root.end()) {
        if (!time->is_string() || (*time != "manual" && *time != "real")) return wrongType("peer_time");
        fixtures.manualTime = *time == "manual";
    }
    if (auto clients = root.find("clients"); clients != root.end()) {
        if (!clients->is_object()) return wrongType("clients");
        for (const auto& [id, value] : clients->items()) {
            // Ids become part of error paths and default names, and an empty one is refused for
            // clients and peers alike.
            if (id.empty()) return wrongType("clients");
            auto client = parseClient(id, value);
            if (!client.ok()) return client.error();
            fixtures.clients.emplace(id, std::move(client.value()));
        }
    }
    auto peers = root.find("peers");
    // Peers are read last, so this early return still carries the time mode and the clients.
    if (peers == root.end()) return fixtures;
    if (!peers->is_object()) return wrongType("peers");
    for (const auto& [id, value] : peers->items()) {
        if (id.empty()) return wrongType("peers");
        auto peer = parsePeer(id, value);
        if (!peer.ok()) return peer.error();
        fixtures.peers.emplace(id, std::move(peer.value()));
    }
    return fixtures;
}

}  // namespace quillmar::core::state
