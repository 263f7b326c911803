// The texture model: textures per display in view, registered with the core and torn down.

#include "ui/models/desktop_render_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/native_model/frame_sink.h"

namespace {

using namespace quillmar;
using quillmar::testing::SessionTest;

// Renderers that record what they are asked, with the virtual time.
struct RendererLog {
    std::vector<std::string> events;
    int64_t pixelBufferId = 0;  // the next texture ID, 0: the key itself
    bool failPixelBuffer = false;
    // GPU IDs start far above the display keys used as pixel buffer IDs, so a test can tell from
    // an ID of 500 or more that a GPU texture is shown.
    int64_t nextGpuId = 500;
};

class FakeRenderers : public model::TextureRenderers {
  public:
    // Installing returns the renderers that were in place, and the destructor puts them back.
    // Nested fakes must therefore be destroyed in the reverse order of their creation.
    explicit FakeRenderers(RendererLog& log) : m_log(log) { m_previous = install(this); }
    ~FakeRenderers() override { install(m_previous); }

    std::unique_ptr<model::PixelBufferRenderer> makePixelBufferRenderer() override {
        return std::make_unique<PixelBuffer>(*this);
    }
    std::unique_ptr<model::GpuRenderer> makeGpuRenderer() override { return std::make_unique<Gpu>(*this); }

  private:
    void note(const std::string& event) {
        // The virtual time is cut to its last five digits: closing key 2 at 1200350 ms is logged
        // as "close 2@350". Tests match on the beginning of an entry and leave the time out.
        m_log.events.push_back(event + "@" + std::to_string(utils::Timers::process().nowMs() % 100000));
    }
    struct PixelBuffer : model::PixelBufferRenderer {
        explicit PixelBuffer(FakeRenderers& owner) : r(owner) {}
        QCoro::Task<int64_t> create(int64_t key) override {
            r.note("create " + std::to_string(key));
            // The key serves as the texture ID, and -1 reports a failure. The attempt is logged in
            // both cases.
            co_return r.m_log.failPixelBuffer ? -1 : key;
        }
        // A made-up number and not real memory: key 2 gives 32. It may be passed on and compared
        // but never read through.
        uintptr_t bufferAddress(int64_t key) override { return static_cast<uintptr_t>(key) * 16; }
        QCoro::Task<> close(int64_t key) override {
            r.note("close " + std::to_string(key));
            co_return;
        }
        FakeRenderers& r;
    };
    struct Gpu : model::GpuRenderer {
        explicit Gpu(FakeRenderers& owner) : r(owner) {}
        QCoro::Task<std::optional<int64_t>> registerTexture() override {
            // The first texture gets 500, the next 501. The same number later comes back as the
            // output.
            const int64_t id = r.m_log.nextGpuId++;
            r.note("register gpu " + std::to_string(id));
            co_return id;
        }
        std::optional<uintptr_t> output(int64_t id) override { return static_cast<uintptr_t>(id); }
        QCoro::Task<> unregisterTexture(int64_t id) override {
            r.note("unregister gpu " + std::to_string(id));
            co_return;
        }
        FakeRenderers& r;
    };

    RendererLog& m_log;
    model::TextureRenderers* m_previous;
};

// Three displays of 10 by 10 stand side by side at x 0, 10 and 20, the first without an x of its
// own. The display list is JSON inside a JSON string, which is why its quotes are escaped.
const std::string kThreeDisplays =
    R"({"name":"peer_info","version":"1.3.0","platform":"Linux","current_display":"-1","features":"{}","resolutions":"[]",)"
    R"("displays":"[{\"width\":10,\"height\":10},{\"x\":10,\"width\":10,\"height\":10},{\"x\":20,\"width\":10,\"height\":10}]"})";

// The renderers outlive the session fixture: a texture that a test dropped closes after its
// pause, which runs when the fixture's timers go.
struct TextureRendererSetup {
    // Declared before the renderers, which hold a reference to it, so it is built first and
    // destroyed last.
    RendererLog log;
    FakeRenderers renderers{log};
};

// The order of the base classes matters: the renderers come first, so they are in place before the
// fixture is built and remain until it is gone.
class TextureTest : public TextureRendererSetup, public SessionTest {
  protected:
    void SetUp() override {
        // The texture model made by the session object uses the renderers of its construction.
        ffi = model::FFI::create(*instance, makeShell());
        start();
        event(kThreeDisplays);
        // Start-up has already made the textures of display 0. Clearing both logs leaves only what
        // the test itself causes, so display 0 is missing from later creations.
        log.events.clear();
        script.calls.clear();
    }
    std::vector<std::string> registrations() {
        std::vector<std::string> out;
        // Gives "display:pointer" for each recorded call, in order. A registration reads
        // "1:address", and taking it back reads "1:0".
        for (const auto& call : script.callsOf("session_register_pixelbuffer_texture"))
            out.push_back(call.args[1] + ":" + call.args[2]);
        return out;
    }
};

TEST_F(TextureTest, AllDisplaysGetTexturesAndOneDisplayKeepsOnlyItsOwn) {
    model::TextureModel& textures = *ffi->textureModel;
    // -1 asks for all displays. Display 0 has its texture already, so only 1 and 2 are registered.
    textures.updateCurrentDisplay(-1);
    settle();
    EXPECT_EQ(textures.pixelbufferTextures.size(), 3u);
    EXPECT_EQ(registrations(), (std::vector<std::string>{"1:address", "2:address"}));  // 0 exists from the start
    textures.updateCurrentDisplay(1);
    settle();
    EXPECT_EQ(textures.pixelbufferTextures.size(), 1u);
    EXPECT_TRUE(textures.pixelbufferTextures.count(1));
    // The record was not cleared, so the first two entries are still there. Going to display 1
    // alone adds the withdrawal of 0 and 2, while 1 is not registered again.
    EXPECT_EQ(registrations(), (std::vector<std::string>{"1:address", "2:address", "0:0", "2:0"}));
    // Each is closed 100 ms after the core let go of it.
    timers.advance(99);
    settle();
    EXPECT_EQ(std::count_if(log.events.begin(), log.events.end(), [](auto& e) { return e.starts_with("close"); }), 0);
    timers.advance(1);
    settle();
    EXPECT_EQ(std::count_if(log.events.begin(), log.events.end(), [](auto& e) { return e.starts_with("close"); }), 2);
}

TEST_F(TextureTest, TheSameDisplayTwiceCreatesItsTexturesOnce) {
    ffi->textureModel->updateCurrentDisplay(0);
    ffi->textureModel->updateCurrentDisplay(0);
    settle();
    EXPECT_TRUE(log.events.empty());  // display 0 had its textures from the start
    // Both calls come before the event loop runs, so the second meets a creation that may still be
    // under way. One creation for two calls shows that it is not repeated.
    ffi->textureModel->updateCurrentDisplay(2);
    ffi->textureModel->updateCurrentDisplay(2);
    settle();
    EXPECT_EQ(std::count_if(log.events.begin(), log.events.end(), [](auto& e) { return e.starts_with("create"); }), 1);
}

TEST_F(TextureTest, TheControlShowsTheTextureOfItsType) {
    model::TextureControl control;
    control.setRgbaTextureId(7);
    control.setGpuTextureId(9);
    EXPECT_EQ(control.textureID.value(), 7);  // the GPU ID came before the GPU type
    // Until now the control showed 7, the pixel buffer ID. Changing the type brings up the 9 set
    // earlier, and a later pixel buffer ID no longer shows through.
    control.setTextureType(true);
    EXPECT_EQ(control.textureID.value(), 9);
    control.setRgbaTextureId(8);
    EXPECT_EQ(control.textureID.value(), 9);
}

TEST_F(TextureTest, AGpuFrameOfAnotherDisplaySwitchesTheCurrentDisplayToo) {
    script.gpuTextureRender = true;
    ffi->textureModel->gpuTextures.clear();  // made before the core offered GPU textures
    ffi->textureModel->updateCurrentDisplay(-1);
    settle();
    // The current display is 0 but the frame below is for display 1, so both controls have to
    // change to their GPU textures. This happens within the call, as there is no settle before the
    // checks.
    shared_state::CurrentDisplayState::find(*instance, peerId).set(0);
    ffi->textureModel->setTextureType(1, true);
    EXPECT_TRUE(ffi->textureModel->controls.at(1)->isGpuTexture);
    EXPECT_TRUE(ffi->textureModel->controls.at(0)->isGpuTexture);
    EXPECT_GE(ffi->textureModel->controls.at(0)->textureID.value(), 500);
    EXPECT_GE(ffi->textureModel->controls.at(1)->textureID.value(), 500);
    // One registration for each of the three displays, since -1 asked for all of them.
    EXPECT_EQ(script.count("session_register_gpu_texture"), 3);
}

TEST_F(TextureTest, WithoutGpuSupportNoGpuTextureIsRegistered) {
    ffi->textureModel->updateCurrentDisplay(-1);
    settle();
    EXPECT_EQ(script.count("session_register_gpu_texture"), 0);
    EXPECT_FALSE(
        std::any_of(log.events.begin(), log.events.end(), [](auto& e) { return e.starts_with("register gpu"); }));
}

TEST_F(TextureTest, ARendererFailureRegistersNothing) {
    log.failPixelBuffer = true;
    ffi->textureModel->updateCurrentDisplay(-1);
    settle();
    EXPECT_TRUE(registrations().empty());
    // Display 1 may have no control at all, and `at` would throw for it. Both that case and a
    // control without a texture come out as -1.
    EXPECT_EQ(ffi->textureModel->controls.count(1) ? ffi->textureModel->controls.at(1)->textureID.value() : -1, -1);
}

TEST_F(TextureTest, DisposingAMovedPageOnlyClosesTheTextures) {
    ffi->textureModel->updateCurrentDisplay(-1);
    settle();
    log.events.clear();
    script.calls.clear();
    auto disposed = quillmar::testing::start(ffi->textureModel->onRemotePageDispose(false));
    settle();
    // The virtual clock was not moved, so a dispose that waited for a timer could not be done
    // here. All three textures are closed, yet none is withdrawn from the core.
    EXPECT_TRUE(disposed->done);  // no pause
    EXPECT_TRUE(registrations().empty());
    EXPECT_EQ(std::count_if(log.events.begin(), log.events.end(), [](auto& e) { return e.starts_with("close"); }), 3);
}

TEST_F(TextureTest, DisposingAClosedSessionUnregistersFirst) {
    ffi->textureModel->updateCurrentDisplay(0);
    settle();
    script.calls.clear();
    auto disposed = quillmar::testing::start(ffi->textureModel->onRemotePageDispose(true));
    settle();
    // Here the withdrawal "0:0" goes out at once, but the task stays open until the clock has
    // moved by 100 ms.
    EXPECT_FALSE(disposed->done);
    EXPECT_EQ(registrations(), std::vector<std::string>{"0:0"});
    timers.advance(100);
    settle();
    EXPECT_TRUE(disposed->done);
}

// The sink the core writes into stays alive while the core holds it, though the user interface
// closed it without unregistering (a tab moved to another window).
TEST(FrameSinkLifetime, AClosedTextureStaysAliveForTheCoresRegistration) {
    // Other sinks may be alive in this process, so the test compares with the count at its start
    // and not with zero.
    const int before = native_model::FrameSink::liveCount();
    native_model::FrameSinkRegistry& registry = native_model::FrameSinkRegistry::process();
    ASSERT_TRUE(registry.create(424242));
    auto* sink = reinterpret_cast<QuillmarPixelBufferSink*>(registry.bufferAddress(424242));
    // This adds a second holder beside the registry. Closing then drops only the registry's hold,
    // and the count stays one above the start.
    sink->retain(sink->ctx);  // the core's registration
    registry.close(424242);
    EXPECT_EQ(native_model::FrameSink::liveCount(), before + 1);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    // Writing after the close uses the sink through the retained hold alone. The release that
    // follows gives up the last one and destroys the sink, so nothing may use the pointer after
    // it.
    sink->write(sink->ctx, pixels, 1, 1, 4, 0);
    sink->release(sink->ctx);
    EXPECT_EQ(native_model::FrameSink::liveCount(), before);
}

}  // namespace
