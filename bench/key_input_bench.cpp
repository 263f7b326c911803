// A key of the "translate" path through the input model (the gate, the character, the lock
// states, the bridge call and its reply, the core's record in the simulated peer) beside the
// same call made straight on the core's ABI with the same arguments, both over the stand-in core
// with one connected peer. Both loops let the replies queued for the GUI thread run every 256
// keys, so each pays for the answers it caused.
#include <QApplication>
#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/state/core_fixture.h"
#include "platform/input/key_event.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using platform::input::KeyEventData;
using platform::input::KeyEventType;
using platform::input::LogicalKey;

constexpr int kDrainEvery = 256;

// One session window connected to the peer, its keys captured by the user interface.
struct Window : bench::SessionWindow {
    Window() : SessionWindow(QStringLiteral("2024"), 1280, 800) {
        start();
        while (!ffi->ffiModel->pi->isSet.value()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        common::ShellWindow& shell = common::ShellWindow::of(*instance);
        harness::runTask(shell.stateGlobal().setInputSource(shell.core(), ffi->sessionId, "Input source 2"));
        if (shell.stateGlobal().getInputSource(shell.core()) != "Input source 2")
            throw std::runtime_error("the core refused the input source");
    }
};

void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void BM_TranslateKeyVsWireCall(benchmark::State& state) {
    bench::PeerCore core(R"({"peers": {"2024": {"displays": [{"width": 640, "height": 360}]}}})");
    Window window;
    model::InputModel& input = *window.ffi->inputModel;
    const KeyEventData key{.type = KeyEventType::down,
                           .physicalKey = 0x70004,
                           .logicalKey = LogicalKey::printable('a'),
                           .character = QStringLiteral("a")};

    bridge::QuillmarImpl& impl = native_model::PlatformFFI::of(*window.instance).ffiBind();
    auto& wire = impl.platform().wire();
    wire.bind_wire_session_handle_ui_key_event();
    wire.bind_new_uint_8_list_0();
    int answers = 0;
    const int64_t port = bridge::PortRegistry::process().open(impl.windowId(), "bench key replies", false,
                                                              [&answers](const bridge::WireValue&) { ++answers; });
    const QUuid session = window.ffi->sessionId;
    const QString character = QStringLiteral("a");

    int subjectKeys = 0;
    int baselineKeys = 0;
    bench::compare(
        state,
        [&] {
            benchmark::DoNotOptimize(input.handleKeyEvent(key));
            if (++subjectKeys % kDrainEvery == 0) drain();
        },
        [&] {
            wire.wire_session_handle_ui_key_event(port, impl.platform().api2wire_Uuid(session),
                                                  impl.platform().api2wire_String(character), 4, 0, true);
            if (++baselineKeys % kDrainEvery == 0) drain();
        });
    drain();
    bridge::PortRegistry::process().close(port);
    harness::PeerControl control;
    control.drain();
    const auto received = control.input("2024");
    if (received.empty() || received.back().op != "session_handle_ui_key_event")
        state.SkipWithError("the peer recorded no key");
    state.counters["max_ratio"] = 1.5;
}

BENCHMARK(BM_TranslateKeyVsWireCall)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
