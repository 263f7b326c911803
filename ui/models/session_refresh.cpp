/*
 * Requests go out one display at a time, and the session is locked anew for each, so a session
 * that ends during a wait stops the loop.
 */
#include "ui/models/session_refresh.h"

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"

namespace quillmar::model {

QCoro::Task<> sessionRefreshVideo(std::weak_ptr<FFI> ffi, QUuid sessionId, int currentDisplay, int displayCount) {
    Alive alive(std::move(ffi));
    QList<int> displays;
    // With -1 and three displays the list is 0, 1, 2; a count of 0 leaves it empty and sends
    // nothing.
    if (currentDisplay == -1) {
        for (int i = 0; i < displayCount; ++i) displays.append(i);
    } else {
        displays.append(currentDisplay);
    }
    for (int display : displays) {
        auto session = alive.lock();
        if (!session) co_return;
        auto refreshed = session->bridge().sessionRefresh(sessionId, static_cast<uint64_t>(display));
        // Released before the wait, so this coroutine doesn't keep the session alive while
        // suspended.
        session.reset();
        // A display the peer lacks is refused; the others are still refreshed.
        try {
            co_await refreshed;
        } catch (const std::exception& e) {
            VORN_WARN("ui::models", "session_refresh failed: {}", e.what());
        }
    }
}

}  // namespace quillmar::model
