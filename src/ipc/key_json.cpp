/*
 * Supplies what the key and mouse button readers need beyond parsing: the test that a text is
 * exactly one character, and the lists of known names that go into unknown-variant errors.
 */
#include "src/ipc/key_json.h"

#include <array>

namespace quillmar::ipc {

namespace detail {

std::optional<char32_t> single_scalar(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    // The lead byte gives the expected length, so a second character shows as a size mismatch:
    // "ab" has size 2 against length 1 and yields none.
    const size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (s.size() != length) return std::nullopt;
    if (length == 1) return static_cast<char32_t>(b0);
    // Keeps the payload bits of the lead byte: for E2 82 AC the mask is 0x0F, and c goes 0x2,
    // 0x82, 0x20AC.
    char32_t c = b0 & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

}  // namespace detail

std::span<const std::string_view> KeyKind::key_names() {
    // Built once, on first use, and static so that the returned span stays valid after the call.
    static const auto names = [] {
        std::array<std::string_view, tappan::key_id_count> out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = tappan::key_name(tappan::all_key_ids()[i]);
        return out;
    }();
    return names;
}

std::span<const std::string_view> MouseButtonKind::button_names() {
    static const auto names = [] {
        std::array<std::string_view, tappan::mouse_button_count> out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = tappan::mouse_button_name(tappan::all_mouse_buttons()[i]);
        return out;
    }();
    return names;
}

}  // namespace quillmar::ipc
