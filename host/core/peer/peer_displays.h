#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_input.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

struct DisplayState {
    double x = 0, y = 0;
    int64_t width = 0, height = 0, scale = 100;
    bool cursorEmbedded = false;
    int64_t originalWidth = 0, originalHeight = 0;
    std::vector<std::pair<int64_t, int64_t>> resolutions;
    uint32_t colour = 0;
    int64_t virtualIndex = 0;  // 1..4 for a virtual display, 0 for a physical one
};

// The refusal of a request for a display the peer lacks.
std::string noDisplay(int64_t display);

// The peer's displays: their layout, the virtual displays of its driver, the display its user
// is on, and how the peer describes them in its events. It knows no connection: the frames'
// facet tells the sessions of a change.
class PeerDisplays {
  public:
    explicit PeerDisplays(const state::PeerFixture& fixture);

    const std::vector<DisplayState>& all() const { return m_displays; }
    bool has(int64_t display) const { return display >= 0 && display < int64_t(m_displays.size()); }
    const DisplayState& at(int64_t display) const { return m_displays[size_t(display)]; }
    int64_t current() const { return m_currentDisplay; }
    void setCurrent(int64_t display) { m_currentDisplay = display; }
    std::vector<DesktopRect> desktop() const;
    DisplayState fromFixture(const state::PeerDisplayFixture& fixture) const;

    // The changes a session asks for: empty when done, else the reason it is refused.
    std::string changeResolution(int64_t display, int64_t width, int64_t height);
    std::string toggleVirtual(int64_t index, bool on);
    void replace(std::vector<DisplayState> displays);

    // How the peer describes its displays.
    std::string displaysJson() const;
    std::string platformAdditionsJson() const;
    std::string resolutionsJson(int64_t display) const;
    nlohmann::ordered_json switchDisplayEvent(int64_t display) const;
    // The "peer_info" event of a connection whose current display is `current`.
    nlohmann::ordered_json peerInfo(int64_t current) const;
    void writeState(nlohmann::json& state) const;

  private:
    DisplayState virtualDisplay(const std::vector<DisplayState>& beside, int64_t index) const;

    const state::PeerFixture& m_fixture;
    std::vector<DisplayState> m_displays;
    int64_t m_currentDisplay = 0;
    int64_t m_countedVirtual = 0;
};

}  // namespace quillmar::core::peer
