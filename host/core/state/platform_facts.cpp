/*
 * Turns the host's JSON text into screen and double-click facts, and answers the user interface's
 * questions from these and the fixture. Each query that needs the host asks its source anew, so
 * changes show at the next call. Without facts the screen queries give the empty text; connection
 * status, release version and printers never consult the host.
 */
#include "host/core/state/platform_facts.h"

#include <cmath>

namespace quillmar::core::state {

using nlohmann::json;
using nlohmann::ordered_json;

std::optional<HostFacts> parseHostFacts(const std::string& text) {
    // With exceptions off, bad syntax yields a discarded value, which is not an object, so the
    // next check refuses it too.
    auto root = json::parse(text, nullptr, false);
    if (!root.is_object()) return std::nullopt;
    HostFacts facts;
    if (auto screens = root.find("screens"); screens != root.end()) {
        if (!screens->is_array()) return std::nullopt;
        for (const auto& s : *screens) {
            // One bad screen refuses the whole text, not just that screen.
            for (const char* key : {"x", "y", "w", "h", "scale"})
                if (!s.is_object() || !s.contains(key) || !s[key].is_number()) return std::nullopt;
            facts.screens.push_back({s["x"].get<double>(), s["y"].get<double>(), s["w"].get<double>(),
                                     s["h"].get<double>(), s["scale"].get<double>()});
        }
    }
    if (auto interval = root.find("double_click_ms"); interval != root.end()) {
        // 250.0 is refused, being a float; a missing member leaves 0, which doubleClickMs()
        // replaces by 500.
        if (!interval->is_number_integer()) return std::nullopt;
        facts.doubleClickMs = interval->get<int>();
    }
    return facts;
}

PlatformFacts::PlatformFacts(CoreFixture fixture, HostFactsSource host)
    : m_fixture(std::move(fixture)), m_host(std::move(host)) {}

std::string PlatformFacts::displaysJson() const {
    auto facts = host();
    if (!facts || facts->screens.empty()) return {};
    auto list = ordered_json::array();
    for (const auto& s : facts->screens) list.push_back({{"x", s.x}, {"y", s.y}, {"w", s.width}, {"h", s.height}});
    return list.dump();
}

std::string PlatformFacts::mainDisplayJson() const {
    auto facts = host();
    if (!facts || facts->screens.empty()) return {};
    const auto& main = facts->screens.front();
    // Rounds half away from zero: a width of 1366 at scale 1.25 is 1707.5 and gives 1708.
    ordered_json resolution{{"w", std::lround(main.width * main.scale)}, {"h", std::lround(main.height * main.scale)}};
    return resolution.dump();
}

int PlatformFacts::doubleClickMs() const {
    auto facts = host();
    return facts && facts->doubleClickMs > 0 ? facts->doubleClickMs : 500;
}

std::string PlatformFacts::connectStatusJson(std::optional<int64_t> videoConnCount) const {
    ordered_json status{{"status_num", -1}};
    if (videoConnCount) status["video_conn_count"] = *videoConnCount;
    if (m_fixture.connectStatus)
        for (const auto& [key, value] : m_fixture.connectStatus->items()) status[key] = value;
    return status.dump();
}

std::string PlatformFacts::releaseVersion() const {
    if (!m_fixture.releaseUrl) return {};
    std::string url = *m_fixture.releaseUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    // With trailing slashes gone, a link ending in "/tag/1.3.0/" gives "1.3.0"; a text without a
    // slash is returned whole.
    auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string PlatformFacts::printerNamesJson() const {
    if (!m_fixture.printers || m_fixture.printers->empty()) return {};
    return nlohmann::json(*m_fixture.printers).dump();
}

}  // namespace quillmar::core::state
