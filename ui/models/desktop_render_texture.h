#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/texture_renderers.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;

// What the view of one display observes: the texture to show (-1: none).
class TextureControl {
  public:
    utils::Observable<int64_t> textureID{-1};
    int64_t rgbaTextureId = -1;
    int64_t gpuTextureId = -1;
    bool isGpuTexture = false;

    void setTextureType(bool gpu);
    void setRgbaTextureId(int64_t id);
    void setGpuTextureId(int64_t id);
};

// A display's pixel-buffer texture: created for a key from the core, registered with the core
// for (session, display), destroyed when the display leaves the view.
class PixelbufferTexture {
  public:
    explicit PixelbufferTexture(std::unique_ptr<PixelBufferRenderer> renderer) : renderer(std::move(renderer)) {}

    static QCoro::Task<> create(std::shared_ptr<PixelbufferTexture> self, int display, QUuid sessionId,
                                std::weak_ptr<FFI> ffi);
    // With `unregister`, address 0 goes to the core first and the texture closes 100 ms later;
    // without it the texture is only closed (the core's registration keeps the buffer alive).
    static QCoro::Task<> destroy(std::shared_ptr<PixelbufferTexture> self, bool unregister, std::weak_ptr<FFI> ffi);

    int64_t textureKey = -1;
    int display = 0;
    std::optional<QUuid> sessionId;
    bool destroying = false;
    int64_t textureId = -1;
    std::unique_ptr<PixelBufferRenderer> renderer;
};

// A display's GPU texture; never registered without GPU support in the core.
class GpuTexture {
  public:
    GpuTexture(std::unique_ptr<GpuRenderer> renderer, bool supportsGpu)
        : supportsGpu(supportsGpu), renderer(std::move(renderer)) {}

    static QCoro::Task<> create(std::shared_ptr<GpuTexture> self, int display, QUuid sessionId, std::weak_ptr<FFI> ffi);
    static QCoro::Task<> destroy(std::shared_ptr<GpuTexture> self, bool unregister, std::weak_ptr<FFI> ffi);

    int64_t textureId = -1;
    std::optional<QUuid> sessionId;
    bool supportsGpu;
    bool destroying = false;
    int display = 0;
    std::optional<int64_t> registeredId;
    std::optional<uintptr_t> output;
    std::unique_ptr<GpuRenderer> renderer;
};

// The render textures of a session's displays in view.
class TextureModel {
  public:
    explicit TextureModel(std::weak_ptr<FFI> parent, TextureRenderers& renderers = TextureRenderers::process())
        : m_parent(std::move(parent)), m_renderers(renderers) {}

    std::map<int, std::shared_ptr<TextureControl>> controls;
    std::map<int, std::shared_ptr<PixelbufferTexture>> pixelbufferTextures;
    std::map<int, std::shared_ptr<GpuTexture>> gpuTextures;

    // Creates the textures of the displays now in view (-1: all) and removes the others.
    void updateCurrentDisplay(int display);
    TextureControl& ensureControl(int display);
    void setTextureType(int display, bool gpu);
    void setRgbaTextureId(int display, int64_t id) { ensureControl(display).setRgbaTextureId(id); }
    void setGpuTextureId(int display, int64_t id) { ensureControl(display).setGpuTextureId(id); }
    QCoro::Task<> onRemotePageDispose(bool closeSession);
    QCoro::Task<> onViewCameraPageDispose(bool closeSession) { return onRemotePageDispose(closeSession); }

  private:
    void createTexture(int display);
    void removeTexture(int display);

    std::weak_ptr<FFI> m_parent;
    TextureRenderers& m_renderers;
};

}  // namespace quillmar::model
