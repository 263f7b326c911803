#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::core {

// The pixel-buffer sinks registered with the core, one per session and display. A registration
// holds a reference to its sink (retain) until the display gets another address or 0 (release),
// so the sink's memory stays valid while the core may write into it, whatever the user
// interface closed meanwhile. Thread-safe; a write holds its own reference while it runs.
class TextureSlots {
  public:
    ~TextureSlots();

    // Registers `address` (a QuillmarPixelBufferSink, or 0 to withdraw) for a session's display.
    // Answers false, changing nothing, for an address whose sink has another version.
    bool registerSink(const std::string& sessionId, uint64_t display, uintptr_t address);
    // Writes one frame into the display's sink; false when none is registered.
    bool write(const std::string& sessionId, uint64_t display, const uint8_t* pixels, int32_t width, int32_t height,
               int32_t stride, int32_t format);
    // Withdraws every registration of a session (it closed).
    void releaseSession(const std::string& sessionId);
    bool hasSink(const std::string& sessionId, uint64_t display) const;

  private:
    using Key = std::pair<std::string, uint64_t>;

    mutable std::mutex m_mutex;
    std::map<Key, QuillmarPixelBufferSink*> m_sinks;
};

}  // namespace quillmar::core
