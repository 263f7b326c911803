#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "host/core/peer/frame_pattern.h"

namespace quillmar::core::session {

// The frames of one session's displays on their way from the peer to the user interface. Per
// display at most one frame is out (announced, and unchanged until the user interface releases
// it) and at most one waits behind it; a newer frame replaces the waiting one. Every frame that
// leaves goes back to the peer through `recycle`, and a frame out leaves only by a release:
// its reader may be copying it at any time until then. A frame that cannot be announced (nobody
// listens) stays out unannounced, so the peer, short of buffers, pauses until a new stream
// announces it again. Thread-safe: the peer offers frames on its thread while the user
// interface reads and releases them on its own. `announce` and `recycle` are called under the
// slots' lock.
class FrameSlots {
  public:
    using Frame = std::unique_ptr<peer::FrameBuffer>;
    // Announces the display's frame to the user interface; false when nobody listens.
    using Announce = std::function<bool(int64_t display)>;
    using Recycle = std::function<void(int64_t display, Frame frame)>;

    FrameSlots(Announce announce, Recycle recycle);

    void offer(int64_t display, Frame frame);
    // The byte size of the frame out for the display, 0 when none is.
    uint64_t size(int64_t display) const;
    // The bytes of the frame out for the display, null when none is.
    const uint8_t* bytes(int64_t display) const;
    // The user interface is done with the display's frame; the waiting one is announced.
    void release(int64_t display);
    // The display has a new size: a waiting frame of the old size goes back.
    void resized(int64_t display, int64_t width, int64_t height);
    // Every waiting frame goes back; the frames out stay until released.
    void reset();
    // A new stream starts: every waiting frame goes back, and each frame out, which the old
    // stream's reader may still be copying, is announced again on the new stream. It goes back at
    // the display's next release: the old reader's, or the new stream's first.
    void restart();

  private:
    struct Slot {
        Frame out;
        Frame waiting;
    };

    Announce m_announce;
    Recycle m_recycle;
    mutable std::mutex m_mutex;
    std::map<int64_t, Slot> m_slots;
};

}  // namespace quillmar::core::session
