#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quillmar::model {

// The platform's pixel-buffer texture renderer: the core copies RGBA frames into a buffer that
// the view shows as a texture.
class PixelBufferRenderer {
  public:
    virtual ~PixelBufferRenderer() = default;
    // The texture ID of a new texture for `key`, -1 on failure.
    virtual QCoro::Task<int64_t> create(int64_t key) = 0;
    // The native address of the texture's buffer, 0 when the key has none.
    virtual uintptr_t bufferAddress(int64_t key) = 0;
    virtual QCoro::Task<> close(int64_t key) = 0;
};

// The platform's GPU texture renderer.
class GpuRenderer {
  public:
    virtual ~GpuRenderer() = default;
    // The ID of a newly registered texture, or none.
    virtual QCoro::Task<std::optional<int64_t>> registerTexture() = 0;
    virtual std::optional<uintptr_t> output(int64_t textureId) = 0;
    virtual QCoro::Task<> unregisterTexture(int64_t textureId) = 0;
};

// Makes the renderer instance of each texture. The process's factory renders pixel buffers into
// a native_model::FrameSink (the texture ID is its key) and has no GPU textures: its GPU
// renderer registers nothing. Tests install their own.
class TextureRenderers {
  public:
    virtual ~TextureRenderers() = default;
    virtual std::unique_ptr<PixelBufferRenderer> makePixelBufferRenderer() = 0;
    virtual std::unique_ptr<GpuRenderer> makeGpuRenderer() = 0;

    static TextureRenderers& process();
    // Installs `renderers` as the process's factory and returns the previous one (nullptr restores the real one).
    static TextureRenderers* install(TextureRenderers* renderers);
};

}  // namespace quillmar::model
