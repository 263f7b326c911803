#pragma once

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "ui/utils/ui_instance.h"

namespace quillmar::bridge {
class QuillmarImpl;
}

namespace quillmar::model {

class FFI;

// The release of a press that a session model sends before a wait and releases after it (a
// tapped device key, a held button). The press reached the peer, so its release must follow even
// when the window goes during the wait: the session lives on in the core, and this keeps the
// window's bridge until the release is sent. A session object that goes while its window stays
// (its session was closed) is no reason to send it.
class PressRelease {
  public:
    using Send = std::function<void(bridge::QuillmarImpl& bridge, const QUuid& sessionId)>;

    // Taken when the press is sent; empty when the session object or its window is gone already.
    static PressRelease of(const std::weak_ptr<FFI>& ffi);

    PressRelease() = default;
    ~PressRelease();
    PressRelease(PressRelease&&) noexcept;
    PressRelease& operator=(PressRelease&&) noexcept;

    // After the wait: when the window went meanwhile, sends the release through the kept bridge
    // and returns true; otherwise (the window is there, or nothing was kept) does nothing.
    bool sendIfWindowGone(const Send& send) const;

  private:
    struct Kept {
        std::shared_ptr<bridge::QuillmarImpl> bridge;
        QUuid sessionId;
        InstanceGuard window;
    };
    std::optional<Kept> m_kept;
};

}  // namespace quillmar::model
