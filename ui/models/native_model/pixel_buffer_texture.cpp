/*
 * Holds the latest frame of a texture that is written through C callbacks, and announces each new
 * one on the application object's thread. Pixels are copied into a fresh image first, so the mutex
 * is held only for the swap and not for the copying. Readers get a deep copy of the frame.
 * References keep the object alive across queued notices, and the one who drops the last deletes
 * it. The registry finds textures by key and lets go of its entry before closing one.
 */
#include "ui/models/native_model/pixel_buffer_texture.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace quillmar::native_model {
namespace {

std::atomic<int> g_live{0};

}  // namespace

PixelBufferTexture::PixelBufferTexture() {
    m_sink.version = QUILLMAR_PIXEL_BUFFER_SINK_VERSION;
    // The static callbacks cast this pointer back to the texture, so it has to be the object's own
    // address.
    m_sink.ctx = this;
    m_sink.write = &writeThunk;
    m_sink.retain = &retainThunk;
    m_sink.release = &releaseThunk;
    ++g_live;
}

PixelBufferTexture::~PixelBufferTexture() { --g_live; }

PixelBufferTexture* PixelBufferTexture::create() { return new PixelBufferTexture(); }

int PixelBufferTexture::liveCount() { return g_live.load(); }

void PixelBufferTexture::writeThunk(void* ctx, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                    int32_t format) {
    static_cast<PixelBufferTexture*>(ctx)->write(pixels, width, height, stride, format);
}

void PixelBufferTexture::retainThunk(void* ctx) { static_cast<PixelBufferTexture*>(ctx)->retain(); }

void PixelBufferTexture::releaseThunk(void* ctx) { static_cast<PixelBufferTexture*>(ctx)->release(); }

void PixelBufferTexture::release() {
    // The acquire-release order lets the thread that deletes see what the others did before they
    // dropped their references.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void PixelBufferTexture::setFrameListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    // After close() a new listener is ignored, so none can be installed again.
    if (!m_closed) m_listener = std::move(listener);
}

QImage PixelBufferTexture::currentFrame() const {
    std::lock_guard lock(m_mutex);
    // The deep copy gives the caller pixels of its own. It is made under the lock, so a write
    // waits until it is done.
    return m_frame.copy();
}

// Only the first call releases; the flag is set under the lock so that two threads cannot both do
// it.
void PixelBufferTexture::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_listener = nullptr;
    }
    release();
}

void PixelBufferTexture::write(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format) {
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || stride < width * 4 ||
        (format != 0 && format != 1))
        return;
    // Little-endian BGRA bytes are QImage's ARGB32.
    QImage image(width, height, format == 0 ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
    // Rows are copied one by one because the source may be padded: with width 3 and stride 16, row
    // 1 starts at byte 16, and 12 bytes are taken from each row.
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
    // Without a listener or an application the frame is still kept, and currentFrame() returns it.
    if (!notify || !app) return;
    // The queued notice holds a reference, so the texture outlives it.
    retain();
    QMetaObject::invokeMethod(
        app,
        [this] {
            std::function<void()> listener;
            {
                std::lock_guard lock(m_mutex);
                listener = m_listener;
            }
            if (listener) listener();
            // Comes last, as it may delete the texture this lambda works on.
            release();
        },
        Qt::QueuedConnection);
}

PixelBufferTextureRegistry& PixelBufferTextureRegistry::process() {
    // Allocated and not deleted, so the registry stays usable while other static objects are
    // destroyed at exit.
    static auto* registry = new PixelBufferTextureRegistry();
    return *registry;
}

bool PixelBufferTextureRegistry::create(int64_t key) {
    std::lock_guard lock(m_mutex);
    if (m_textures.contains(key)) return false;
    m_textures[key] = PixelBufferTexture::create();
    return true;
}

uintptr_t PixelBufferTextureRegistry::bufferAddress(int64_t key) const {
    PixelBufferTexture* texture = find(key);
    return texture ? texture->address() : 0;
}

PixelBufferTexture* PixelBufferTextureRegistry::find(int64_t key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_textures.find(key);
    return it == m_textures.end() ? nullptr : it->second;
}

void PixelBufferTextureRegistry::close(int64_t key) {
    PixelBufferTexture* texture = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_textures.find(key);
        if (it == m_textures.end()) return;
        texture = it->second;
        // Erased before the texture is closed, so a second close of the key finds nothing and the
        // key can be created anew.
        m_textures.erase(it);
    }
    texture->close();
}

}  // namespace quillmar::native_model
