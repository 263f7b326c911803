// Feeds the peer's reading of a session's input what the core hands it: the texts of
// session_send_mouse and session_send_pointer, and the characters and names of the key rows with
// their codes and flags, in any order, over displays of any layout.
//
// The input is a display count and rectangles, then records split at NUL bytes: each a kind byte,
// two code bytes and a flag byte (for the key rows), then the text.
// Invariants: a message that reads leaves the cursor on a display whenever one has an area, only
// named buttons are ever held, and the typed text stays within its bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/peer/peer_input.h"

namespace {

using namespace quillmar::core::peer;

constexpr size_t kMaxTyped = size_t(1) << 20;

// A signed 16-bit number, little-endian: a display's coordinate or size.
double coordinateAt(const uint8_t* data) { return static_cast<int16_t>(data[0] | data[1] << 8); }

bool onADisplay(double x, double y, const std::vector<DesktopRect>& displays) {
    bool anyArea = false;
    for (const auto& d : displays) {
        if (d.width <= 0 || d.height <= 0) continue;
        anyArea = true;
        if (x >= d.x && x <= d.x + d.width - 1 && y >= d.y && y <= d.y + d.height - 1) return true;
    }
    return !anyArea;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t count = data[0] % 4;
    size_t at = 1;
    std::vector<DesktopRect> displays;
    for (size_t i = 0; i < count && at + 8 <= size; ++i, at += 8)
        displays.push_back({coordinateAt(data + at), coordinateAt(data + at + 2), coordinateAt(data + at + 4),
                            coordinateAt(data + at + 6)});

    PeerInput input;
    // The peer's own user left the cursor on a display.
    const auto [x, y] = clampToDisplays(0, 0, displays);
    input.place(x, y);
    const std::string_view rest(reinterpret_cast<const char*>(data) + at, size - at);
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i != rest.size() && rest[i] != '\0') continue;
        std::string_view record = rest.substr(start, i - start);
        start = i + 1;
        if (record.size() < 4) continue;
        const auto kind = static_cast<uint8_t>(record[0]) % 6;
        const int32_t code = static_cast<uint8_t>(record[1]) | static_cast<uint8_t>(record[2]) << 8;
        const auto flags = static_cast<uint8_t>(record[3]);
        const std::string text(record.substr(4));
        const bool down = flags & 1;
        bool read = false;
        switch (kind) {
            case 0:
                read = input.mouse(text, displays);
                break;
            case 1:
                read = input.pointer(text, displays);
                break;
            case 2:
                input.key({.character = text, .usbHid = code, .lockModes = flags >> 4, .down = down});
                break;
            case 3:
                // Raw keys of this platform carry X11 keysyms, whose function keys are 0xff00 on.
                input.rawKey({.name = text,
                              .platformCode = (flags & 2) ? 0xff00 | (code & 0xff) : code,
                              .positionCode = code >> 8,
                              .lockModes = flags >> 4,
                              .down = down});
                break;
            case 4:
                input.inputKey({.name = text,
                                .down = down,
                                .press = (flags & 2) != 0,
                                .alt = (flags & 4) != 0,
                                .ctrl = (flags & 8) != 0,
                                .shift = (flags & 16) != 0,
                                .command = (flags & 32) != 0});
                break;
            default:
                input.typeText(text);
                break;
        }
        if (read && !onADisplay(input.cursorX(), input.cursorY(), displays)) std::abort();
        for (const std::string& button : input.buttons())
            if (button != "left" && button != "right" && button != "wheel" && button != "back" && button != "forward")
                std::abort();
        if (input.typed().size() > kMaxTyped) std::abort();
    }
    return 0;
}
