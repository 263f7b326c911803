#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "ui/models/ffi.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::bench {

// The stand-in core installed in this process, in a home of its own, with the simulated peers of
// `fixture` (a core fixture's JSON text).
struct PeerCore {
    explicit PeerCore(std::string_view fixture);
    vorn_common::config::Store store;
    testing::TempHome home{store};
    std::shared_ptr<testing::FakeSystemFacts> facts = testing::FakeSystemFacts::install(store);
    std::optional<testing::CoreInstallation> installation;
};

// One session window of the user interface over whichever core is installed, with its session
// object made; `options` say what kind of session it starts (a remote desktop unless they name
// another kind). Window IDs are never used twice in a process, and a benchmark runs more than once.
struct SessionWindow {
    SessionWindow(const QString& peerId, int width, int height, model::StartOptions options = {});
    ~SessionWindow();
    // Starts the session as a remote page does (shared states first); it is closed at the end.
    void start();

    QString peerId;
    model::StartOptions options;
    testing::FakeHostServices host;
    testing::FakePlatformInfo platform;
    QWidget root;
    std::unique_ptr<UiInstance> instance;
    std::shared_ptr<model::FFI> ffi;
    bool started = false;
};

// The input rows of `op` that the peer recorded from `session`, once `done` holds for them: the
// user interface's events and the peers' work run meanwhile, as a test waits for what it sent.
// None when they did not within `timeoutMs`. `seen` receives every input row of the session.
std::optional<std::vector<testing::PeerCall>> waitForInput(
    testing::PeerControl& control, const std::string& peer, const std::string& session, const std::string& op,
    const std::function<bool(const std::vector<testing::PeerCall>&)>& done, std::string* seen = nullptr,
    int timeoutMs = 10000);

// The main of a benchmark program with windows: offscreen, with the widgets application.
int runWidgetBenchmarks(int argc, char** argv);

}  // namespace quillmar::bench
