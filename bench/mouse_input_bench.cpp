// A mouse move of the session view through the input model (the mapping onto the peer's desktop,
// the message text, the bridge call and the stand-in core's record of it) against the same text
// built with nlohmann and handed to the core's wire_session_send_mouse directly, measured in the
// same run. Target: at most 1.5 times the baseline's time.
#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/state/fixtures/core_fixture.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "2001";

// One remote window with a started session to the peer.
struct SessionWindow : bench::SessionWindow {
    SessionWindow() : bench::SessionWindow(QString::fromLatin1(kPeer), 1920 + 2, 1080 + 30) {
        start();
        while (!ffi->imageModel->image()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!ffi->ffiModel->rect) throw std::runtime_error("the peer's displays never arrived");
        model::CanvasModel& canvas = *ffi->canvasModel;
        canvas.update(0, 0, 1.0);
        canvas.size = QSizeF(1920, 1080);
        ffi->inputModel->physicalMouse.set(true);
    }
};

void BM_MouseMoveThroughTheModelVsWire(benchmark::State& state) {
    bench::PeerCore core(R"({"peers": {"2001": {"displays": [{"width": 1920, "height": 1080}]}}})");
    SessionWindow window;
    model::InputModel& input = *window.ffi->inputModel;
    const model::CanvasModel& canvas = *window.ffi->canvasModel;
    bridge::QuillmarImpl& impl = native_model::PlatformFFI::of(*window.instance).ffiBind();
    auto& wire = impl.platform().wire();
    wire.bind_wire_session_send_mouse();
    wire.bind_new_uint_8_list_0();
    // The replies of the direct calls arrive at one port that takes them all.
    const int64_t port = bridge::PortRegistry::process().open(impl.windowId(), QStringLiteral("bench_send_mouse"),
                                                              false, [](const bridge::WireValue&) {});
    const QUuid sessionId = window.ffi->sessionId;

    platform::input::PointerEventData hover;
    hover.type = platform::input::PointerEventType::hover;
    hover.kind = platform::input::PointerDeviceKind::mouse;
    // Moves of more than the mouse-control distance, within the display.
    const auto viewX = [](int i) { return 20 + (i % 64) * 25; };
    const auto throughModel = [&](int i) {
        hover.position = QPointF(viewX(i) + canvas.leftToEdge(), 500 + canvas.topToEdge());
        input.onPointHoverImage(hover);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    const auto throughWire = [&](int i) {
        nlohmann::ordered_json message;
        message["buttons"] = "";
        message["type"] = "";
        message["x"] = std::to_string(viewX(i));
        message["y"] = "500";
        const QString text = QString::fromStdString(message.dump());
        wire.wire_session_send_mouse(port, impl.platform().api2wire_Uuid(sessionId),
                                     impl.platform().api2wire_String(text));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };

    // No frames while the moves are timed, and nothing left over from the session's start.
    harness::PeerControl control;
    control.pauseFrames(kPeer, true);
    control.drain();
    harness::SessionTest::settle();

    // Both ways give the peer the same record, waited for as a test waits for what it sent. The
    // session's own moves may come in between (a display's origin taking the cursor there).
    const std::string session = sessionId.toString(QUuid::WithoutBraces).toStdString();
    const std::string expected = R"({"buttons":"","type":"","x":"95","y":"500"})";
    const auto recorded = [&](const std::vector<harness::PeerCall>& rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const harness::PeerCall& row) { return row.args.value("msg", "") == expected; });
    };
    for (const auto& send : {std::function<void(int)>(throughModel), std::function<void(int)>(throughWire)}) {
        control.input(kPeer, session, true);
        send(3);
        std::string seen;
        if (!bench::waitForInput(control, kPeer, session, "session_send_mouse", recorded, &seen)) {
            bridge::PortRegistry::process().close(port);
            state.SkipWithError(("the peer did not record the move: " + seen).c_str());
            return;
        }
    }
    control.input(kPeer, session, true);

    int moved = 0;
    int sent = 0;
    bench::compare(
        state, [&] { throughModel(moved++); }, [&] { throughWire(sent++); });
    state.counters["max_ratio"] = 1.5;
    bridge::PortRegistry::process().close(port);
}

BENCHMARK(BM_MouseMoveThroughTheModelVsWire)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
