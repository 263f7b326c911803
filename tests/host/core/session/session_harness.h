#pragma once

#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/ops/quillmar_core.h"
#include "host/core/peer/task_loop.h"
#include "libs/quillmar_wire/wire_abi.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"
#include "ui/generated_bridge/quillmar_impl.h"

// Sessions of a QuillmarCore with simulated peers, driven through the generated bridge (every
// call goes through its wire_* function) in the peers' virtual time.
namespace quillmar::core::testing {

// What one session stream delivered.
struct Heard {
    std::vector<bridge::EventToUI> items;
    std::vector<std::string> errors;
    bool ended = false;

    std::vector<nlohmann::json> events() const;  // the event items, decoded ("close" as {"name":"close"})
    std::vector<std::string> names() const;      // their names
    std::vector<nlohmann::json> named(const std::string& name) const;
    int frames(int64_t display) const;    // [1, display] items
    int textures(int64_t display) const;  // [2, display, false] items
};

// The frame counter drawn into a BGRA picture: 32 cells of 4 x 4 pixels, white for 1, right of
// the 8-pixel corner marker (all of them in pictures at least 136 pixels wide).
uint32_t frameCounterOf(const uint8_t* bgra, int64_t width, int64_t stride);

// A pixel-buffer sink that counts what the core does with it, keeps the centre pixel written and
// notes the frame counter of every picture written, in order. Held, a write waits until the
// sink is let go (at most 10 s, so that a failing test ends).
struct CountingSink {
    QuillmarPixelBufferSink sink{QUILLMAR_PIXEL_BUFFER_SINK_VERSION, this, &CountingSink::write, &CountingSink::retain,
                                 &CountingSink::release};
    std::atomic<int> refs{0}, writes{0};
    std::atomic<uint32_t> centre{0};
    static void write(void* ctx, const uint8_t* px, int32_t w, int32_t h, int32_t stride, int32_t format);
    static void retain(void* ctx) { ++static_cast<CountingSink*>(ctx)->refs; }
    static void release(void* ctx) { --static_cast<CountingSink*>(ctx)->refs; }
    uint64_t address() { return reinterpret_cast<uint64_t>(&sink); }

    void hold(bool held);
    bool waiting();  // a write waits for the sink to be let go
    std::vector<uint32_t> counters();

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_waiting = false;
    std::vector<uint32_t> m_counters;
};

class SessionTest : public ::testing::Test {
  protected:
    SessionTest();
    ~SessionTest() override;

    // A core whose fixture is `fixture` (a JSON text), on the virtual clock.
    void make(const std::string& fixture);
    // session_add_sync for a remote-desktop session; answers its result.
    QString add(const QUuid& session, const std::string& peer, const std::string& password = {},
                std::optional<std::string> token = std::nullopt);
    // session_add_sync for a port-forward session: TCP tunnels, or the RDP variant.
    enum class Forwarding { Tunnels, Rdp };
    QString addPortForward(const QUuid& session, const std::string& peer, Forwarding forwarding = Forwarding::Tunnels,
                           const std::string& password = {});
    // session_add_sync for a file-transfer session.
    QString addFileTransfer(const QUuid& session, const std::string& peer, const std::string& password = {});
    // session_start; what the stream delivers lands in the returned record.
    Heard& start(const QUuid& session, const std::string& peer);
    // Lets the peers, the worker and the bridge's deliveries run until nothing is left to do now.
    void settle();
    // Moves the peers' clock on and settles, in steps of at most `step` (a timer that falls due
    // sets its next one from the time it ran at).
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = std::chrono::milliseconds(10));
    // Reads the frame of an rgba item as the user interface does (size, direct reader) and
    // releases it; answers the bytes.
    std::vector<uint8_t> readFrame(const QUuid& session, int64_t display);

    template <class T>
    T await(const bridge::Future<T>& future) {
        settle();
        return quillmar::testing::await(future);
    }
    // The error text of a future that failed, empty when it succeeded.
    template <class T>
    std::string errorOf(const bridge::Future<T>& future) {
        settle();
        quillmar::testing::waitUntil([&] { return future.isReady(); });
        return future.error() ? quillmar::testing::errorText(future.error()) : std::string();
    }

    vorn_common::config::Store store;
    quillmar::testing::TempHome home{store};
    std::shared_ptr<quillmar::testing::FakeSystemFacts> facts;
    peer::ManualClock clock;
    QuillmarCore* core = nullptr;
    std::unique_ptr<bridge::QuillmarImpl> impl;
    quillmar::testing::PeerControl control;
    std::vector<std::vector<uint8_t>> copiedImages;

    // A sink that lives as long as the core that may hold it.
    CountingSink& newSink();

  private:
    std::vector<std::unique_ptr<CountingSink>> m_sinks;
    std::optional<quillmar::testing::CoreInstallation> m_installation;
    std::vector<std::unique_ptr<Heard>> m_heard;
    std::vector<bridge::StreamSubscription> m_subscriptions;
};

// A peer fixture with one peer: `peer` is the JSON of its entry.
std::string onePeer(const std::string& id, const std::string& peer);

}  // namespace quillmar::core::testing
