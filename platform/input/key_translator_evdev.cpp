// The Linux kernel's key codes (linux/input-event-codes.h) and the USB HID usages of the same
// keys (the HID Usage Tables' keyboard, consumer and generic desktop pages).
#include <array>
#include <cstdint>

#include "platform/input/key_translator.h"

namespace quillmar::platform::input {

namespace {

struct EvdevUsage {
    uint16_t code;
    uint32_t usage;
};

constexpr uint32_t key(uint32_t id) { return hidUsage(kHidKeyboardPage, id); }
constexpr uint32_t consumer(uint32_t id) { return hidUsage(kHidConsumerPage, id); }
constexpr uint32_t desktop(uint32_t id) { return hidUsage(0x01, id); }

// clang-format off
constexpr EvdevUsage kEvdevUsages[] = {
    {1, key(0x29)},     // ESC
    {2, key(0x1E)},     // 1
    {3, key(0x1F)},     // 2
    {4, key(0x20)},     // 3
    {5, key(0x21)},     // 4
    {6, key(0x22)},     // 5
    {7, key(0x23)},     // 6
    {8, key(0x24)},     // 7
    {9, key(0x25)},     // 8
    {10, key(0x26)},    // 9
    {11, key(0x27)},    // 0
    {12, key(0x2D)},    // MINUS
    {13, key(0x2E)},    // EQUAL
    {14, key(0x2A)},    // BACKSPACE
    {15, key(0x2B)},    // TAB
    {16, key(0x14)},    // Q
    {17, key(0x1A)},    // W
    {18, key(0x08)},    // E
    {19, key(0x15)},    // R
    {20, key(0x17)},    // T
    {21, key(0x1C)},    // Y
    {22, key(0x18)},    // U
    {23, key(0x0C)},    // I
    {24, key(0x12)},    // O
    {25, key(0x13)},    // P
    {26, key(0x2F)},    // LEFTBRACE
    {27, key(0x30)},    // RIGHTBRACE
    {28, key(0x28)},    // ENTER
    {29, key(0xE0)},    // LEFTCTRL
    {30, key(0x04)},    // A
    {31, key(0x16)},    // S
    {32, key(0x07)},    // D
    {33, key(0x09)},    // F
    {34, key(0x0A)},    // G
    {35, key(0x0B)},    // H
    {36, key(0x0D)},    // J
    {37, key(0x0E)},    // K
    {38, key(0x0F)},    // L
    {39, key(0x33)},    // SEMICOLON
    {40, key(0x34)},    // APOSTROPHE
    {41, key(0x35)},    // GRAVE
    {42, key(0xE1)},    // LEFTSHIFT
    {43, key(0x31)},    // BACKSLASH
    {44, key(0x1D)},    // Z
    {45, key(0x1B)},    // X
    {46, key(0x06)},    // C
    {47, key(0x19)},    // V
    {48, key(0x05)},    // B
    {49, key(0x11)},    // N
    {50, key(0x10)},    // M
    {51, key(0x36)},    // COMMA
    {52, key(0x37)},    // DOT
    {53, key(0x38)},    // SLASH
    {54, key(0xE5)},    // RIGHTSHIFT
    {55, key(0x55)},    // KPASTERISK
    {56, key(0xE2)},    // LEFTALT
    {57, key(0x2C)},    // SPACE
    {58, key(0x39)},    // CAPSLOCK
    {59, key(0x3A)},    // F1
    {60, key(0x3B)},    // F2
    {61, key(0x3C)},    // F3
    {62, key(0x3D)},    // F4
    {63, key(0x3E)},    // F5
    {64, key(0x3F)},    // F6
    {65, key(0x40)},    // F7
    {66, key(0x41)},    // F8
    {67, key(0x42)},    // F9
    {68, key(0x43)},    // F10
    {69, key(0x53)},    // NUMLOCK
    {70, key(0x47)},    // SCROLLLOCK
    {71, key(0x5F)},    // KP7
    {72, key(0x60)},    // KP8
    {73, key(0x61)},    // KP9
    {74, key(0x56)},    // KPMINUS
    {75, key(0x5C)},    // KP4
    {76, key(0x5D)},    // KP5
    {77, key(0x5E)},    // KP6
    {78, key(0x57)},    // KPPLUS
    {79, key(0x59)},    // KP1
    {80, key(0x5A)},    // KP2
    {81, key(0x5B)},    // KP3
    {82, key(0x62)},    // KP0
    {83, key(0x63)},    // KPDOT
    {85, key(0x94)},    // ZENKAKUHANKAKU (Lang 5)
    {86, key(0x64)},    // 102ND, the key between left Shift and Z
    {87, key(0x44)},    // F11
    {88, key(0x45)},    // F12
    {89, key(0x87)},    // RO (International 1)
    {90, key(0x92)},    // KATAKANA (Lang 3)
    {91, key(0x93)},    // HIRAGANA (Lang 4)
    {92, key(0x8A)},    // HENKAN (International 4)
    {93, key(0x88)},    // KATAKANAHIRAGANA (International 2)
    {94, key(0x8B)},    // MUHENKAN (International 5)
    {95, key(0x8C)},    // KPJPCOMMA (International 6)
    {96, key(0x58)},    // KPENTER
    {97, key(0xE4)},    // RIGHTCTRL
    {98, key(0x54)},    // KPSLASH
    {99, key(0x46)},    // SYSRQ (Print Screen)
    {100, key(0xE6)},   // RIGHTALT
    {102, key(0x4A)},   // HOME
    {103, key(0x52)},   // UP
    {104, key(0x4B)},   // PAGEUP
    {105, key(0x50)},   // LEFT
    {106, key(0x4F)},   // RIGHT
    {107, key(0x4D)},   // END
    {108, key(0x51)},   // DOWN
    {109, key(0x4E)},   // PAGEDOWN
    {110, key(0x49)},   // INSERT
    {111, key(0x4C)},   // DELETE
    {113, key(0x7F)},   // MUTE
    {114, key(0x81)},   // VOLUMEDOWN
    {115, key(0x80)},   // VOLUMEUP
    {116, key(0x66)},   // POWER
    {117, key(0x67)},   // KPEQUAL
    {118, key(0xD7)},   // KPPLUSMINUS
    {119, key(0x48)},   // PAUSE
    {121, key(0x85)},   // KPCOMMA
    {122, key(0x90)},   // HANGEUL (Lang 1)
    {123, key(0x91)},   // HANJA (Lang 2)
    {124, key(0x89)},   // YEN (International 3)
    {125, key(0xE3)},   // LEFTMETA
    {126, key(0xE7)},   // RIGHTMETA
    {127, key(0x65)},   // COMPOSE (Application)
    {128, key(0x78)},   // STOP
    {129, key(0x79)},   // AGAIN
    {130, key(0x76)},   // PROPS (Menu)
    {131, key(0x7A)},   // UNDO
    {132, key(0x77)},   // FRONT (Select)
    {133, key(0x7C)},   // COPY
    {134, key(0x74)},   // OPEN (Execute)
    {135, key(0x7D)},   // PASTE
    {136, key(0x7E)},   // FIND
    {137, key(0x7B)},   // CUT
    {138, key(0x75)},   // HELP
    {139, consumer(0x40)},   // MENU
    {140, consumer(0x192)},  // CALC
    {142, desktop(0x82)},    // SLEEP
    {143, desktop(0x83)},    // WAKEUP
    {150, consumer(0x196)},  // WWW
    {152, consumer(0x19E)},  // SCREENLOCK
    {155, consumer(0x18A)},  // MAIL
    {156, consumer(0x22A)},  // BOOKMARKS
    {158, consumer(0x224)},  // BACK
    {159, consumer(0x225)},  // FORWARD
    {161, consumer(0xB8)},   // EJECTCD
    {163, consumer(0xB5)},   // NEXTSONG
    {164, consumer(0xCD)},   // PLAYPAUSE
    {165, consumer(0xB6)},   // PREVIOUSSONG
    {166, consumer(0xB7)},   // STOPCD
    {168, consumer(0xB4)},   // REWIND
    {172, consumer(0x223)},  // HOMEPAGE
    {173, consumer(0x227)},  // REFRESH
    {179, key(0xB6)},   // KPLEFTPAREN
    {180, key(0xB7)},   // KPRIGHTPAREN
    {183, key(0x68)},   // F13
    {184, key(0x69)},   // F14
    {185, key(0x6A)},   // F15
    {186, key(0x6B)},   // F16
    {187, key(0x6C)},   // F17
    {188, key(0x6D)},   // F18
    {189, key(0x6E)},   // F19
    {190, key(0x6F)},   // F20
    {191, key(0x70)},   // F21
    {192, key(0x71)},   // F22
    {193, key(0x72)},   // F23
    {194, key(0x73)},   // F24
    {200, consumer(0xB0)},   // PLAYCD
    {201, consumer(0xB1)},   // PAUSECD
    {208, consumer(0xB3)},   // FASTFORWARD
    {210, consumer(0x208)},  // PRINT
    {217, consumer(0x221)},  // SEARCH
    {224, consumer(0x70)},   // BRIGHTNESSDOWN
    {225, consumer(0x6F)},   // BRIGHTNESSUP
};
// clang-format on

// Every code of the table is below this.
constexpr uint32_t kCodes = 256;

constexpr std::array<uint32_t, kCodes> byCode() {
    std::array<uint32_t, kCodes> usages{};
    for (const EvdevUsage& row : kEvdevUsages) usages[row.code] = row.usage;
    return usages;
}

constexpr std::array<uint32_t, kCodes> kUsageByCode = byCode();

}  // namespace

uint32_t hidUsageFromEvdev(uint32_t code) { return code < kCodes ? kUsageByCode[code] : 0; }

}  // namespace quillmar::platform::input
