// Hands the fuzzer's bytes to a session as one event text of its stream, the way the core sends
// it: the recording session core posts the text on the stream of a remote window's session object,
// whose dispatcher hands it to the handler its "name" picks. The window is the recording window
// (no widgets), time is virtual. After each input the queued work runs and then every pending
// timer, so a fault in a delayed path (a retry, a box shown later, a deferred refresh) comes out in
// the run of the input that caused it.
//
// Every input gets a new window instance and session object, started anew, rather than a reset
// of one: the handlers write into many models and into the window's shared states, and a reset
// that missed one of them would carry an input's state into the next run, so a crash could need
// a sequence of inputs to reproduce. A fresh start costs a few replies of the recording core.
#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "libs/vorn_common/src/log/log.h"
#include "tests/ui/models/support/recording_window.h"
#include "tests/ui/models/support/session_core.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/manual_timers.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;

const QString kPeerId = QStringLiteral("123");
// Turns of the event loop that one input's work may take; a chain of queued work longer than
// this never ends.
constexpr int kMaxTurns = 100'000;
// Virtual seconds the timers run after each input: the longest delay of a single event's
// handling (a retry, a box shown after a pause) is a few seconds; periodic timers never end.
constexpr int kTimerSeconds = 60;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "session_event_fuzz: %s\n", what);
    std::abort();
}

// What every input shares: the application, the core and the clock.
struct Process {
    struct GuiApp {
        GuiApp() {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            testing::ensureGuiApp();
            // No record is written: the handlers' logging calls still run, their lines go nowhere.
            vorn_common::log::set_max_level(vorn_common::log::Level::Off);
        }
    } app;
    testing::ManualTimers timers;
    testing::SessionScript script;
    testing::CoreInstallation installation{std::make_unique<testing::SessionCore>(script)};
    testing::FakePlatformInfo platform;
    int64_t nextWindowId = 1;
};

Process* g_process = nullptr;

// Runs queued work until the event loop is idle.
void settle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int idle = 0;
    for (int turn = 0; idle < 3; ++turn) {
        if (turn == kMaxTurns) fail("the event loop never became idle");
        const bool worked = dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = worked ? 0 : idle + 1;
    }
}

// Queued work, then the timers a virtual second at a time, until nothing is pending.
void drain() {
    for (int second = 0;; ++second) {
        settle();
        if (g_process->timers.pending() == 0 || second == kTimerSeconds) return;
        g_process->timers.advance(1000);
    }
}

// One input's remote window with its started session object.
struct Session {
    Session() {
        const int64_t windowId = g_process->nextWindowId++;
        instance = std::make_unique<UiInstance>(UiInstance::Environment{nullptr, testing::inProcessCore()}, windowId);
        native_model::PlatformFFI::attach(*instance, g_process->platform);
        instance->setBootArgs({QStringLiteral("multi_window"), QString::number(windowId), testing::kRemoteWindowStart});
        utils::spawn(native_model::PlatformFFI::of(*instance).init(QStringLiteral("remote")), "init");
        settle();
        window.open(*instance);
        shared_state::initSharedStates(*instance, kPeerId);
        shared_state::ConnectionTypeState::init(*instance, kPeerId);
        ffi = model::FFI::create(*instance, window.shellFor(*instance));
        utils::spawn(ffi->start(kPeerId), "start");
        drain();
        if (g_process->script.streams.empty()) fail("the session did not start its stream");
    }
    ~Session() {
        ffi.reset();
        instance.reset();
        drain();
    }

    testing::RecordingWindow window;
    std::unique_ptr<UiInstance> instance;
    std::shared_ptr<model::FFI> ffi;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_process = new Process;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_process->script = testing::SessionScript{};
    {
        Session session;
        // A stream the session still listens to takes every item.
        if (!g_process->script.postEvent(std::string(reinterpret_cast<const char*>(data), size)))
            fail("the session's stream was closed before the event");
        drain();
    }
    // Nothing of a closed window waits to run in the next input's run.
    if (g_process->timers.pending() != 0) fail("a timer outlived its window");
    // The next input runs as in a new process, whose registry remembers no closed window.
    bridge::PortRegistry::process().reset();
    return 0;
}
