/*
 * Tracks what is still pressed at the peer: a down adds an entry unless an equal one exists, an up
 * removes it, and the take calls hand over the rest, leaving the list empty.
 */
#include "ui/models/held_input.h"

#include <algorithm>
#include <utility>

namespace quillmar::model {

void HeldInput::keySent(const SentKey& key, bool down, const std::optional<platform::input::KeyEventData>& event) {
    // The event is not compared, so an up matches whatever event it carries.
    const auto same = [&key](const Key& held) { return held.sent == key; };
    if (!down) {
        std::erase_if(m_keys, same);
        return;
    }
    if (std::none_of(m_keys.begin(), m_keys.end(), same)) m_keys.push_back(Key{key, event});
}

void HeldInput::buttonSent(const QString& button, bool down) {
    if (button.isEmpty()) return;
    if (!down) {
        m_buttons.removeAll(button);
        return;
    }
    if (!m_buttons.contains(button)) m_buttons.append(button);
}

std::vector<HeldInput::Key> HeldInput::takeKeys() { return std::exchange(m_keys, {}); }

QStringList HeldInput::takeButtons() { return std::exchange(m_buttons, {}); }

}  // namespace quillmar::model
