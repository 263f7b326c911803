// The stand-in core's write of a 1080p frame into a registered pixel-buffer sink (the session's
// path in texture mode: find the display's sink, hold a reference, hand it the frame) beside a
// bare memcpy of the same bytes measured in the same run. The sink copies the frame into its own
// buffer, as a texture does.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "host/core/peer/frame_pattern.h"
#include "host/core/runtime/texture_slots.h"
#include "libs/quillmar_wire/wire_abi.h"

namespace {

using quillmar::bench::compare;

constexpr int32_t kWidth = 1920, kHeight = 1080;

struct CopyingSink {
    QuillmarPixelBufferSink sink{QUILLMAR_PIXEL_BUFFER_SINK_VERSION, this, &CopyingSink::write, &CopyingSink::retain,
                                 &CopyingSink::release};
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    int refs = 0;

    static void write(void* ctx, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t) {
        auto* self = static_cast<CopyingSink*>(ctx);
        size_t row = size_t(width) * 4;
        if (size_t(stride) == row) {
            std::memcpy(self->buffer.data(), pixels, row * size_t(height));
            return;
        }
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(self->buffer.data() + row * y, pixels + size_t(stride) * y, row);
    }
    static void retain(void* ctx) { ++static_cast<CopyingSink*>(ctx)->refs; }
    static void release(void* ctx) { --static_cast<CopyingSink*>(ctx)->refs; }
};

void BM_SinkWrite1080p(benchmark::State& state) {
    quillmar::core::peer::FrameBuffer frame;
    quillmar::core::peer::drawPattern(frame, kWidth, kHeight, 0x3366cc, 1);
    CopyingSink sink;
    quillmar::core::TextureSlots slots;
    const std::string session = "00000000-0000-4000-8000-000000000001";
    slots.registerSink(session, 0, reinterpret_cast<uintptr_t>(&sink.sink));
    std::vector<uint8_t> target(frame.bytes.size());
    compare(
        state,
        [&] {
            benchmark::DoNotOptimize(slots.write(session, 0, frame.bytes.data(), kWidth, kHeight, kWidth * 4, 1));
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(target.data(), frame.bytes.data(), frame.bytes.size());
            benchmark::ClobberMemory();
        });
    slots.registerSink(session, 0, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.bytes.size()));
}
BENCHMARK(BM_SinkWrite1080p)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
