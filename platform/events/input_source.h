#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Stand-in for the platform's keyboard input sources: the selected keyboard layouts, each with an
// identifier and key-layout data, and the translation of a key code into the text it types.
namespace platform::events {

// A keyboard layout: what each key types without modifiers, in UTF-16 code units, and its dead
// keys. A dead key types nothing by itself and leaves a pending state; the next key that types
// something gives the composition for that state, or else the dead key's terminator followed by
// its own output, and clears the state. Keys that are not listed type nothing.
struct KeyLayout {
    std::map<uint16_t, std::u16string> output;
    std::map<uint16_t, uint32_t> dead_keys;  // key code -> the (non-zero) state it leaves
    std::map<std::pair<uint32_t, uint16_t>, std::u16string> compositions;
    std::map<uint32_t, std::u16string> terminators;
};

// The key-layout property of an input source. `bytes` is null when the data object holds no bytes.
struct LayoutData {
    std::shared_ptr<const KeyLayout> bytes;
};

struct InputSource {
    std::optional<std::string> id;          // the source's identifier, as raw bytes; none when missing
    std::optional<LayoutData> layout_data;  // none when the source has no key-layout property
};

using InputSourceRef = std::shared_ptr<const InputSource>;

// The three ways of asking for the selected source.
enum class SourceQuery { CurrentKeyboard, CurrentKeyboardLayout, CurrentAsciiCapableKeyboardLayout };

// A new reference to the source the query names, or null when there is none.
InputSourceRef copy_input_source(SourceQuery query);

// Copies the identifier into `buffer` of `size` bytes followed by a zero byte. Fails when the
// source has no identifier or when the identifier and its zero byte do not fit in `size`.
bool copy_source_id(const InputSource& source, char* buffer, std::size_t size);

// The type of the attached keyboard hardware, passed on to translate_key.
uint32_t keyboard_type();

enum class KeyAction : uint16_t { Down = 0, Up = 1, AutoKey = 2, Display = 3 };

// The option bit that makes dead keys type their terminator instead of leaving a state.
inline constexpr uint32_t translate_no_dead_keys = 1;

// The text key `keycode` types under `layout`, carrying `dead_key_state` in and out; at most
// `max_units` code units. A key-up types nothing. Fails (none) when the text does not fit or when
// `modifier_state` is not 0, since the stand-in layouts describe unmodified output only. The
// keyboard type does not change what the stand-in layouts type.
std::optional<std::u16string> translate_key(const KeyLayout& layout, uint16_t keycode, KeyAction action,
                                            uint32_t modifier_state, uint32_t keyboard_type, uint32_t options,
                                            uint32_t& dead_key_state, std::size_t max_units);

}  // namespace platform::events
