/*
 * Finds the platform key code for a key or character and posts key-up events built from it. key_up
 * resolves its key through key_to_mac_keycode, where Layout keys go on to char_to_keycode, which
 * tries the selected input source's character map before the US table. Those maps live in the
 * simulator under the source's identifier, so even a lookup can change it, and a shared
 * simulator's mutex must cover the whole call. post_keyboard_event then sets flags and mark before
 * handing the event over.
 */
#include "libs/tappan/src/macos/macos_impl.h"

#include "libs/tappan/src/unicode.h"
#include "libs/vorn_common/src/log/log.h"
#include "platform/events/double_click.h"
#include "platform/guard/guard.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tappan::macos {
namespace {

namespace events = platform::events;

// Has to match the F11 entry in the fixed table of keycodes.cpp, since post_keyboard_event
// recognises F11 by this code.
constexpr uint16_t f11_keycode = 0x67;
constexpr uint16_t translated_keycodes = 128;
constexpr std::size_t max_translated_units = 4;
// Dead keys are honoured: the no-dead-keys bit stays clear.
constexpr uint32_t translate_options = 0x80000000;
constexpr std::size_t source_id_buffer = 256;
constexpr std::size_t source_id_copy_size = 255;

// Characters that the US table types on every layout, so the layout is not consulted for them.
bool skips_layout(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'-' || c == U'.' || c == U'/' || c == U'='; }

// Drops fractions of a millisecond (0.2567 s gives 256) and caps large values: 5,000,000 s would
// be 5,000,000,000 ms and gives 4,294,967,295. The cap comes before the cast because converting an
// out-of-range double to an integer is undefined. The caller has already turned away NaN, zero and
// negatives.
uint32_t interval_ms_from_seconds(double seconds) {
    double ms = std::trunc(seconds * 1000);
    if (ms >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(ms);
}

uint32_t read_double_click_interval_ms() {
    if (!events::event_class_available()) return default_double_click_interval_ms;
    auto seconds = platform::guard::guarded([] { return events::double_click_interval_seconds(); });
    if (!seconds) {
        // The platform cannot answer a setting every session has; nothing sensible can go on.
        VORN_ERROR(log_target, "reading the double-click interval failed: {}", seconds.error().text);
        // abort runs no destructors or exit handlers, so log lines still buffered would be lost
        // without this.
        vorn_common::log::flush();
        std::fprintf(stderr, "reading the double-click interval failed: %s\n", seconds.error().text.c_str());
        std::abort();
    }
    // Written as a negation so that NaN takes the default too; `*seconds <= 0` would let it
    // through to the integer cast.
    if (!(*seconds > 0)) return default_double_click_interval_ms;
    uint32_t ms = interval_ms_from_seconds(*seconds);
    VORN_INFO(log_target, "double click interval: {}ms", ms);
    return ms;
}

// The first selected input source that has a key-layout property, tried in the platform's order.
events::InputSourceRef current_layout_source() {
    for (auto query : {events::SourceQuery::CurrentKeyboard, events::SourceQuery::CurrentKeyboardLayout,
                       events::SourceQuery::CurrentAsciiCapableKeyboardLayout}) {
        auto source = events::copy_input_source(query);
        // Some sources, such as input methods, carry no layout data; the next query is then tried.
        if (source && source->layout_data) return source;
    }
    return nullptr;
}

// The source's identifier as the platform copies it into a fixed buffer: up to the first zero
// byte, and only when it fits and is UTF-8.
std::optional<std::string> layout_identifier(const events::InputSource& source) {
    // Zero-filled and one byte longer than the size given to the copy, so a zero remains at the
    // end for the string constructor to stop at.
    std::array<char, source_id_buffer> buffer{};
    if (!events::copy_source_id(source, buffer.data(), source_id_copy_size)) return std::nullopt;
    std::string id(buffer.data());
    if (!is_valid_utf8(id)) return std::nullopt;
    return id;
}

std::optional<uint16_t> lookup(const CharMap& map, char32_t c) {
    auto it = map.find(c);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::optional<uint16_t> layout_keycode(InputSimulator& simulator, char32_t c) {
    auto source = current_layout_source();
    if (!source) return std::nullopt;
    const auto& bytes = source->layout_data->bytes;
    if (!bytes) return std::nullopt;
    // The identifier is the cache key, so a layout without a usable one is passed over even though
    // its bytes are at hand.
    auto id = layout_identifier(*source);
    if (!id) return std::nullopt;
    if (auto it = simulator.keyboard_maps.find(*id); it != simulator.keyboard_maps.end()) return lookup(it->second, c);
    VORN_INFO(log_target, "Create keyboard map for {}", *id);
    CharMap map = create_keyboard_map(*bytes);
    // Looked up before the move below, after which `map` can no longer be relied on.
    auto code = lookup(map, c);
    simulator.keyboard_maps[*id] = std::move(map);
    return code;
}

}  // namespace

InputSimulator input_simulator_new() {
    InputSimulator simulator;
    simulator.double_click_interval_ms = read_double_click_interval_ms();
    simulator.event_source = events::create_source(events::SourceState::CombinedSession);
    return simulator;
}

SharedInputSimulator& shared_input_simulator() {
    static SharedInputSimulator shared;
    return shared;
}

uint16_t key_to_mac_keycode(InputSimulator& simulator, const Key& key) {
    switch (key.id) {
        case KeyId::Layout:
            return char_to_keycode(simulator, key.character);
        case KeyId::Raw:
            return key.code;
        default:
            return fixed_mac_keycode(key.id);
    }
}

uint16_t char_to_keycode(InputSimulator& simulator, char32_t c) {
    if (!skips_layout(c)) {
        // Tests whether a code was found, not whether it is nonzero: 0 is a real key code, the US
        // table's entry for 'a'.
        if (auto code = layout_keycode(simulator, c)) return *code;
    }
    return us_layout_keycode(c);
}

CharMap create_keyboard_map(const events::KeyLayout& layout) {
    CharMap map;
    const uint32_t keyboard_type = events::keyboard_type();
    uint32_t dead_key_state = 0;
    for (uint16_t keycode = 0; keycode < translated_keycodes; ++keycode) {
        auto units = events::translate_key(layout, keycode, events::KeyAction::Display, 0, keyboard_type,
                                           translate_options, dead_key_state, max_translated_units);
        if (!units || units->empty()) continue;
        auto text = decode_utf16(*units);
        if (!text || text->empty()) continue;
        // A key that yields several characters is entered under its first alone. Assignment
        // overwrites an earlier key's entry, where emplace would keep the lower code.
        map[text->front()] = keycode;
    }
    return map;
}

void post_keyboard_event(uint64_t flags, bool ignore_flags, events::EventRef event, uint16_t keycode) {
    if (!event) return;
    // With flags 0, Return (0x24) has its flags cleared, while F11 (0x67) keeps those it was
    // created with.
    if (!ignore_flags && (keycode != f11_keycode || flags != 0)) event->flags = flags;
    event->source_user_data = event_user_data;
    events::post_event(events::Tap::Hid, std::move(event));
}

void key_up(InputSimulator& simulator, const Key& key) {
    uint16_t keycode = key_to_mac_keycode(simulator, key);
    if (!simulator.event_source) return;
    auto event = events::create_keyboard_event(simulator.event_source.get(), keycode, false);
    if (event) post_keyboard_event(simulator.flags, simulator.ignore_flags, std::move(event), keycode);
}

}  // namespace tappan::macos
