// A session's slow work runs off the simulated peer's thread: a texture sink that holds its
// write stalls neither the peer nor another session to it, and each kind of work keeps its order.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using namespace std::chrono_literals;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "123456789";

// Wide enough for the whole frame counter.
const char* kPeerFixture = R"({"fps": 10, "colour": "#3366cc", "displays": [{"width": 160, "height": 40}]})";

::testing::AssertionResult strictlyIncreasing(const std::vector<uint32_t>& counters) {
    for (size_t i = 1; i < counters.size(); ++i)
        if (counters[i] <= counters[i - 1])
            return ::testing::AssertionFailure()
                   << "frame " << counters[i] << " after " << counters[i - 1] << " (at " << i << ")";
    return ::testing::AssertionSuccess();
}

// The frame counter drawn in each picture of a recording, in the order of the file names.
std::vector<uint32_t> recordedCounters(const std::filesystem::path& videos) {
    std::vector<std::filesystem::path> pictures;
    for (const auto& made : std::filesystem::directory_iterator(videos))
        for (const auto& picture : std::filesystem::directory_iterator(made.path())) pictures.push_back(picture);
    std::sort(pictures.begin(), pictures.end());
    std::vector<uint32_t> counters;
    for (const auto& path : pictures) {
        QImage image;
        if (!image.load(QString::fromStdString(path.string()), "PNG")) continue;
        image = image.convertToFormat(QImage::Format_ARGB32);
        counters.push_back(frameCounterOf(image.constBits(), image.width(), image.bytesPerLine()));
    }
    return counters;
}

// Lets the sink go however the test ends, so that the core can close its sessions.
struct LetGo {
    CountingSink& sink;
    ~LetGo() { sink.hold(false); }
};

TEST_F(SessionTest, ASinkThatHoldsItsWriteDelaysNoOtherSessionsFramesAndEachKindKeepsItsOrder) {
    make(onePeer(kPeer, kPeerFixture));
    await(impl->mainSetLocalOption(QStringLiteral("use-texture-render"), QStringLiteral("Y")));
    const auto videos = home.path() / "videos";
    await(impl->mainSetLocalOption(QStringLiteral("video-save-directory"), QString::fromStdString(videos.string())));
    const QUuid slow = QUuid::createUuid(), other = QUuid::createUuid();
    add(slow, kPeer);
    add(other, kPeer);
    CountingSink& held = newSink();
    CountingSink& written = newSink();
    impl->sessionRegisterPixelbufferTexture(slow, 0, held.address());
    impl->sessionRegisterPixelbufferTexture(other, 0, written.address());
    start(slow, kPeer);
    auto& heard = start(other, kPeer);
    await(impl->sessionRecordScreen(other, true));
    advance(200ms);
    ASSERT_GE(held.writes, 1);
    ASSERT_GE(written.writes, 1);

    // The slow session's sink holds the next write it is given until the test lets it go.
    held.hold(true);
    LetGo letGo{held};
    clock.advance(100ms);
    ASSERT_TRUE(harness::waitUntil([&] { return held.waiting(); }));
    const int heldWrites = held.writes;
    // Meanwhile the other session's frames arrive at the peer's rate. No settle: it would wait
    // for the held write. A step whose frame finds the peer's buffers still on their way back
    // brings none, so the steps go on until 25 frames came or 10 s went by.
    const int from = written.writes;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (written.writes < from + 25 && std::chrono::steady_clock::now() < limit) {
        const int before = written.writes;
        clock.advance(100ms);
        harness::waitUntil([&] { return written.writes > before; }, 100);
    }
    ASSERT_GE(written.writes, from + 25) << "the other session's frames stopped while a sink held its write";
    EXPECT_TRUE(held.waiting());
    EXPECT_EQ(held.writes, heldWrites);

    held.hold(false);
    settle();
    advance(300ms);
    EXPECT_GT(held.writes, heldWrites);
    await(impl->sessionRecordScreen(other, false));
    EXPECT_EQ(heard.named("record_status").back()["start"], "false");

    // Frames of a display in the order the peer drew them, every one announced once written.
    EXPECT_TRUE(strictlyIncreasing(held.counters()));
    EXPECT_TRUE(strictlyIncreasing(written.counters()));
    EXPECT_EQ(heard.textures(0), written.writes);
    // A picture a second, in order, the held sink's wait included.
    const auto recorded = recordedCounters(videos);
    EXPECT_GE(recorded.size(), 3u);
    EXPECT_TRUE(strictlyIncreasing(recorded));
}

}  // namespace
}  // namespace quillmar::core::testing
