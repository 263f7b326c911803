#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/peer_fixture.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// Facts this machine cannot answer truly (OS permissions, the installed state, the rendezvous
// link, the local network, online peers, the plugin list), given by a JSON file so the user
// interface can be tested in both branches. Read only when QUILLMAR_CORE_FIXTURE names a file.
// Every member is optional; an absent one leaves the platform's own answer.
//
//   {"permissions": {"screen_recording": bool, "accessibility": bool, "input_monitoring": bool},
//    "installed": bool, "installed_daemon": bool,
//    "connect_status": {"status_num": int, ...},
//    "lan_peers": [peer objects], "online": ["id", ...],
//    "languages": [["code", "name"], ...], "plugins": [plugin objects],
//    "release_url": "https://.../tag/1.2.3", "printers": ["name", ...],
//    "peers": {...}, "peer_time": "manual"}   (the simulated peers: see peer_fixture.h)
struct CoreFixture {
    std::optional<bool> screenRecording;
    std::optional<bool> accessibility;
    std::optional<bool> inputMonitoring;
    std::optional<bool> installed;
    std::optional<bool> installedDaemon;
    std::optional<nlohmann::json> connectStatus;
    std::optional<std::vector<nlohmann::json>> lanPeers;
    std::optional<std::vector<std::string>> onlineIds;
    std::optional<std::vector<std::pair<std::string, std::string>>> languages;
    std::optional<nlohmann::json> plugins;
    std::optional<std::string> releaseUrl;
    std::optional<std::vector<std::string>> printers;
    // Present when the fixture declares "peers" (possibly none).
    std::optional<PeerFixtures> peers;
};

inline constexpr const char* kFixtureVariable = "QUILLMAR_CORE_FIXTURE";

// Reads a fixture text; a member of the wrong type is refused with its name.
vorn_common::Result<CoreFixture> parseFixture(const std::string& text);

// The fixture the environment names: none when the variable is unset or empty; a file that
// cannot be read or parsed is logged and ignored.
CoreFixture fixtureFromEnvironment();

}  // namespace quillmar::core::state
