/*
 * Maps each session and display to one reference-counted sink, with the mutex guarding the map. A
 * sink's write and release run outside the lock, so a slow frame does not hold up other lookups;
 * references taken beforehand keep the sink alive meanwhile.
 */
#include "host/core/runtime/texture_slots.h"

#include <vector>

namespace quillmar::core {

TextureSlots::~TextureSlots() {
    for (auto& [key, sink] : m_sinks) sink->release(sink->ctx);
}

bool TextureSlots::registerSink(const std::string& sessionId, uint64_t display, uintptr_t address) {
    auto* sink = reinterpret_cast<QuillmarPixelBufferSink*>(address);
    if (sink && sink->version != QUILLMAR_PIXEL_BUFFER_SINK_VERSION) return false;
    // Retained before the old one is released, so registering the same address again cannot drop
    // its last reference in between.
    if (sink) sink->retain(sink->ctx);
    QuillmarPixelBufferSink* previous = nullptr;
    {
        std::lock_guard lock(m_mutex);
        Key key{sessionId, display};
        auto it = m_sinks.find(key);
        if (it != m_sinks.end()) {
            previous = it->second;
            m_sinks.erase(it);
        }
        // Address 0 stops at the erase, leaving the display without a sink; the answer is true
        // even if none was registered.
        if (sink) m_sinks[key] = sink;
    }
    if (previous) previous->release(previous->ctx);
    return true;
}

bool TextureSlots::write(const std::string& sessionId, uint64_t display, const uint8_t* pixels, int32_t width,
                         int32_t height, int32_t stride, int32_t format) {
    QuillmarPixelBufferSink* sink = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sinks.find(Key{sessionId, display});
        if (it == m_sinks.end()) return false;
        sink = it->second;
        // Taken under the lock: otherwise a withdrawal on another thread could release the last
        // reference between the lookup and the write.
        sink->retain(sink->ctx);
    }
    sink->write(sink->ctx, pixels, width, height, stride, format);
    sink->release(sink->ctx);
    return true;
}

void TextureSlots::releaseSession(const std::string& sessionId) {
    std::vector<QuillmarPixelBufferSink*> released;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_sinks.begin(); it != m_sinks.end();) {
            if (it->first.first == sessionId) {
                released.push_back(it->second);
                it = m_sinks.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto* sink : released) sink->release(sink->ctx);
}

bool TextureSlots::hasSink(const std::string& sessionId, uint64_t display) const {
    std::lock_guard lock(m_mutex);
    return m_sinks.contains(Key{sessionId, display});
}

}  // namespace quillmar::core
