/*
 * Captures the bridge, session id and a window guard while the session is alive, so that a call
 * can still be sent through the bridge once the window is gone. Without a live session or bridge
 * the object stays empty and sends nothing.
 */
#include "ui/models/press_release.h"

#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"

namespace quillmar::model {

PressRelease PressRelease::of(const std::weak_ptr<FFI>& ffi) {
    PressRelease release;
    auto session = Alive(ffi).lock();
    if (!session) return release;
    UiInstance& instance = session->instance();
    auto bridge = native_model::PlatformFFI::of(instance).sharedBind();
    if (!bridge) return release;
    release.m_kept.emplace(Kept{std::move(bridge), session->sessionId, InstanceGuard(instance)});
    return release;
}

PressRelease::~PressRelease() = default;
PressRelease::PressRelease(PressRelease&&) noexcept = default;
PressRelease& PressRelease::operator=(PressRelease&&) noexcept = default;

bool PressRelease::sendIfWindowGone(const Send& send) const {
    // False means nothing was sent here, either because nothing was captured or because the window
    // still exists.
    if (!m_kept || m_kept->window.alive()) return false;
    send(*m_kept->bridge, m_kept->sessionId);
    return true;
}

}  // namespace quillmar::model
