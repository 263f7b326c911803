/*
 * Resolves a Qt key code to a LogicalKey by a chain of tests in which the first match wins.
 * `fromQt` tries the modifier keys, then the keypad keys if the keypad modifier is set, then the
 * fixed table of named keys, then the printable characters, and wraps whatever is left as a key of
 * the window system. The helpers answer with an empty optional to pass a code on to the next test.
 * The factories store the kind and a number whose meaning depends on that kind.
 */
#include "platform/input/logical_key.h"

#include <QKeySequence>

#include <algorithm>
#include <iterator>

namespace quillmar::platform::input {

namespace {

// One row of the two tables below. The code is a plain int because `lookup` compares it with the
// int that `fromQt` receives.
struct QtNamedKey {
    int qtKey;
    NamedKey key;
};

// Qt's named keys that the layout does not change. The modifier keys, which depend on the side,
// and the keypad's digits and operators, which depend on the keypad modifier, are mapped apart.
constexpr QtNamedKey kQtNamedKeys[] = {
    {Qt::Key_Backspace, NamedKey::backspace},
    {Qt::Key_Tab, NamedKey::tab},
    {Qt::Key_Backtab, NamedKey::tab},
    {Qt::Key_Return, NamedKey::enter},
    {Qt::Key_Enter, NamedKey::numpadEnter},
    {Qt::Key_Escape, NamedKey::escape},
    {Qt::Key_Delete, NamedKey::del},
    {Qt::Key_CapsLock, NamedKey::capsLock},
    {Qt::Key_NumLock, NamedKey::numLock},
    {Qt::Key_ScrollLock, NamedKey::scrollLock},
    {Qt::Key_Down, NamedKey::arrowDown},
    {Qt::Key_Left, NamedKey::arrowLeft},
    {Qt::Key_Right, NamedKey::arrowRight},
    {Qt::Key_Up, NamedKey::arrowUp},
    {Qt::Key_End, NamedKey::end},
    {Qt::Key_Home, NamedKey::home},
    {Qt::Key_PageDown, NamedKey::pageDown},
    {Qt::Key_PageUp, NamedKey::pageUp},
    {Qt::Key_Clear, NamedKey::clear},
    {Qt::Key_Insert, NamedKey::insert},
    {Qt::Key_Cancel, NamedKey::cancel},
    {Qt::Key_Execute, NamedKey::execute},
    {Qt::Key_Help, NamedKey::help},
    {Qt::Key_Pause, NamedKey::pause},
    {Qt::Key_Select, NamedKey::select},
    {Qt::Key_Print, NamedKey::printScreen},
    {Qt::Key_SysReq, NamedKey::printScreen},
    {Qt::Key_Menu, NamedKey::contextMenu},
    {Qt::Key_Sleep, NamedKey::sleep},
    {Qt::Key_Henkan, NamedKey::convert},
    {Qt::Key_Hangul, NamedKey::hangulMode},
    {Qt::Key_Hangul_Hanja, NamedKey::hanjaMode},
    {Qt::Key_Hangul_Jeonja, NamedKey::junjaMode},
    {Qt::Key_Kana_Lock, NamedKey::kanaMode},
    {Qt::Key_Kana_Shift, NamedKey::kanaMode},
    {Qt::Key_Kanji, NamedKey::kanjiMode},
    {Qt::Key_F1, NamedKey::f1},
    {Qt::Key_F2, NamedKey::f2},
    {Qt::Key_F3, NamedKey::f3},
    {Qt::Key_F4, NamedKey::f4},
    {Qt::Key_F5, NamedKey::f5},
    {Qt::Key_F6, NamedKey::f6},
    {Qt::Key_F7, NamedKey::f7},
    {Qt::Key_F8, NamedKey::f8},
    {Qt::Key_F9, NamedKey::f9},
    {Qt::Key_F10, NamedKey::f10},
    {Qt::Key_F11, NamedKey::f11},
    {Qt::Key_F12, NamedKey::f12},
    // The Hyper keys, a third kind of command key that some layouts put beside the Super keys.
    {Qt::Key_Hyper_L, NamedKey::super},
    {Qt::Key_Hyper_R, NamedKey::super},
};

// The keypad's operators (its digits are mapped by their order).
constexpr QtNamedKey kQtKeypadKeys[] = {
    {Qt::Key_Asterisk, NamedKey::numpadMultiply}, {Qt::Key_Plus, NamedKey::numpadAdd},
    {Qt::Key_Minus, NamedKey::numpadSubtract},    {Qt::Key_Period, NamedKey::numpadDecimal},
    {Qt::Key_Comma, NamedKey::numpadDecimal},     {Qt::Key_Slash, NamedKey::numpadDivide},
};

// The modifier keys by side. Qt names the Windows keys Super on X11 and Meta elsewhere; both
// are the command keys.
std::optional<NamedKey> modifierKey(int qtKey, KeySide side) {
    // The side matters just for the codes Qt shares between two keys. AltGr, Super_L and Super_R
    // name one key each, so they ignore it.
    const bool right = side == KeySide::right;
    switch (qtKey) {
        case Qt::Key_Control:
            return right ? NamedKey::controlRight : NamedKey::controlLeft;
        case Qt::Key_Shift:
            return right ? NamedKey::shiftRight : NamedKey::shiftLeft;
        case Qt::Key_Alt:
            return right ? NamedKey::altRight : NamedKey::altLeft;
        case Qt::Key_AltGr:
            return NamedKey::altRight;
        case Qt::Key_Meta:
            return right ? NamedKey::metaRight : NamedKey::metaLeft;
        case Qt::Key_Super_L:
            return NamedKey::metaLeft;
        case Qt::Key_Super_R:
            return NamedKey::metaRight;
        default:
            // Not a modifier key: `fromQt` goes on to its next test.
            return std::nullopt;
    }
}

template <size_t N>
std::optional<NamedKey> lookup(const QtNamedKey (&table)[N], int qtKey) {
    // A linear search that stops at the first row with the code. Several codes may share one
    // NamedKey, as Tab and Backtab do, but a code listed twice would leave its second row
    // unreachable.
    const auto* it = std::find_if(std::begin(table), std::end(table), [qtKey](auto& k) { return k.qtKey == qtKey; });
    if (it == std::end(table)) return std::nullopt;
    return it->key;
}

std::optional<NamedKey> keypadKey(int qtKey) {
    // Relies on numpad0 to numpad9 standing in order and without gaps in NamedKey: Key_5 is 5 past
    // Key_0, which gives numpad0 + 5 = numpad5. An enumerator inserted among them would shift the
    // digits after it.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<NamedKey>(static_cast<int>(NamedKey::numpad0) + (qtKey - Qt::Key_0));
    return lookup(kQtKeypadKeys, qtKey);
}

// Qt's codes below this are the Unicode code points of the keys' characters.
constexpr int kFirstQtSpecialKey = 0x01000000;

// The length of 1 is needed because a lone code point has no terminator. One above U+FFFF becomes
// a surrogate pair, so the string can hold two QChars.
QString characterOf(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

}  // namespace

// The enumerator's number becomes the value. It may coincide with a code point or a window system
// code, but equality compares the kind as well, so such keys stay different.
LogicalKey LogicalKey::named(NamedKey key, QString label) {
    return LogicalKey(Kind::named, static_cast<uint32_t>(key), std::move(label));
}

LogicalKey LogicalKey::printable(char32_t codePoint, QString label) {
    // Upper-casing a string can lengthen it: U+00DF gets the label "SS" while its value stays
    // U+00DF.
    if (label.isEmpty()) label = characterOf(codePoint).toUpper();
    // Lower-casing here makes keys built from either case equal: 'A' (0x41) and 'a' (0x61) are
    // both stored as 0x61.
    return LogicalKey(Kind::printable, QChar::toLower(codePoint), std::move(label));
}

LogicalKey LogicalKey::other(uint32_t code, QString label) { return LogicalKey(Kind::other, code, std::move(label)); }

LogicalKey LogicalKey::fromQt(int qtKey, bool keypad, KeySide side) {
    // Portable text does not follow the user's language, so the labels are the same in every
    // locale. The printable branch below leaves this label out and takes the upper-cased character
    // instead.
    const QString label = QKeySequence(qtKey).toString(QKeySequence::PortableText);
    if (auto key = modifierKey(qtKey, side)) return named(*key, label);
    // Has to come before the printable test, which would turn the keypad's 5 into the character
    // '5'. A keypad key that is neither digit nor operator, such as Home or Enter, falls through
    // to the general table.
    if (keypad) {
        if (auto key = keypadKey(qtKey)) return named(*key, label);
    }
    if (auto key = lookup(kQtNamedKeys, qtKey)) return named(*key, label);
    // The lower bound keeps zero and negative codes away from the cast to a code point, and the
    // upper one keeps out Qt's special keys. Key_A (0x41) passes and becomes code point 0x61 with
    // the label "A".
    if (qtKey > 0 && qtKey < kFirstQtSpecialKey && QChar::isPrint(static_cast<char32_t>(qtKey)))
        return printable(static_cast<char32_t>(qtKey));
    // Code 0 ends here too and compares equal to a default-constructed LogicalKey.
    return other(static_cast<uint32_t>(qtKey), label);
}

std::optional<NamedKey> LogicalKey::name() const {
    if (m_kind != Kind::named) return std::nullopt;
    // The cast back is valid because `named` is the one factory that stores this kind, and it
    // takes its value from a NamedKey.
    return static_cast<NamedKey>(m_value);
}

}  // namespace quillmar::platform::input
