// Frame access of the session models: the read-and-release protocol of rgba items, and the
// reference-counted frame sink with the core's registrations.

#include <gtest/gtest.h>

#include <QUuid>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/runtime/texture_slots.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/models/native_model/frame_reader.h"
#include "ui/models/native_model/frame_sink.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using native_model::FrameSink;

// The reader tests let readRgbaItem fetch a frame's size and pixels from a scripted core, show
// them to a callback and then ask for the next frame, which must happen however the read ends. The
// sink tests register a FrameSink by its address in core::TextureSlots, which writes pixels into
// it. A sink lives as long as one reference is left: close drops the creator's, while withdrawing,
// replacing or releasing a registration drops the core's. The count of live sinks belongs to the
// process, so tests compare it with the value they found at their start.
struct Frames {
    // Kept apart from the pixel vector, so the core can report a size that does not match the
    // pixels it returns.
    uint64_t size = 8;
    // Makes the pixel call return null while the size still says 8.
    bool missing = false;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(8, 1);
    std::vector<uint64_t> released;  // displays of session_next_rgba, in order
};

// Answers the three calls of the frame protocol from a Frames object it refers to but does not
// own, so that object has to outlive it.
class FrameCore : public core::UnimplementedCore {
  public:
    explicit FrameCore(Frames& frames) : f(frames) {}
    core::SyncResult<uint64_t> sessionGetRgbaSize(core::SessionId, uint64_t) override { return f.size; }
    const uint8_t* sessionGetRgba(const std::string&, int32_t) override {
        // Points straight into the vector, so the pixels must not be resized while a frame is
        // being read.
        return f.missing ? nullptr : f.pixels.data();
    }
    vorn_common::Status sessionNextRgba(core::SessionId, uint64_t display) override {
        f.released.push_back(display);
        return {};
    }
    Frames& f;
};

class FrameReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::ensureQtApp();
        harness::runTask(ffi.init(QStringLiteral("remote")));
    }

    // Declared ahead of the installation: members are destroyed in reverse order, so the frames
    // are still there when the core that refers to them goes.
    Frames frames;
    harness::CoreInstallation installation{std::make_unique<FrameCore>(frames)};
    harness::FakePlatformInfo platform;
    native_model::PlatformFFI ffi{1, harness::inProcessCore(), platform};
    QUuid session = QUuid::createUuid();
};

TEST_F(FrameReaderTest, AFrameIsViewedThenReleased) {
    std::vector<size_t> seen;
    native_model::readRgbaItem(ffi, session, 2, [&](std::span<const uint8_t> frame) {
        EXPECT_TRUE(frames.released.empty());  // still held while it is read
        // The same address shows that the callback gets a view and no copy, so it must not keep
        // the span once the frame is released.
        EXPECT_EQ(frame.data(), frames.pixels.data());
        seen.push_back(frame.size());
    });
    EXPECT_EQ(seen, std::vector<size_t>{8});
    EXPECT_EQ(frames.released, std::vector<uint64_t>{2});
}

TEST_F(FrameReaderTest, SizeZeroStillGetsItsNextRgba) {
    frames.size = 0;
    bool consumed = false;
    // With nothing to show, the callback is not called even with an empty span, but the release
    // for display 0 is still sent.
    native_model::readRgbaItem(ffi, session, 0, [&](std::span<const uint8_t>) { consumed = true; });
    EXPECT_FALSE(consumed);
    EXPECT_EQ(frames.released, std::vector<uint64_t>{0});
}

TEST_F(FrameReaderTest, AMissingFrameStillGetsItsNextRgba) {
    // The size stays 8, so the reader has to test the pointer before it builds a span over eight
    // bytes at null.
    frames.missing = true;
    bool consumed = false;
    native_model::readRgbaItem(ffi, session, 1, [&](std::span<const uint8_t>) { consumed = true; });
    EXPECT_FALSE(consumed);
    EXPECT_EQ(frames.released, std::vector<uint64_t>{1});
}

TEST_F(FrameReaderTest, AFailingDecodeReleasesTheFrameAndReportsTheError) {
    // The release has to happen while the exception passes through, and the exception must reach
    // the caller with its type unchanged.
    EXPECT_THROW(native_model::readRgbaItem(ffi, session, 3,
                                            [](std::span<const uint8_t>) { throw std::runtime_error("bad frame"); }),
                 std::runtime_error);
    EXPECT_EQ(frames.released, std::vector<uint64_t>{3});
}

// BGRA pixels of a 2x1 image: blue, then red.
const std::vector<uint8_t> kBgra = {255, 0, 0, 255, 0, 0, 255, 255};

TEST(FrameSink, TheCoresRegistrationKeepsAClosedTextureAliveUntilWithdrawn) {
    harness::ensureQtApp();
    const int before = FrameSink::liveCount();
    core::TextureSlots registrations;
    FrameSink* texture = FrameSink::create();
    // The registration takes a reference of its own, and the address is all it is given to find
    // the sink.
    ASSERT_TRUE(registrations.registerSink("s", 0, texture->address()));
    texture->close();  // the user interface lets go first
    // The creator's reference is gone and the registration's is left. The raw pointer stays usable
    // just as long as that registration lasts.
    EXPECT_EQ(FrameSink::liveCount(), before + 1);
    // The core may still write: the memory is valid (checked under the address sanitizer too).
    EXPECT_TRUE(registrations.write("s", 0, kBgra.data(), 2, 1, 8, 1));
    // The second pixel's bytes are 0, 0, 255, 255 in the order blue, green, red, alpha, which
    // reads as opaque red.
    EXPECT_EQ(texture->currentFrame().pixel(1, 0), qRgba(255, 0, 0, 255));
    ASSERT_TRUE(registrations.registerSink("s", 0, 0));  // withdrawn: the last reference goes
    EXPECT_EQ(FrameSink::liveCount(), before);
    EXPECT_FALSE(registrations.write("s", 0, kBgra.data(), 2, 1, 8, 1));
}

TEST(FrameSink, ReplacingARegistrationReleasesThePreviousSink) {
    harness::ensureQtApp();
    const int before = FrameSink::liveCount();
    core::TextureSlots registrations;
    FrameSink* first = FrameSink::create();
    FrameSink* second = FrameSink::create();
    registrations.registerSink("s", 0, first->address());
    first->close();
    // Registering on an occupied slot drops the old sink's reference. The first sink was already
    // closed, so that was its last one and it is destroyed here.
    registrations.registerSink("s", 0, second->address());
    EXPECT_EQ(FrameSink::liveCount(), before + 1);  // only the second is left
    second->close();
    // Releases by session alone, without naming the display, and so drops the last reference to
    // the second sink.
    registrations.releaseSession("s");
    EXPECT_EQ(FrameSink::liveCount(), before);
}

TEST(FrameSink, FramesNotifyOnTheGuiThreadUntilClosed) {
    harness::ensureQtApp();
    core::TextureSlots registrations;
    FrameSink* texture = FrameSink::create();
    int notices = 0;
    texture->setFrameListener([&] { ++notices; });
    registrations.registerSink("s", 1, texture->address());
    registrations.write("s", 1, kBgra.data(), 2, 1, 8, 1);
    EXPECT_EQ(notices, 0);  // queued, never inside the core's write
    // Waiting runs the event loop, which is what delivers the queued notice.
    ASSERT_TRUE(harness::waitUntil([&] { return notices == 1; }));
    EXPECT_EQ(texture->currentFrame().size(), QSize(2, 1));
    EXPECT_EQ(texture->currentFrame().pixel(0, 0), qRgba(0, 0, 255, 255));
    registrations.write("s", 1, kBgra.data(), 2, 1, 8, 1);
    // Closed while the notice of the second write is still queued. That notice must be dropped,
    // because the listener's captures may be gone by the time it would run.
    texture->close();
    // Gives the queued event its chance to run, so a count still at 1 means the notice was dropped
    // and not merely late.
    harness::drainEvents();
    EXPECT_EQ(notices, 1);
    registrations.registerSink("s", 1, 0);
}

struct BadWrite {
    const char* label;
    // The stride is in bytes and a pixel takes four, so two pixels need 8 and the row with 7 falls
    // one short.
    int32_t width, height, stride, format;
};

class RejectedWrites : public ::testing::TestWithParam<BadWrite> {};

TEST_P(RejectedWrites, LeaveTheLastFrameUnchanged) {
    harness::ensureQtApp();
    core::TextureSlots registrations;
    FrameSink* texture = FrameSink::create();
    registrations.registerSink("s", 0, texture->address());
    const auto& w = GetParam();
    registrations.write("s", 0, kBgra.data(), w.width, w.height, w.stride, w.format);
    // No good frame came before the write, so unchanged means that the frame is still null.
    EXPECT_TRUE(texture->currentFrame().isNull()) << w.label;
    texture->close();
    registrations.registerSink("s", 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Texture, RejectedWrites,
                         ::testing::Values(BadWrite{"zero width", 0, 1, 8, 1}, BadWrite{"negative height", 2, -1, 8, 1},
                                           BadWrite{"short stride", 2, 1, 7, 1}, BadWrite{"unknown format", 2, 1, 8, 2},
                                           BadWrite{"too wide", FrameSink::kMaxSide + 1, 1, 8, 1}),
                         harness::ByLabel());

TEST(FrameSink, ASinkOfAnotherVersionIsRefused) {
    QuillmarPixelBufferSink foreign{};
    foreign.version = QUILLMAR_PIXEL_BUFFER_SINK_VERSION + 1;
    core::TextureSlots registrations;
    // The refusal must leave the slot empty, because a registered address would outlive this local
    // object's scope for any later write.
    EXPECT_FALSE(registrations.registerSink("s", 0, reinterpret_cast<uintptr_t>(&foreign)));
    EXPECT_FALSE(registrations.hasSink("s", 0));
}

TEST(FrameSinkRegistry, KeysHaveOneTextureEach) {
    harness::ensureQtApp();
    // The registry is shared by the whole process, so the key used here is closed again before the
    // test ends.
    auto& registry = native_model::FrameSinkRegistry::process();
    EXPECT_TRUE(registry.create(41));
    EXPECT_FALSE(registry.create(41));
    EXPECT_NE(registry.bufferAddress(41), 0u);
    // An unknown key gives address 0, the same value that withdraws a registration in
    // registerSink.
    EXPECT_EQ(registry.bufferAddress(42), 0u);
    registry.close(41);
    EXPECT_EQ(registry.find(41), nullptr);
}

}  // namespace
