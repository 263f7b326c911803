#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::native_model {

// The memory a pixel-buffer texture's frames land in: the core writes a display's frames into it
// through the C ABI sink whose address the session models register with the core, and it keeps
// the last one. It is reference-counted: the user interface holds one reference from create()
// until close(), the core one for each registration (retain when it takes the address, release
// when the registration is replaced or withdrawn). It is freed when the last reference goes, so
// closing the sink while the core still holds it never lets the core write into freed memory.
class FrameSink {
  public:
    static constexpr int kMaxSide = 16384;

    // A new sink holding the user interface's reference.
    static FrameSink* create();

    // The address to register with the core (a QuillmarPixelBufferSink).
    uintptr_t address() { return reinterpret_cast<uintptr_t>(&m_sink); }
    // Called (on the GUI thread) after each frame the core wrote, until close().
    void setFrameListener(std::function<void()> listener);
    // The last frame written, shared rather than copied: a write installs a new image and never
    // changes one handed out. Null before the first.
    QImage currentFrame() const;
    // Drops the user interface's reference; no listener runs afterwards.
    void close();

    // Live sinks in the process (diagnostics for tests).
    static int liveCount();

  private:
    FrameSink();
    ~FrameSink();

    static void writeThunk(void* ctx, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                           int32_t format);
    static void retainThunk(void* ctx);
    static void releaseThunk(void* ctx);
    void write(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format);
    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release();

    QuillmarPixelBufferSink m_sink;
    std::atomic<int> m_references{1};
    mutable std::mutex m_mutex;
    QImage m_frame;
    std::function<void()> m_listener;
    bool m_closed = false;
};

// The frame sinks of the process's pixel-buffer textures, by the key that get_next_texture_key
// gave.
class FrameSinkRegistry {
  public:
    static FrameSinkRegistry& process();

    // Creates the sink of a key; false when the key has one already.
    bool create(int64_t key);
    // The address of a key's sink, 0 when it has none.
    uintptr_t bufferAddress(int64_t key) const;
    FrameSink* find(int64_t key) const;
    // Closes a key's sink (drops the user interface's reference).
    void close(int64_t key);

  private:
    mutable std::mutex m_mutex;
    std::map<int64_t, FrameSink*> m_sinks;
};

}  // namespace quillmar::native_model
