#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/core_fixture.h"

namespace quillmar::core::state {

// What the host program's window services know of this machine: its screens (in logical
// pixels of the desktop, the main screen first) and the double-click interval.
struct HostScreen {
    double x = 0, y = 0, width = 0, height = 0;
    double scale = 1;
};
struct HostFacts {
    std::vector<HostScreen> screens;
    int doubleClickMs = 0;
};
// Answers the host's facts, or none when no host program gave any (the core runs without one).
using HostFactsSource = std::function<std::optional<HostFacts>()>;

// Reads the host's facts from their JSON text {"screens": [{"x","y","w","h","scale"}],
// "double_click_ms": int}; none for any other text.
std::optional<HostFacts> parseHostFacts(const std::string& text);

// The facts of this platform that the user interface asks for. What the machine can answer
// truly comes from the machine or the host; what it cannot is this platform's fixed fact, and a
// fixture (QUILLMAR_CORE_FIXTURE) overrides the facts it names, so both branches of the user
// interface can be tested.
class PlatformFacts {
  public:
    PlatformFacts(CoreFixture fixture, HostFactsSource host);

    const CoreFixture& fixture() const { return m_fixture; }

    // This platform has no permission system for screen recording, accessibility or input
    // monitoring: the core may do all three.
    bool screenRecording() const { return m_fixture.screenRecording.value_or(true); }
    bool accessibility() const { return m_fixture.accessibility.value_or(true); }
    bool inputMonitoring() const { return m_fixture.inputMonitoring.value_or(true); }
    // The core runs from where it was built or unpacked, never from an installation.
    bool installed() const { return m_fixture.installed.value_or(false); }
    bool installedDaemon() const { return m_fixture.installedDaemon.value_or(false); }

    // The displays as [{"x","y","w","h"}]; the empty text when the host gave none.
    std::string displaysJson() const;
    // The main display's resolution in device pixels as {"w","h"}; the empty text when none.
    std::string mainDisplayJson() const;
    // The host's double-click interval; 500 ms, the toolkits' usual value, without a host.
    int doubleClickMs() const;

    // {"status_num": -1 (this core has no rendezvous link), "video_conn_count": n}, with the
    // fixture's members in place of these.
    std::string connectStatusJson(std::optional<int64_t> videoConnCount) const;

    // The update check's answer: the newer release's link (fixture "release_url"), none when
    // there is none; and its version, the link's last path segment.
    std::optional<std::string> releaseUrl() const { return m_fixture.releaseUrl; }
    std::string releaseVersion() const;

    // The printers of this machine as a JSON array of names; the empty text when there is none
    // (the core reaches no printer; a fixture's "printers" stand for them).
    std::string printerNamesJson() const;

  private:
    std::optional<HostFacts> host() const { return m_host ? m_host() : std::nullopt; }

    CoreFixture m_fixture;
    HostFactsSource m_host;
};

}  // namespace quillmar::core::state
