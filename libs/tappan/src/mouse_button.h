#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tappan {

// A mouse button. The declaration order is the wire order (index 0 to 8).
enum class MouseButton : uint8_t { Left, Middle, Right, Back, Forward, ScrollUp, ScrollDown, ScrollLeft, ScrollRight };

inline constexpr std::size_t mouse_button_count = 9;

// The exact, case-sensitive name of a button, as it travels in JSON.
std::string_view mouse_button_name(MouseButton button);
// The button of an exact name; none for any other spelling.
std::optional<MouseButton> mouse_button_from_name(std::string_view name);
// Every button in declaration order.
const std::array<MouseButton, mouse_button_count>& all_mouse_buttons();

}  // namespace tappan
