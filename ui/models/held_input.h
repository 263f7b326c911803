// The keys and mouse buttons of one session whose down went to the core and whose up has not yet:
// what stays pressed at the peer until its up is sent.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/input/key_event.h"

namespace quillmar::model {

// The way a key went to the core; its up goes the same way.
enum class KeyPath { translate, map, legacy };

// A key as the core tells it apart: by its usage (translate), its platform and position codes
// (map) or its name (legacy).
struct SentKey {
    KeyPath path = KeyPath::translate;
    int32_t code = 0;      // translate: the usage sent; map: the platform's key code
    int32_t position = 0;  // map: the code of the key's position
    QString name;          // legacy: the key's name

    static SentKey translated(int32_t usage) { return SentKey{KeyPath::translate, usage, 0, QString()}; }
    static SentKey mapped(int32_t code, int32_t position) { return SentKey{KeyPath::map, code, position, QString()}; }
    static SentKey named(QString name) { return SentKey{KeyPath::legacy, 0, 0, std::move(name)}; }
    bool operator==(const SentKey&) const = default;
};

// Kept per session by its input model, which reports every key and button message it sends. It
// sends nothing itself: what it holds is released by the model, each the way it went down.
class HeldInput {
  public:
    struct Key {
        SentKey sent;
        // The key event whose down was sent, when an event of the view sent it.
        std::optional<platform::input::KeyEventData> down;
    };

    // A key message sent: a down holds the key from its first down on (a repeat, another down,
    // keeps the first), an up lets go of it.
    void keySent(const SentKey& key, bool down, const std::optional<platform::input::KeyEventData>& event = {});
    // A button message sent ("left", "right", "wheel", "back", "forward"); a message for no
    // button (several at once) holds none.
    void buttonSent(const QString& button, bool down);

    const std::vector<Key>& keys() const { return m_keys; }
    const QStringList& buttons() const { return m_buttons; }
    // Forgets everything and answers it, in the order it went down.
    std::vector<Key> takeKeys();
    QStringList takeButtons();

  private:
    std::vector<Key> m_keys;
    QStringList m_buttons;
};

}  // namespace quillmar::model
