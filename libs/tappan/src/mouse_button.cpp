/*
 * Converts mouse buttons to and from their names through one table indexed by enumerator value, so
 * names must stand in declaration order: "Right" at index 2 gives MouseButton::Right.
 */
#include "libs/tappan/src/mouse_button.h"

#include "libs/tappan/src/name_table.h"

namespace tappan {
namespace {

constexpr std::array<std::string_view, mouse_button_count> button_names = {
    "Left", "Middle", "Right", "Back", "Forward", "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight",
};

constexpr auto buttons = name_table::all_values<MouseButton, mouse_button_count>();

}  // namespace

// at() throws std::out_of_range for a value cast from beyond 8.
std::string_view mouse_button_name(MouseButton button) { return button_names.at(static_cast<std::size_t>(button)); }

std::optional<MouseButton> mouse_button_from_name(std::string_view name) {
    return name_table::find<MouseButton>(button_names, name);
}

const std::array<MouseButton, mouse_button_count>& all_mouse_buttons() { return buttons; }

}  // namespace tappan
