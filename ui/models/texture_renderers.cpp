/*
 * Supplies the process-wide factory for texture renderers. Unless another factory is installed,
 * pixel buffers come from the process's frame sink registry, addressed by key, and the GPU
 * renderer offers no texture.
 */
#include "ui/models/texture_renderers.h"

#include "ui/models/native_model/frame_sink.h"

namespace quillmar::model {

namespace {

class RegistryPixelBufferRenderer final : public PixelBufferRenderer {
  public:
    QCoro::Task<int64_t> create(int64_t key) override {
        // The caller's key doubles as the texture id; -1 reports that the registry did not create
        // the sink.
        co_return native_model::FrameSinkRegistry::process().create(key) ? key : -1;
    }
    uintptr_t bufferAddress(int64_t key) override {
        return native_model::FrameSinkRegistry::process().bufferAddress(key);
    }
    QCoro::Task<> close(int64_t key) override {
        native_model::FrameSinkRegistry::process().close(key);
        co_return;
    }
};

// No GPU surface on this platform.
class NoGpuRenderer final : public GpuRenderer {
  public:
    QCoro::Task<std::optional<int64_t>> registerTexture() override { co_return std::nullopt; }
    std::optional<uintptr_t> output(int64_t) override { return std::nullopt; }
    QCoro::Task<> unregisterTexture(int64_t) override { co_return; }
};

class PlatformRenderers final : public TextureRenderers {
  public:
    std::unique_ptr<PixelBufferRenderer> makePixelBufferRenderer() override {
        return std::make_unique<RegistryPixelBufferRenderer>();
    }
    std::unique_ptr<GpuRenderer> makeGpuRenderer() override { return std::make_unique<NoGpuRenderer>(); }
};

TextureRenderers* g_installed = nullptr;

}  // namespace

TextureRenderers& TextureRenderers::process() {
    // An installed factory wins; the platform one is built on the first call that finds none.
    if (g_installed != nullptr) return *g_installed;
    static PlatformRenderers platform;
    return platform;
}

TextureRenderers* TextureRenderers::install(TextureRenderers* renderers) {
    // The pointer is not owned, so the factory must outlive its installation. Passing the returned
    // pointer back restores the earlier state, null meaning the platform factory.
    TextureRenderers* previous = g_installed;
    g_installed = renderers;
    return previous;
}

}  // namespace quillmar::model
