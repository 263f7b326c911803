/*
 * Models the peer's screens as one list, in which physical displays come first from the fixture
 * and virtual ones are added to the right. Display numbers are positions in that list, so removing
 * an entry shifts those after it, while virtualIndex stays with its display. Session changes are
 * checked first and return the reason for a refusal, or empty text when done. The JSON builders
 * read the list afresh on each call, and peerInfo and switchDisplayEvent put their results into
 * events as text.
 */
#include "host/core/peer/peer_displays.h"

#include <algorithm>

#include "host/core/peer/frame_pattern.h"
#include "host/core/peer/peer_link.h"

namespace quillmar::core::peer {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr int64_t kVirtualWidth = 1920;
constexpr int64_t kVirtualHeight = 1080;
constexpr int64_t kMaxVirtualDisplays = 4;

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

std::string noDisplay(int64_t display) { return "the peer has no display " + std::to_string(display); }

PeerDisplays::PeerDisplays(const state::PeerFixture& fixture) : m_fixture(fixture) {
    for (const auto& display : m_fixture.displays) m_displays.push_back(fromFixture(display));
    // Each virtual display is placed against the list as it has grown so far, so two after a 1920
    // wide screen at 0 start at 1920 and 3840.
    if (m_fixture.iddImpl == "quillmar_idd") {
        for (int64_t index : m_fixture.virtualDisplays) m_displays.push_back(virtualDisplay(m_displays, index));
    } else if (m_fixture.iddImpl == "counted_idd") {
        m_countedVirtual = m_fixture.countedVirtualDisplays;
        for (int64_t i = 0; i < m_countedVirtual; ++i) m_displays.push_back(virtualDisplay(m_displays, i + 1));
    }
    // Clamped to the last display: 5 with two displays becomes 1. An empty list counts as one
    // here, which gives 0 and keeps the unsigned size from wrapping at 0 - 1.
    m_currentDisplay = std::min<int64_t>(m_fixture.currentDisplay, std::max<size_t>(m_displays.size(), 1) - 1);
}

DisplayState PeerDisplays::virtualDisplay(const std::vector<DisplayState>& beside, int64_t index) const {
    // A virtual display sits right of every display there is.
    double right = 0;
    // The right edge is x plus width, so screens at 0 and 1920, both 1920 wide, give 3840.
    // Starting from 0 means a layout wholly left of it still puts the new display at 0.
    for (const auto& d : beside) right = std::max(right, d.x + double(d.width));
    return DisplayState{.x = right,
                        .width = kVirtualWidth,
                        .height = kVirtualHeight,
                        .resolutions = {{kVirtualWidth, kVirtualHeight}, {1280, 720}},
                        .colour = m_fixture.colour,
                        .virtualIndex = index};
}

// What the fixture leaves open falls back: the original size to the current one, the colour to the
// peer's.
DisplayState PeerDisplays::fromFixture(const state::PeerDisplayFixture& f) const {
    return DisplayState{.x = f.x,
                        .y = f.y,
                        .width = f.width,
                        .height = f.height,
                        .scale = f.scale,
                        .cursorEmbedded = f.cursorEmbedded,
                        .originalWidth = f.originalWidth.value_or(f.width),
                        .originalHeight = f.originalHeight.value_or(f.height),
                        .resolutions = f.resolutions,
                        .colour = f.colour.value_or(m_fixture.colour),
                        .virtualIndex = 0};
}

std::vector<DesktopRect> PeerDisplays::desktop() const {
    std::vector<DesktopRect> rects;
    for (const auto& d : m_displays) rects.push_back({d.x, d.y, double(d.width), double(d.height)});
    return rects;
}

std::string PeerDisplays::changeResolution(int64_t index, int64_t width, int64_t height) {
    if (!has(index)) return noDisplay(index);
    // The size limits are tested before the offered list, so an offered size outside them is still
    // refused.
    if (!pictureBytes(width, height)) return "the size " + sizeText(width, height) + " is out of range";
    auto& display = m_displays[size_t(index)];
    if (std::find(display.resolutions.begin(), display.resolutions.end(), std::pair(width, height)) ==
        display.resolutions.end())
        return "the display does not offer " + sizeText(width, height);
    display.width = width;
    display.height = height;
    return {};
}

std::string PeerDisplays::toggleVirtual(int64_t index, bool on) {
    if (m_fixture.iddImpl.empty()) return "the peer has no virtual display driver";
    // The changes are made on a copy, so a refusal further down leaves m_displays as it was.
    auto displays = m_displays;
    auto isVirtual = [](const DisplayState& d) { return d.virtualIndex != 0; };
    // With -1 and off, all virtual displays go, whichever driver is set.
    if (index == -1 && !on) {
        std::erase_if(displays, isVirtual);
    } else if (m_fixture.iddImpl == "quillmar_idd" && index >= 1 && index <= kMaxVirtualDisplays) {
        auto it =
            std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.virtualIndex == index; });
        // Switching on a display that is on, or off one that is absent, changes nothing and still
        // counts as done.
        if (on && it == displays.end()) {
            displays.push_back(virtualDisplay(displays, index));
        } else if (!on && it != displays.end()) {
            displays.erase(it);
        }
    } else if (m_fixture.iddImpl == "counted_idd" && index == 0) {
        // This driver numbers by count: with two virtual displays the next gets index 3, and
        // removal takes the last one in the list.
        int64_t count = std::count_if(displays.begin(), displays.end(), isVirtual);
        if (on && count >= kMaxVirtualDisplays) return "the peer has its most virtual displays already";
        if (!on && count == 0) return "the peer has no virtual display to remove";
        if (on) {
            displays.push_back(virtualDisplay(displays, count + 1));
        } else {
            auto last = std::find_if(displays.rbegin(), displays.rend(), isVirtual);
            // A reverse iterator's base() is one element further on, so it is advanced once before
            // the conversion. With a physical display and virtual 1 and 2, `last` refers to 2, its
            // base() is end(), and the advanced one's base() is 2 again. The count checked above
            // ensures that one is found.
            displays.erase(std::next(last).base());
        }
    } else {
        return "no virtual display " + std::to_string(index) + " on this driver";
    }
    replace(std::move(displays));
    return {};
}

void PeerDisplays::replace(std::vector<DisplayState> displays) {
    m_displays = std::move(displays);
    m_countedVirtual =
        std::count_if(m_displays.begin(), m_displays.end(), [](const auto& d) { return d.virtualIndex; });
    // A current display past the end falls back to the first: 2 in a list cut to two becomes 0.
    if (m_currentDisplay >= int64_t(m_displays.size())) m_currentDisplay = 0;
}

std::string PeerDisplays::displaysJson() const {
    auto list = ordered_json::array();
    for (const auto& d : m_displays) {
        ordered_json display;
        display["x"] = d.x;
        display["y"] = d.y;
        display["width"] = d.width;
        display["height"] = d.height;
        display["cursor_embedded"] = d.cursorEmbedded ? 1 : 0;
        // A virtual display reports 0 as its original size, whatever it holds.
        display["original_width"] = d.virtualIndex ? 0 : d.originalWidth;
        display["original_height"] = d.virtualIndex ? 0 : d.originalHeight;
        display["scale"] = d.scale;
        list.push_back(display);
    }
    return list.dump();
}

std::string PeerDisplays::resolutionsJson(int64_t display) const {
    auto list = json::array();
    // An unknown display gives an empty list, not an error.
    if (has(display))
        for (const auto& [w, h] : m_displays[size_t(display)].resolutions)
            list.push_back({{"width", w}, {"height", h}});
    return json{{"resolutions", list}}.dump();
}

std::string PeerDisplays::platformAdditionsJson() const {
    json additions = json::object();
    additions["is_installed"] = true;
    additions["headless"] = false;
    if (!m_fixture.iddImpl.empty()) additions["idd_impl"] = m_fixture.iddImpl;
    if (m_fixture.iddImpl == "quillmar_idd") {
        auto indexes = json::array();
        for (const auto& d : m_displays)
            if (d.virtualIndex) indexes.push_back(d.virtualIndex);
        additions["quillmar_virtual_displays"] = indexes;
    } else if (m_fixture.iddImpl == "counted_idd") {
        additions["counted_virtual_displays"] = m_countedVirtual;
    }
    if (!m_fixture.privacyImpls.empty()) {
        auto impls = json::array();
        for (const auto& [key, name] : m_fixture.privacyImpls) impls.push_back({key, name});
        additions["supported_privacy_mode_impl"] = impls;
    }
    // The fixture's own entries go in last and so replace computed ones of the same key.
    for (const auto& [key, value] : m_fixture.platformAdditions.items()) additions[key] = value;
    return additions.dump();
}

ordered_json PeerDisplays::peerInfo(int64_t current) const {
    auto event = eventNamed("peer_info");
    event["version"] = m_fixture.version;
    event["username"] = m_fixture.username;
    event["hostname"] = m_fixture.hostname;
    event["platform"] = m_fixture.platform;
    event["sas_enabled"] = tf(m_fixture.sasEnabled);
    event["current_display"] = std::to_string(current);
    event["displays"] = displaysJson();
    event["features"] = json{{"privacy_mode", m_fixture.privacyMode || !m_fixture.privacyImpls.empty()}}.dump();
    event["resolutions"] = resolutionsJson(current);
    event["platform_additions"] = platformAdditionsJson();
    return event;
}

// The index is used unchecked, so a caller must test it with has() first.
ordered_json PeerDisplays::switchDisplayEvent(int64_t display) const {
    const auto& d = m_displays[size_t(display)];
    auto event = eventNamed("switch_display");
    event["display"] = std::to_string(display);
    event["x"] = numberText(d.x);
    event["y"] = numberText(d.y);
    event["width"] = std::to_string(d.width);
    event["height"] = std::to_string(d.height);
    event["cursor_embedded"] = d.cursorEmbedded ? "1" : "0";
    event["original_width"] = std::to_string(d.virtualIndex ? 0 : d.originalWidth);
    event["original_height"] = std::to_string(d.virtualIndex ? 0 : d.originalHeight);
    event["resolutions"] = resolutionsJson(display);
    return event;
}

void PeerDisplays::writeState(json& state) const {
    auto displays = json::array();
    for (const auto& d : m_displays)
        displays.push_back(
            {{"x", d.x}, {"y", d.y}, {"width", d.width}, {"height", d.height}, {"virtual", d.virtualIndex}});
    state["displays"] = displays;
    state["current_display"] = m_currentDisplay;
}

}  // namespace quillmar::core::peer
