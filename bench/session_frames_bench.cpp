// Frames into the session's image model, each beside a baseline measured in the same run:
// - decoding a BGRA frame (image::decodeImageFromPixels) and installing it (ImageModel::update),
//   as the image model does for each frame, against a memcpy of the same bytes;
// - 1080p frames from a simulated peer that sends the next frame as soon as the last one is
//   released, through the real bridge into the image model, against a loop on the core's ABI
//   that asks the size, reads the frame, copies it and releases it;
// - the time from the core posting a frame to its image being installed (p99, 16.7 ms target).
#include <QApplication>
#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/runtime/exported_symbols.h"
#include "host/core/state/fixtures/core_fixture.h"
#include "libs/quillmar_wire/wire_abi.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"
#include "tests/ui/models/support/session_core.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/image.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;
using Clock = std::chrono::steady_clock;
namespace harness = quillmar::testing;

// One session window of the user interface over whichever core is installed.
struct Window : bench::SessionWindow {
    Window() : SessionWindow(QStringLiteral("1080"), 1280, 800) {}
};

void runUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_DecodeAndInstallVsMemcpy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    harness::SessionScript script;
    harness::CoreInstallation core(std::make_unique<harness::SessionCore>(script));
    Window window;
    model::ImageModel& images = *window.ffi->imageModel;
    window.ffi->ffiModel->pi->setDisplays({model::Display{.width = width, .height = height}});
    const std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4, 0x5A);
    std::vector<uint8_t> copy(frame.size());
    harness::runTask(images.update(image::decodeImageFromPixels(frame, width, height, image::PixelFormat::bgra8888)));
    bench::compare(
        state,
        [&] {
            // The model's own decoding step: the shown frame lends its memory to the next.
            auto shown = images.onRgba(0, frame);
            benchmark::DoNotOptimize(shown.isReady());
        },
        [&] {
            std::memcpy(copy.data(), frame.data(), frame.size());
            benchmark::DoNotOptimize(copy.data());
        });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
    // At least 0.8 times the baseline's speed: at most 1.25 times its time.
    state.counters["max_ratio"] = 1.25;
}

void BM_PeerFramesThroughTheBridgeVsCoreLoop(benchmark::State& state) {
    // The stand-in core with one simulated 1080p peer that sends frames as fast as they are released.
    bench::PeerCore core(
        R"({"peers": {"1080": {"displays": [{"width": 1920, "height": 1080}], "unthrottled": true}}})");
    Window window;
    model::FFI& ffi = *window.ffi;
    harness::runTask(ffi.start("1080"));
    runUntil([&] { return ffi.imageModel->image().has_value(); });

    // The baseline: a second session to the same peer read straight from the core, while the
    // first one's next frame waits unreleased.
    bridge::QuillmarImpl& impl = native_model::PlatformFFI::of(*window.instance).ffiBind();
    const QUuid second = QUuid::createUuid();
    impl.sessionAddSync(second, "1080", false, false, false, false, {}, false, {}, false, std::nullopt);
    auto stream = impl.sessionStart(second, "1080").listen([](const bridge::EventToUI&) {});
    const auto reader = reinterpret_cast<QuillmarGetRgbaFn>(core::findExportedSymbol(QUILLMAR_SYMBOL_GET_RGBA));
    const std::string secondId = second.toString(QUuid::WithoutBraces).toStdString();
    std::vector<uint8_t> copy(size_t(1920) * 1080 * 4);

    int installed = ffi.imageModel->notifications();
    bench::compare(
        state,
        [&] {
            const int next = installed + 1;
            runUntil([&] { return ffi.imageModel->notifications() >= next; });
            installed = ffi.imageModel->notifications();
        },
        [&] {
            uint64_t size = 0;
            while ((size = impl.sessionGetRgbaSize(second, 0)) == 0) std::this_thread::yield();
            const uint8_t* pixels = reader(secondId.c_str(), 0);
            std::memcpy(copy.data(), pixels, std::min<uint64_t>(size, copy.size()));
            benchmark::DoNotOptimize(copy.data());
            impl.sessionNextRgba(second, 0);
        });
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["max_ratio"] = 1.25;
    stream.cancel();
    harness::runTask(ffi.close());
}

// A core that posts the next frame from a thread of its own as soon as the last one is
// released, noting when it posted.
class PostingCore : public harness::SessionCore {
  public:
    explicit PostingCore(harness::SessionScript& script) : SessionCore(script), m_script(script) {
        m_script.frames[0] = std::vector<uint8_t>(size_t(1920) * 1080 * 4, 0x33);
    }
    ~PostingCore() override {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    void sessionStart(core::StreamSink<core::SessionStreamItem> sink, core::SessionId sessionId,
                      std::string id) override {
        SessionCore::sessionStart(sink, sessionId, id);
        m_thread = std::thread([this, sink]() mutable {
            for (;;) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_released; });
                if (m_stop) return;
                m_released = false;
                posted.push_back(Clock::now());
                lock.unlock();
                sink.add(core::SessionStreamItem::rgba(0));
            }
        });
    }
    vorn_common::Status sessionNextRgba(core::SessionId, uint64_t) override {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        return {};
    }
    core::SyncResult<uint64_t> sessionGetRgbaSize(core::SessionId, uint64_t) override {
        return uint64_t(m_script.frames[0].size());
    }
    void release() { (void)sessionNextRgba({}, 0); }

    std::vector<Clock::time_point> posted;  // read once the thread waits

  private:
    harness::SessionScript& m_script;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_stop = false;
    std::thread m_thread;
};

void BM_PostToInstalled1080p(benchmark::State& state) {
    harness::SessionScript script;
    auto owned = std::make_unique<PostingCore>(script);
    PostingCore& core = *owned;
    harness::CoreInstallation installation(std::move(owned));
    Window window;
    model::FFI& ffi = *window.ffi;
    ffi.ffiModel->pi->setDisplays({model::Display{.width = 1920, .height = 1080}});
    std::vector<Clock::time_point> installed;
    auto listening = ffi.imageModel->addListener([&] { installed.push_back(Clock::now()); });
    harness::runTask(ffi.start("1080"));
    core.release();
    for (auto _ : state) {
        const size_t next = installed.size() + 1;
        runUntil([&] { return installed.size() >= next; });
    }
    std::vector<double> latencies;
    for (size_t i = 1; i < installed.size() && i < core.posted.size(); ++i)
        latencies.push_back(std::chrono::duration<double, std::milli>(installed[i] - core.posted[i]).count());
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    state.counters["target_ms"] = 16.7;
    ffi.closed = true;
}

BENCHMARK(BM_DecodeAndInstallVsMemcpy)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerFramesThroughTheBridgeVsCoreLoop)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PostToInstalled1080p)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
