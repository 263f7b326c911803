#include "libs/tappan/src/mouse_button.h"

namespace tappan {
namespace {

constexpr std::array<std::string_view, mouse_button_count> button_names = {
    "Left", "Middle", "Right", "Back", "Forward", "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight",
};

constexpr std::array<MouseButton, mouse_button_count> make_all_buttons() {
    std::array<MouseButton, mouse_button_count> all{};
    for (std::size_t i = 0; i < mouse_button_count; ++i) all[i] = static_cast<MouseButton>(i);
    return all;
}

constexpr std::array<MouseButton, mouse_button_count> buttons = make_all_buttons();

}  // namespace

std::string_view mouse_button_name(MouseButton button) { return button_names.at(static_cast<std::size_t>(button)); }

std::optional<MouseButton> mouse_button_from_name(std::string_view name) {
    for (std::size_t i = 0; i < mouse_button_count; ++i)
        if (button_names[i] == name) return static_cast<MouseButton>(i);
    return std::nullopt;
}

const std::array<MouseButton, mouse_button_count>& all_mouse_buttons() { return buttons; }

}  // namespace tappan
