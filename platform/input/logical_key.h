#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillmar::platform::input {

// The keys that are known by name rather than by the character they type. Left and right
// modifier keys are told apart; `control`, `shift`, `alt` and `meta` stand for either side.
enum class NamedKey : uint8_t {
    backspace,
    tab,
    enter,
    escape,
    del,
    capsLock,
    numLock,
    scrollLock,
    arrowDown,
    arrowLeft,
    arrowRight,
    arrowUp,
    end,
    home,
    pageDown,
    pageUp,
    clear,
    insert,
    cancel,
    execute,
    help,
    pause,
    select,
    printScreen,
    contextMenu,
    sleep,
    convert,
    finalMode,
    hangulMode,
    hanjaMode,
    junjaMode,
    kanaMode,
    kanjiMode,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    control,
    controlLeft,
    controlRight,
    shift,
    shiftLeft,
    shiftRight,
    alt,
    altLeft,
    altRight,
    meta,
    metaLeft,
    metaRight,
    super,
    numpadEnter,
    numpadMultiply,
    numpadAdd,
    numpadSubtract,
    numpadDecimal,
    numpadDivide,
    numpad0,
    numpad1,
    numpad2,
    numpad3,
    numpad4,
    numpad5,
    numpad6,
    numpad7,
    numpad8,
    numpad9,
};

// Which of a pair of modifier keys was pressed.
enum class KeySide : uint8_t { left, right };

// What a key means in the current keyboard layout, wherever it sits: a named key, a printable key
// by the lower-case code point of its character, or another key of the window system known only
// by its code. Two logical keys are equal when they are the same key; the label, which only
// names the key to people and to the fallback of the legacy key names, is not compared.
class LogicalKey {
  public:
    enum class Kind : uint8_t { named, printable, other };

    // An unidentified key (another key with code 0 and no label).
    LogicalKey() = default;
    static LogicalKey named(NamedKey key, QString label = {});
    // The code point is lower-cased; the label defaults to the upper-case character.
    static LogicalKey printable(char32_t codePoint, QString label = {});
    // A key of the window system that is neither printable nor named here, by its own code.
    static LogicalKey other(uint32_t code, QString label);

    // From Qt's key code. `keypad` is Qt's keypad modifier (digits and operators of the numeric
    // keypad are named keys); `side` places the modifier keys, which Qt does not tell apart.
    // The label is Qt's name of the key.
    static LogicalKey fromQt(int qtKey, bool keypad, KeySide side);

    Kind kind() const { return m_kind; }
    std::optional<NamedKey> name() const;
    // The lower-case code point of a printable key, else 0.
    char32_t codePoint() const { return m_kind == Kind::printable ? m_value : 0; }
    const QString& label() const { return m_label; }
    bool is(NamedKey key) const { return m_kind == Kind::named && m_value == static_cast<uint32_t>(key); }

    friend bool operator==(const LogicalKey& a, const LogicalKey& b) {
        return a.m_kind == b.m_kind && a.m_value == b.m_value;
    }

  private:
    LogicalKey(Kind kind, uint32_t value, QString label) : m_kind(kind), m_value(value), m_label(std::move(label)) {}

    Kind m_kind = Kind::other;
    uint32_t m_value = 0;
    QString m_label;
};

}  // namespace quillmar::platform::input
