/*
 * Receives pixel frames through C callbacks, keeps the newest as an image and tells a listener
 * about it on the application object's thread. A write copies the pixels before it takes the
 * mutex, swaps the image in under it, then queues a notice. The mutex guards the frame, the
 * listener and the closed flag, while the reference count is atomic and decides when the sink is
 * deleted. The registry maps keys to sinks under a mutex of its own.
 */
#include "ui/models/native_model/frame_sink.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace quillmar::native_model {
namespace {

std::atomic<int> g_live{0};

}  // namespace

FrameSink::FrameSink() {
    m_sink.version = QUILLMAR_PIXEL_BUFFER_SINK_VERSION;
    // The callbacks get the sink back from this pointer, so the object must stay at its address
    // while the core holds it.
    m_sink.ctx = this;
    m_sink.write = &writeThunk;
    m_sink.retain = &retainThunk;
    m_sink.release = &releaseThunk;
    ++g_live;
}

FrameSink::~FrameSink() { --g_live; }

FrameSink* FrameSink::create() { return new FrameSink(); }

int FrameSink::liveCount() { return g_live.load(); }

void FrameSink::writeThunk(void* ctx, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                           int32_t format) {
    static_cast<FrameSink*>(ctx)->write(pixels, width, height, stride, format);
}

void FrameSink::retainThunk(void* ctx) { static_cast<FrameSink*>(ctx)->retain(); }

void FrameSink::releaseThunk(void* ctx) { static_cast<FrameSink*>(ctx)->release(); }

void FrameSink::release() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Nothing may touch the sink after this line.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void FrameSink::setFrameListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    if (!m_closed) m_listener = std::move(listener);
}

QImage FrameSink::currentFrame() const {
    std::lock_guard lock(m_mutex);
    return m_frame;
}

// The closed flag makes a second call do nothing, so the reference is dropped once. The release
// waits until the lock is gone, because it may delete the mutex too.
void FrameSink::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_listener = nullptr;
    }
    release();
}

void FrameSink::write(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format) {
    // The side limit is tested before width * 4, which keeps that product at 65536 or less.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || stride < width * 4 ||
        (format != 0 && format != 1))
        return;
    // Little-endian BGRA bytes are QImage's ARGB32.
    QImage image(width, height, format == 0 ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), pixels + static_cast<size_t>(row) * static_cast<size_t>(stride),
                    static_cast<size_t>(width) * 4);
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(image);
        notify = static_cast<bool>(m_listener);
    }
    auto* app = QCoreApplication::instance();
    if (!notify || !app) return;
    // The queued notice holds a reference, so the sink outlives it.
    retain();
    QMetaObject::invokeMethod(
        app,
        [this] {
            // Read on delivery, so a close() in between leaves it empty. It runs outside the lock,
            // so it may call back into the sink.
            std::function<void()> listener;
            {
                std::lock_guard lock(m_mutex);
                listener = m_listener;
            }
            if (listener) listener();
            release();
        },
        Qt::QueuedConnection);
}

FrameSinkRegistry& FrameSinkRegistry::process() {
    static auto* registry = new FrameSinkRegistry();
    return *registry;
}

bool FrameSinkRegistry::create(int64_t key) {
    std::lock_guard lock(m_mutex);
    if (m_sinks.contains(key)) return false;
    m_sinks[key] = FrameSink::create();
    return true;
}

uintptr_t FrameSinkRegistry::bufferAddress(int64_t key) const {
    FrameSink* sink = find(key);
    return sink ? sink->address() : 0;
}

// The pointer comes without a reference of its own.
FrameSink* FrameSinkRegistry::find(int64_t key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_sinks.find(key);
    return it == m_sinks.end() ? nullptr : it->second;
}

void FrameSinkRegistry::close(int64_t key) {
    FrameSink* sink = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sinks.find(key);
        if (it == m_sinks.end()) return;
        sink = it->second;
        m_sinks.erase(it);
    }
    sink->close();
}

}  // namespace quillmar::native_model
