/*
 * Builds the surroundings of a session benchmark inside one process: a core made from fixture
 * text, a window with its session object, and a polling wait for the input a peer recorded. A core
 * has to be installed before a window is made, since the window's constructor asks for the one in
 * this process. Starting the session is a separate step, and the destructor closes only a session
 * that was started. The widgets application has to exist before any of the windows, which is why
 * the shared main creates it first.
 */
#include "bench/session_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/core/ops/quillmar_core.h"
#include "host/core/state/fixtures/core_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_session_shell.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"
#include "ui/utils/window_type.h"

namespace quillmar::bench {

namespace {
// Has no lock or atomic, so windows have to be made on one thread.
int64_t g_nextWindow = 1;
}

// Text that does not parse throws before anything is installed. The installation is an optional
// because the core can be built only once the fixture has been moved into its setup.
PeerCore::PeerCore(std::string_view fixture) {
    auto parsed = core::state::parseFixture(std::string(fixture));
    if (!parsed.ok()) throw std::runtime_error(parsed.error().text);
    core::CoreSetup setup;
    setup.fixture = std::move(parsed.value());
    installation.emplace(std::make_unique<core::QuillmarCore>(store, std::move(setup)));
}

SessionWindow::SessionWindow(const QString& peerId_, int width, int height, model::StartOptions options_)
    : peerId(peerId_), options(std::move(options_)) {
    const int64_t id = g_nextWindow++;
    // Only isFileTransfer is looked at, so options for any other kind of session get the remote
    // desktop type.
    const int windowType = utils::windowTypeIndex(options.isFileTransfer ? utils::WindowType::FileTransfer
                                                                         : utils::WindowType::RemoteDesktop);
    root.resize(width, height);
    instance = std::make_unique<UiInstance>(UiInstance::Environment{&host, testing::inProcessCore()}, id);
    native_model::PlatformFFI::attach(*instance, platform);
    instance->setBootArgs(
        {"multi_window", QString::number(id), QStringLiteral(R"({"type":%1,"id":"%2"})").arg(windowType).arg(peerId)});
    instance->attachTo(&root);
    testing::runTask(native_model::PlatformFFI::of(*instance).init("remote"));
    ffi = model::FFI::create(*instance, common::makeSessionShell(*instance));
}

void SessionWindow::start() {
    common::ShellWindow::of(*instance);
    shared_state::initSharedStates(*instance, peerId);
    shared_state::ConnectionTypeState::init(*instance, peerId);
    // The flag is set after the start task, so a start that throws leaves nothing for the
    // destructor to close.
    testing::runTask(ffi->start(peerId, options));
    started = true;
}

SessionWindow::~SessionWindow() {
    if (started) testing::runTask(ffi->close());
    // The session object was created from the instance, so this reference to it is dropped first,
    // while the instance still exists.
    ffi.reset();
    instance.reset();
}

std::optional<std::vector<testing::PeerCall>> waitForInput(
    testing::PeerControl& control, const std::string& peer, const std::string& session, const std::string& op,
    const std::function<bool(const std::vector<testing::PeerCall>&)>& done, std::string* seen, int timeoutMs) {
    std::vector<testing::PeerCall> rows;
    std::vector<testing::PeerCall> all;
    const bool arrived = testing::waitUntil(
        [&] {
            control.drain();
            all = control.input(peer, session);
            // Each poll reads the session's rows afresh, so the matches start from empty too;
            // otherwise 2 rows seen again as 3 would count as 5.
            rows.clear();
            for (const auto& row : all)
                if (row.op == op) rows.push_back(row);
            return done(rows);
        },
        timeoutMs);
    // Filled on a timeout as well, so that a caller can report what came instead of the awaited
    // rows.
    if (seen) {
        seen->clear();
        for (const auto& row : all) *seen += row.op + " " + row.args.dump() + "; ";
    }
    // Differs from an empty list, which is returned when `done` accepts having no rows.
    if (!arrived) return std::nullopt;
    return rows;
}

int runWidgetBenchmarks(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform plugin when the application is created, so the variable has to be set
    // before this call.
    testing::ensureWidgetsApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillmar::bench
