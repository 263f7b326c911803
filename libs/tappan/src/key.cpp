#include "libs/tappan/src/key.h"

#include "libs/tappan/src/name_table.h"
#include "libs/tappan/src/unicode.h"

#include <fmt/format.h>

namespace tappan {
namespace {

// Indexed by KeyId; ten to a line, each line starting at a multiple of ten.
// clang-format off
constexpr std::array<std::string_view, key_id_count> key_names = {
    "Alt", "Backspace", "CapsLock", "Command", "Control", "Delete", "DownArrow", "End", "Escape", "F1",
    "F10", "F11", "F12", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
    "F9", "Home", "LeftArrow", "Meta", "Option", "PageDown", "PageUp", "Return", "RightArrow", "Shift",
    "Space", "Super", "Tab", "UpArrow", "Windows", "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
    "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Cancel", "Clear", "Pause", "Kana", "Hangul",
    "Junja", "Final", "Hanja", "Kanji", "Convert", "Select", "Print", "Execute", "Snapshot", "Insert",
    "Help", "Sleep", "Separator", "VolumeUp", "VolumeDown", "Mute", "Scroll", "NumLock", "RWin", "Apps",
    "Multiply", "Add", "Subtract", "Decimal", "Divide", "Equals", "NumpadEnter", "RightShift", "RightControl", "RightAlt",
    "Layout", "Raw",
};
// clang-format on

constexpr auto key_ids = name_table::all_values<KeyId, key_id_count>();

// The C0 and C1 control characters and DEL: never written raw into a log line.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append_debug_char(std::string& out, char32_t c) {
    switch (c) {
        case U'\'':
            out += "\\'";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\0':
            out += "\\0";
            return;
        default:
            break;
    }
    if (is_control(c) || !is_unicode_scalar(c)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
        return;
    }
    append_utf8(out, c);
}

}  // namespace

std::string_view key_name(KeyId id) { return key_names.at(static_cast<std::size_t>(id)); }

std::optional<KeyId> key_id_from_name(std::string_view name) { return name_table::find<KeyId>(key_names, name); }

const std::array<KeyId, key_id_count>& all_key_ids() { return key_ids; }

std::string key_debug_text(const Key& key) {
    switch (key.id) {
        case KeyId::Layout: {
            std::string out = "Layout('";
            append_debug_char(out, key.character);
            out += "')";
            return out;
        }
        case KeyId::Raw:
            return fmt::format("Raw({})", key.code);
        default:
            return std::string(key_name(key.id));
    }
}

}  // namespace tappan
