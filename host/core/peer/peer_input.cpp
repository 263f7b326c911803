#include "host/core/peer/peer_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace quillmar::core::peer {
namespace {

using nlohmann::json;

// The typed text the peer keeps; beyond it the oldest characters go.
constexpr size_t kMaxTyped = size_t(1) << 20;

// USB HID usages (keyboard page) of the keys that type without producing a character.
constexpr int32_t kHidEnter = 0x28;
constexpr int32_t kHidBackspace = 0x2A;
constexpr int32_t kHidTab = 0x2B;
constexpr int32_t kHidKeypadEnter = 0x58;
// X11 keysyms, the platform codes of raw keys from this platform.
constexpr int32_t kKeysymBackspace = 0xff08;
constexpr int32_t kKeysymTab = 0xff09;
constexpr int32_t kKeysymReturn = 0xff0d;
constexpr int32_t kKeysymKeypadEnter = 0xff8d;

const std::set<std::string>& buttonNames() {
    static const std::set<std::string> kNames{"left", "right", "wheel", "back", "forward"};
    return kNames;
}

// A whole number written as a text ("-12"); none for anything else, or one out of range.
std::optional<double> wholeNumber(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return double(value);
}

// A whole JSON number ({"x": 3}); none for anything else.
std::optional<double> wholeJsonNumber(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<double>();
}

// A text is typed as it is when it holds no control character.
bool printable(std::string_view text) {
    if (text.empty()) return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// Whether a text is one UTF-8 character.
bool oneCharacter(std::string_view text) {
    if (text.empty()) return false;
    auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    return length == text.size();
}

// What a legacy key name types on the peer's keyboard (a US layout): without and with shift.
// Names of keys that type nothing are not listed.
const std::map<std::string, std::pair<std::string, std::string>, std::less<>>& legacyCharacters() {
    static const auto kTable = [] {
        std::map<std::string, std::pair<std::string, std::string>, std::less<>> table;
        for (char c = 'A'; c <= 'Z'; ++c)
            table[std::string("VK_") + c] = {std::string(1, char(c - 'A' + 'a')), std::string(1, c)};
        const char* shiftedDigits = ")!@#$%^&*(";
        for (int d = 0; d <= 9; ++d) {
            std::string digit(1, char('0' + d));
            table["VK_" + digit] = {digit, std::string(1, shiftedDigits[d])};
            table["VK_NUMPAD" + digit] = {digit, digit};
        }
        const std::pair<const char*, std::pair<const char*, const char*>> kSymbols[] = {
            {"VK_SPACE", {" ", " "}},     {"VK_MINUS", {"-", "_"}},    {"VK_PLUS", {"=", "+"}},
            {"VK_LBRACKET", {"[", "{"}},  {"VK_RBRACKET", {"]", "}"}}, {"VK_BACKSLASH", {"\\", "|"}},
            {"VK_SEMICOLON", {";", ":"}}, {"VK_QUOTE", {"'", "\""}},   {"VK_COMMA", {",", "<"}},
            {"VK_SLASH", {"/", "?"}},     {"VK_MULTIPLY", {"*", "*"}}, {"VK_ADD", {"+", "+"}},
            {"VK_SUBTRACT", {"-", "-"}},  {"VK_DECIMAL", {".", "."}},  {"VK_DIVIDE", {"/", "/"}},
            {"VK_RETURN", {"\n", "\n"}},  {"VK_ENTER", {"\n", "\n"}},  {"VK_TAB", {"\t", "\t"}},
        };
        for (const auto& [name, typed] : kSymbols) table[name] = {typed.first, typed.second};
        return table;
    }();
    return kTable;
}

}  // namespace

std::pair<double, double> clampToDisplays(double x, double y, const std::vector<DesktopRect>& displays) {
    // Into the rectangle around all displays first, so that the distances below stay exact for
    // a point however far away.
    double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
    for (const auto& d : displays) {
        if (d.width <= 0 || d.height <= 0) continue;
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + d.width - 1);
        bottom = std::max(bottom, d.y + d.height - 1);
    }
    if (left > right) return {x, y};
    x = std::clamp(x, left, right);
    y = std::clamp(y, top, bottom);
    std::optional<std::pair<double, double>> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& d : displays) {
        if (d.width <= 0 || d.height <= 0) continue;
        double cx = std::clamp(x, d.x, d.x + d.width - 1);
        double cy = std::clamp(y, d.y, d.y + d.height - 1);
        double distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best.emplace(cx, cy);
        }
    }
    return best.value_or(std::pair(x, y));
}

void PeerInput::place(double x, double y) {
    m_x = x;
    m_y = y;
}

void PeerInput::moveTo(double x, double y, const std::vector<DesktopRect>& displays) {
    std::tie(m_x, m_y) = clampToDisplays(x, y, displays);
}

std::set<std::string> PeerInput::namesOf(const Held& held) {
    std::set<std::string> names;
    for (const auto& [name, sources] : held) names.insert(name);
    return names;
}

void PeerInput::press(Held& held, const std::string& name, bool down, InputSource from) {
    if (down)
        held[name].insert(from);
    else
        held.erase(name);
}

void PeerInput::release(InputSource from) {
    for (Held* held : {&m_buttons, &m_keys}) {
        for (auto it = held->begin(); it != held->end();) {
            it->second.erase(from);
            it = it->second.empty() ? held->erase(it) : std::next(it);
        }
    }
}

bool PeerInput::mouse(std::string_view msg, const std::vector<DesktopRect>& displays, InputSource from) {
    auto message = json::parse(msg, nullptr, false);
    if (!message.is_object()) return false;
    auto type = message.find("type");
    if (type != message.end() && !type->is_string()) return false;
    std::string kind = type == message.end() ? std::string() : type->get<std::string>();
    if (kind.empty()) {
        // A move (its "buttons" name those held, which the downs and ups already told).
        auto x = wholeNumber(message, "x"), y = wholeNumber(message, "y");
        if (!x || !y) return false;
        moveTo(*x, *y, displays);
        return true;
    }
    if (kind == "down" || kind == "up") {
        auto buttons = message.find("buttons");
        if (buttons == message.end() || !buttons->is_string()) return false;
        const auto& name = buttons->get_ref<const std::string&>();
        // Several buttons at once have no name: nothing to press.
        if (!buttonNames().contains(name)) return name.empty();
        press(m_buttons, name, kind == "down", from);
        return true;
    }
    if (kind == "wheel" || kind == "trackpad") return wholeNumber(message, "y").has_value();
    return false;
}

bool PeerInput::pointer(std::string_view msg, const std::vector<DesktopRect>& displays) {
    auto message = json::parse(msg, nullptr, false);
    if (!message.is_object() || message.value("k", json()) != "touch") return false;
    auto value = message.find("v");
    if (value == message.end() || !value->is_object()) return false;
    auto type = value->find("t");
    if (type == value->end() || !type->is_string()) return false;
    const auto& kind = type->get_ref<const std::string&>();
    auto inner = value->find("v");
    if (inner == value->end()) return false;
    if (kind == "scale") return inner->is_number_integer();
    if (kind != "pan_start" && kind != "pan_update" && kind != "pan_end") return false;
    if (!inner->is_object()) return false;
    auto x = wholeJsonNumber(*inner, "x"), y = wholeJsonNumber(*inner, "y");
    if (!x || !y) return false;
    if (kind == "pan_update")
        moveTo(m_x + *x, m_y + *y, displays);
    else
        moveTo(*x, *y, displays);
    return true;
}

bool PeerInput::key(const request::KeyEvent& key, InputSource from) {
    press(m_keys, "hid:" + std::to_string(key.usbHid & 0xffff), key.down, from);
    // A device key of a phone (power, volume) types nothing; neither does a release.
    if (!key.down || key.character == "ui_key") return true;
    if (printable(key.character)) {
        typeOne(key.character);
        return true;
    }
    switch (key.usbHid & 0xffff) {
        case kHidEnter:
        case kHidKeypadEnter:
            typeOne("\n");
            break;
        case kHidTab:
            typeOne("\t");
            break;
        case kHidBackspace:
            erase();
            break;
        default:
            break;
    }
    return true;
}

bool PeerInput::rawKey(const request::RawKeyEvent& key, InputSource from) {
    press(m_keys, "raw:" + std::to_string(key.positionCode), key.down, from);
    if (!key.down) return true;
    if (printable(key.name)) {
        typeOne(key.name);
        return true;
    }
    switch (key.platformCode) {
        case kKeysymReturn:
        case kKeysymKeypadEnter:
            typeOne("\n");
            break;
        case kKeysymTab:
            typeOne("\t");
            break;
        case kKeysymBackspace:
            erase();
            break;
        default:
            break;
    }
    return true;
}

bool PeerInput::inputKey(const request::InputKey& key, InputSource from) {
    // A stroke or repeat (press) leaves the key as it is.
    if (!key.press) press(m_keys, key.name, key.down, from);
    // A key up types nothing; with control, alt or command held a key is a shortcut.
    if ((!key.down && !key.press) || key.ctrl || key.alt || key.command) return true;
    if (key.name == "VK_BACK") {
        erase();
        return true;
    }
    const auto& table = legacyCharacters();
    if (auto it = table.find(key.name); it != table.end()) {
        typeOne(key.shift ? it->second.second : it->second.first);
    } else if (oneCharacter(key.name) && printable(key.name)) {
        typeOne(key.name);
    }
    return true;
}

void PeerInput::typeText(std::string_view text) { typeOne(text); }

void PeerInput::typeOne(std::string_view text) {
    m_typed.append(text);
    if (m_typed.size() <= kMaxTyped) return;
    size_t cut = m_typed.size() - kMaxTyped;
    // Never start inside a character.
    while (cut < m_typed.size() && (static_cast<unsigned char>(m_typed[cut]) & 0xc0) == 0x80) ++cut;
    m_typed.erase(0, cut);
}

void PeerInput::erase() {
    if (m_typed.empty()) return;
    size_t at = m_typed.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(m_typed[at]) & 0xc0) == 0x80) --at;
    m_typed.erase(at);
}

}  // namespace quillmar::core::peer
