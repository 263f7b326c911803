/*
 * Answers keyboard queries through the installed backend and turns key codes into text from a
 * layout's tables. Translation keeps no state of its own: the caller carries dead_key_state from
 * one key press to the next, with 0 meaning that no dead key is pending.
 */
#include "platform/events/input_source.h"

#include "platform/events/backend.h"

#include <cstring>

namespace platform::events {
namespace {

template <class Map, class K>
const typename Map::mapped_type* find(const Map& map, const K& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

InputSourceRef copy_input_source(SourceQuery query) { return current_backend()->input_source(query); }

bool copy_source_id(const InputSource& source, char* buffer, std::size_t size) {
    // The extra 1 is for the zero byte: a 3-byte identifier needs a size of at least 4.
    if (!source.id || source.id->size() + 1 > size) return false;
    std::memcpy(buffer, source.id->data(), source.id->size());
    buffer[source.id->size()] = '\0';
    return true;
}

uint32_t keyboard_type() { return current_backend()->keyboard_type(); }

std::optional<std::u16string> translate_key(const KeyLayout& layout, uint16_t keycode, KeyAction action,
                                            uint32_t modifier_state, uint32_t /*keyboard_type*/, uint32_t options,
                                            uint32_t& dead_key_state, std::size_t max_units) {
    if (modifier_state != 0) return std::nullopt;
    std::u16string text;
    if (action != KeyAction::Up) {
        const uint32_t* dead = find(layout.dead_keys, keycode);
        const std::u16string* own = find(layout.output, keycode);
        // This branch leaves a pending state as it is; a dead key without a terminator gives empty
        // text.
        if (dead && (options & translate_no_dead_keys)) {
            if (const auto* t = find(layout.terminators, *dead)) text = *t;
        } else if (dead_key_state == 0) {
            if (dead)
                dead_key_state = *dead;
            else if (own)
                text = *own;
        } else if (const auto* composed = find(layout.compositions, std::pair{dead_key_state, keycode})) {
            text = *composed;
            dead_key_state = 0;
        } else if (own) {
            // No composition exists, so both parts are typed: a pending state with terminator "^"
            // followed by a key that types "x" gives "^x".
            if (const auto* t = find(layout.terminators, dead_key_state)) text = *t;
            text += *own;
            dead_key_state = 0;
        }
    }
    if (text.size() > max_units) return std::nullopt;
    return text;
}

}  // namespace platform::events
