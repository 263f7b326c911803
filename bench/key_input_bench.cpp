// A key of the "translate" path through the input model (the gate, the character, the lock
// states, the bridge call and its reply, the core's record in the simulated peer) beside the
// same call made straight on the core's ABI with the same arguments, both over the stand-in core
// with one connected peer. Both loops let the replies queued for the GUI thread run every 256
// keys, so each pays for the answers it caused.
#include <QApplication>
#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/state/fixtures/core_fixture.h"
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
constexpr const char* kPeer = "2024";
constexpr const char* kKeyOp = "session_handle_ui_key_event";

// One session window connected to the peer, its keys captured by the user interface.
struct Window : bench::SessionWindow {
    Window() : SessionWindow(QString::fromLatin1(kPeer), 1280, 800) {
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
    const auto keyOf = [](char c) {
        return KeyEventData{.type = KeyEventType::down,
                            .physicalKey = 0x70004,
                            .logicalKey = LogicalKey::printable(c),
                            .character = QString(QChar(c))};
    };
    const KeyEventData key = keyOf('a');

    bridge::QuillmarImpl& impl = native_model::PlatformFFI::of(*window.instance).ffiBind();
    auto& wire = impl.platform().wire();
    wire.bind_wire_session_handle_ui_key_event();
    wire.bind_new_uint_8_list_0();
    int answers = 0;
    const int64_t port = bridge::PortRegistry::process().open(impl.windowId(), "bench key replies", false,
                                                              [&answers](const bridge::WireValue&) { ++answers; });
    const QUuid session = window.ffi->sessionId;
    const std::string sessionText = session.toString(QUuid::WithoutBraces).toStdString();
    const QString character = QStringLiteral("a");
    const auto throughWire = [&](const QString& text) {
        wire.wire_session_handle_ui_key_event(port, impl.platform().api2wire_Uuid(session),
                                              impl.platform().api2wire_String(text), 4, 0, true);
    };
    const auto closePort = [&] { bridge::PortRegistry::process().close(port); };

    // Both ways reach the peer before anything is timed, and nothing of the set-up is left over.
    harness::PeerControl control;
    const auto isKey = [](const harness::PeerCall& call, const char* text) {
        return call.args.value("character", "") == text;
    };
    input.handleKeyEvent(keyOf('x'));
    throughWire(QStringLiteral("y"));
    std::string seen;
    const auto setUp = bench::waitForInput(
        control, kPeer, sessionText, kKeyOp,
        [&](const auto& rows) {
            return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return isKey(r, "x"); }) &&
                   std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return isKey(r, "y"); });
        },
        &seen);
    if (!setUp) {
        closePort();
        state.SkipWithError(("the peer did not record the set-up's keys: " + seen).c_str());
        return;
    }
    control.input(kPeer, sessionText, true);

    int subjectKeys = 0;
    int baselineKeys = 0;
    bench::compare(
        state,
        [&] {
            benchmark::DoNotOptimize(input.handleKeyEvent(key));
            if (++subjectKeys % kDrainEvery == 0) drain();
        },
        [&] {
            throughWire(character);
            if (++baselineKeys % kDrainEvery == 0) drain();
        });
    // Keys reach the peer in the order sent: once the last one is there, all are.
    input.handleKeyEvent(keyOf('z'));
    const auto ended = bench::waitForInput(
        control, kPeer, sessionText, kKeyOp, [&](const auto& rows) { return !rows.empty() && isKey(rows.back(), "z"); },
        &seen);
    closePort();
    if (!ended) state.SkipWithError(("the peer recorded no key: " + seen).c_str());
    state.counters["max_ratio"] = 1.5;
}

BENCHMARK(BM_TranslateKeyVsWireCall)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
