/*
 * Creates, publishes and tears down the textures into which a session's displays are rendered, a
 * pixel-buffer one and a GPU one per display. TextureModel keeps them in maps by display and
 * starts their coroutines; a finished creation hands its texture ID back to the model and its
 * buffer or output to the core. TextureControl holds both IDs of a display and publishes the one
 * for the current type. Teardown runs in the opposite order: the core is told to let go, a short
 * pause follows, and then the renderer closes the texture.
 */
#include "ui/models/desktop_render_texture.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";
// Time between telling the core to drop a texture and closing it, for work on it that is still
// under way.
constexpr int kUnregisterPauseMs = 100;

std::string peerIdOf(const std::weak_ptr<FFI>& ffi) {
    auto session = ffi.lock();
    return session ? session->id.toStdString() : std::string();
}

}  // namespace

void TextureControl::setTextureType(bool gpu) {
    isGpuTexture = gpu;
    textureID.set(gpu ? gpuTextureId : rgbaTextureId);
}

// The ID is kept even while the GPU texture is on show, so a later setTextureType can publish it
// at once.
void TextureControl::setRgbaTextureId(int64_t id) {
    rgbaTextureId = id;
    textureID.set(isGpuTexture ? gpuTextureId : id);
}

void TextureControl::setGpuTextureId(int64_t id) {
    gpuTextureId = id;
    textureID.set(isGpuTexture ? id : rgbaTextureId);
}

// The coroutine shares ownership through self, so the texture outlives its removal from the
// model's map while this waits.
QCoro::Task<> PixelbufferTexture::create(std::shared_ptr<PixelbufferTexture> self, int display, QUuid sessionId,
                                         std::weak_ptr<FFI> ffi) {
    Alive alive(ffi);
    auto session = alive.lock();
    if (!session) co_return;
    self->display = display;
    // The key is stored before the first wait, because destroy does nothing for a texture whose
    // key is -1.
    self->textureKey = session->bridge().getNextTextureKey();
    self->sessionId = sessionId;
    session.reset();
    const int64_t id = co_await self->renderer->create(self->textureKey);
    // Looked up again because the session was released for the wait. If it is gone, nothing is
    // published or registered.
    session = alive.lock();
    if (!session) co_return;
    self->textureId = id;
    // -1 means that the renderer made no texture, so neither the view nor the core hears of it.
    if (id == -1) co_return;
    session->textureModel->setRgbaTextureId(display, id);
    const uintptr_t address = self->renderer->bufferAddress(self->textureKey);
    session->bridge().sessionRegisterPixelbufferTexture(sessionId, static_cast<uint64_t>(display), address);
    VORN_DEBUG(kTarget, "create pixelbuffer texture: peerId: {} display:{}, textureId:{}, texturePtr:{}",
               session->id.toStdString(), display, id, address);
}

// Does nothing for a texture without a key or session, or while another destroy is waiting.
// Resetting the key at the end makes a later call a no-op too.
QCoro::Task<> PixelbufferTexture::destroy(std::shared_ptr<PixelbufferTexture> self, bool unregister,
                                          std::weak_ptr<FFI> ffi) {
    if (self->destroying || self->textureKey == -1 || !self->sessionId) co_return;
    self->destroying = true;
    if (unregister) {
        if (auto session = Alive(ffi).lock())
            session->bridge().sessionRegisterPixelbufferTexture(*self->sessionId, static_cast<uint64_t>(self->display),
                                                                0);
        // The pause also runs when the session is already gone, since it depends only on
        // unregister.
        co_await utils::delay(kUnregisterPauseMs);
    }
    // Without unregistering the core may still hold the buffer; the buffer counts the core's
    // reference, so closing only drops this side's.
    co_await self->renderer->close(self->textureKey);
    self->textureKey = -1;
    self->destroying = false;
    VORN_DEBUG(kTarget, "destroy pixelbuffer texture: peerId: {} display:{}, textureId:{}", peerIdOf(ffi),
               self->display, self->textureId);
}

// Without GPU support this returns before sessionId is set. The ID is published before the output
// is known, so a texture without an output has an ID on show but is not registered with the core.
// A registration that throws is only logged.
QCoro::Task<> GpuTexture::create(std::shared_ptr<GpuTexture> self, int display, QUuid sessionId,
                                 std::weak_ptr<FFI> ffi) {
    if (!self->supportsGpu) co_return;
    Alive alive(ffi);
    self->sessionId = sessionId;
    self->display = display;
    const std::optional<int64_t> id = co_await self->renderer->registerTexture();
    auto session = alive.lock();
    if (!session) co_return;
    self->registeredId = id;
    if (!id) co_return;
    self->textureId = *id;
    session->textureModel->setGpuTextureId(display, *id);
    self->output = self->renderer->output(*id);
    if (!self->output) co_return;
    try {
        session->bridge().sessionRegisterGpuTexture(sessionId, static_cast<uint64_t>(display), *self->output);
        VORN_DEBUG(kTarget, "create gpu texture: peerId: {} display:{}, textureId:{}, output:{}",
                   session->id.toStdString(), display, *id, *self->output);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "Failed to register gpu texture:{}", e.what());
    }
}

// Zero in place of the output tells the core to stop using it. registeredId is left as it was and
// still names the texture in the last log line, after textureId has been reset.
QCoro::Task<> GpuTexture::destroy(std::shared_ptr<GpuTexture> self, bool unregister, std::weak_ptr<FFI> ffi) {
    if (self->destroying || !self->supportsGpu || !self->sessionId || self->textureId == -1) co_return;
    self->destroying = true;
    if (unregister) {
        if (auto session = Alive(ffi).lock())
            session->bridge().sessionRegisterGpuTexture(*self->sessionId, static_cast<uint64_t>(self->display), 0);
        co_await utils::delay(kUnregisterPauseMs);
    }
    co_await self->renderer->unregisterTexture(self->textureId);
    self->textureId = -1;
    self->destroying = false;
    VORN_DEBUG(kTarget, "destroy gpu texture: peerId: {} display:{}, textureId:{}, output:{}", peerIdOf(ffi),
               self->display, self->registeredId.value_or(-1), self->output.value_or(0));
}

// Makes the control on first use, so a type or an ID may arrive for a display in either order.
TextureControl& TextureModel::ensureControl(int display) {
    auto& control = controls[display];
    if (!control) control = std::make_shared<TextureControl>();
    return *control;
}

// -1 stands for all displays in view: with two of them, textures 0 and 1 are created, numbered by
// position, and none is removed. Another value leaves just that display: with three displays and
// display 1, texture 1 is created if needed, then 0 and 2 are removed.
void TextureModel::updateCurrentDisplay(int display) {
    auto ffi = m_parent.lock();
    if (!ffi) return;
    const PeerInfo& pi = *ffi->ffiModel->pi;
    if (display == -1) {
        const int inView = static_cast<int>(pi.getCurDisplays().size());
        for (int i = 0; i < inView; ++i) createTexture(i);
        return;
    }
    createTexture(display);
    const int count = static_cast<int>(pi.displays.value().size());
    for (int i = 0; i < count; ++i)
        if (i != display) removeTexture(i);
}

void TextureModel::createTexture(int display) {
    auto ffi = m_parent.lock();
    if (!ffi) return;
    if (!pixelbufferTextures.contains(display)) {
        auto texture = std::make_shared<PixelbufferTexture>(m_renderers.makePixelBufferRenderer());
        // Entered in the map before its coroutine starts, so a second call during creation finds
        // it and does not start another.
        pixelbufferTextures.emplace(display, texture);
        utils::spawn(PixelbufferTexture::create(texture, display, ffi->sessionId, m_parent),
                     "create pixelbuffer texture");
    }
    if (!gpuTextures.contains(display)) {
        bool supportsGpu = false;
        try {
            supportsGpu = ffi->bridge().mainHasGpuTextureRender();
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "main_has_gpu_texture_render failed: {}", e.what());
        }
        // Stored even without GPU support, which keeps later calls from asking the core again; its
        // create and destroy then return at once.
        auto texture = std::make_shared<GpuTexture>(m_renderers.makeGpuRenderer(), supportsGpu);
        gpuTextures.emplace(display, texture);
        utils::spawn(GpuTexture::create(texture, display, ffi->sessionId, m_parent), "create gpu texture");
    }
}

// The coroutine receives its own shared pointer before the entry is erased. The display is free
// again at once, so createTexture can make a new texture while the old one is still closing.
void TextureModel::removeTexture(int display) {
    controls.erase(display);
    if (auto it = pixelbufferTextures.find(display); it != pixelbufferTextures.end()) {
        utils::spawn(PixelbufferTexture::destroy(it->second, true, m_parent), "destroy pixelbuffer texture");
        pixelbufferTextures.erase(it);
    }
    if (auto it = gpuTextures.find(display); it != gpuTextures.end()) {
        utils::spawn(GpuTexture::destroy(it->second, true, m_parent), "destroy gpu texture");
        gpuTextures.erase(it);
    }
}

void TextureModel::setTextureType(int display, bool gpu) {
    VORN_DEBUG(kTarget, "setTextureType: display={}, isGpuTexture={}", display, gpu);
    ensureControl(display).setTextureType(gpu);
    auto ffi = m_parent.lock();
    // For a peer without support for multiple UI sessions, the display on show is switched as
    // well: a call for display 0 while display 2 is current changes both controls. If the current
    // display is not known, only the given one changes.
    if (!ffi || ffi->ffiModel->pi->isSupportMultiUiSession) return;
    try {
        const int current = shared_state::CurrentDisplayState::find(ffi->instance(), ffi->id).value();
        if (current == display) return;
        VORN_DEBUG(kTarget, "setTextureType: currentDisplay={}, isGpuTexture={}", current, gpu);
        ensureControl(current).setTextureType(gpu);
    } catch (const utils::InstanceNotFound&) {
    }
}

QCoro::Task<> TextureModel::onRemotePageDispose(bool closeSession) {
    if (!m_parent.lock()) co_return;
    // The maps are copied because they may change while a destroy is awaited, which would
    // invalidate the loops' iterators. After this point only locals are used.
    const auto pixelbuffers = pixelbufferTextures;
    const auto gpus = gpuTextures;
    const std::weak_ptr<FFI> parent = m_parent;
    // One after another, so with closeSession the pauses add up: two displays with both textures
    // live take at least 400 ms. Without it nothing is unregistered and there is no pause.
    for (const auto& [display, texture] : pixelbuffers)
        co_await PixelbufferTexture::destroy(texture, closeSession, parent);
    for (const auto& [display, texture] : gpus) co_await GpuTexture::destroy(texture, closeSession, parent);
}

}  // namespace quillmar::model
