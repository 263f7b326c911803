/*
 * Turns a key event into one of the fixed names of the legacy keyboard mode, or into the key's own
 * label when no name fits. Three constant tables hold the names: one goes by key position, one by
 * printable character and one by named key. A single linear search serves all three and gives no
 * value when no row matches, which is what lets one lookup fall back to the next. The event's
 * position is tried first, then its logical key, then the label. The tables are constexpr, so the
 * lookups share no state that can change.
 */
#include "ui/models/legacy_key_names.h"

#include <algorithm>
#include <iterator>

namespace quillmar::model {

namespace {

using platform::input::LogicalKey;
using platform::input::NamedKey;

// One key position and its name. Names are not unique: 0x070028 and 0x070058 both give VK_ENTER,
// so a name does not lead back to a single position.
struct PhysicalRow {
    // Compared as a whole, page included: 0x070004 finds VK_A, while a bare 0x04 finds nothing.
    uint32_t usage;
    // Must be Latin-1, because find() decodes it that way.
    const char* name;
};

// By USB HID usage, page and usage in one number (0x070004 is the keyboard page's A).
constexpr PhysicalRow kPhysicalNames[] = {
    {0x010082, "VK_SLEEP"},    {0x070004, "VK_A"},        {0x070005, "VK_B"},         {0x070006, "VK_C"},
    {0x070007, "VK_D"},        {0x070008, "VK_E"},        {0x070009, "VK_F"},         {0x07000A, "VK_G"},
    {0x07000B, "VK_H"},        {0x07000C, "VK_I"},        {0x07000D, "VK_J"},         {0x07000E, "VK_K"},
    {0x07000F, "VK_L"},        {0x070010, "VK_M"},        {0x070011, "VK_N"},         {0x070012, "VK_O"},
    {0x070013, "VK_P"},        {0x070014, "VK_Q"},        {0x070015, "VK_R"},         {0x070016, "VK_S"},
    {0x070017, "VK_T"},        {0x070018, "VK_U"},        {0x070019, "VK_V"},         {0x07001A, "VK_W"},
    {0x07001B, "VK_X"},        {0x07001C, "VK_Y"},        {0x07001D, "VK_Z"},         {0x07001E, "VK_1"},
    {0x07001F, "VK_2"},        {0x070020, "VK_3"},        {0x070021, "VK_4"},         {0x070022, "VK_5"},
    {0x070023, "VK_6"},        {0x070024, "VK_7"},        {0x070025, "VK_8"},         {0x070026, "VK_9"},
    {0x070027, "VK_0"},        {0x070028, "VK_ENTER"},    {0x070029, "VK_ESCAPE"},    {0x07002A, "VK_BACK"},
    {0x07002B, "VK_TAB"},      {0x07002C, "VK_SPACE"},    {0x07002D, "VK_MINUS"},     {0x07002E, "VK_PLUS"},
    {0x07002F, "VK_LBRACKET"}, {0x070030, "VK_RBRACKET"}, {0x070033, "VK_SEMICOLON"}, {0x070034, "VK_QUOTE"},
    {0x070036, "VK_COMMA"},    {0x070038, "VK_SLASH"},    {0x070039, "VK_CAPITAL"},   {0x07003A, "VK_F1"},
    {0x07003B, "VK_F2"},       {0x07003C, "VK_F3"},       {0x07003D, "VK_F4"},        {0x07003E, "VK_F5"},
    {0x07003F, "VK_F6"},       {0x070040, "VK_F7"},       {0x070041, "VK_F8"},        {0x070042, "VK_F9"},
    {0x070043, "VK_F10"},      {0x070044, "VK_F11"},      {0x070045, "VK_F12"},       {0x070049, "VK_INSERT"},
    {0x07004A, "VK_HOME"},     {0x07004B, "VK_PRIOR"},    {0x07004C, "VK_DELETE"},    {0x07004D, "VK_END"},
    {0x07004E, "VK_NEXT"},     {0x07004F, "VK_RIGHT"},    {0x070050, "VK_LEFT"},      {0x070051, "VK_DOWN"},
    {0x070052, "VK_UP"},       {0x070053, "Num Lock"},    {0x070054, "VK_DIVIDE"},    {0x070055, "VK_MULTIPLY"},
    {0x070056, "VK_SUBTRACT"}, {0x070057, "VK_ADD"},      {0x070058, "VK_ENTER"},     {0x070059, "VK_NUMPAD1"},
    {0x07005A, "VK_NUMPAD2"},  {0x07005B, "VK_NUMPAD3"},  {0x07005C, "VK_NUMPAD4"},   {0x07005D, "VK_NUMPAD5"},
    {0x07005E, "VK_NUMPAD6"},  {0x07005F, "VK_NUMPAD7"},  {0x070060, "VK_NUMPAD8"},   {0x070061, "VK_NUMPAD9"},
    {0x070062, "VK_NUMPAD0"},  {0x070063, "VK_DECIMAL"},  {0x070075, "VK_HELP"},      {0x070077, "VK_SELECT"},
    {0x070088, "VK_KANA"},     {0x07008A, "VK_CONVERT"},  {0x0700E0, "VK_CONTROL"},   {0x0700E1, "VK_SHIFT"},
    {0x0700E2, "VK_MENU"},     {0x0700E3, "Meta"},        {0x0700E4, "RControl"},     {0x0700E5, "RShift"},
    {0x0700E6, "RAlt"},        {0x0700E7, "RWin"},        {0x0C00B1, "VK_PAUSE"},     {0x0C00CD, "VK_PAUSE"},
    {0x0C019E, "LOCK_SCREEN"}, {0x0C0208, "VK_PRINT"},
};
// Stops the build when a row is added or dropped, until the count here is changed with it.
static_assert(std::size(kPhysicalNames) == 106);

// One character and its name. Letters have a lower-case row only: 0x61 gives VK_A, while 0x41
// matches no row.
struct PrintableRow {
    char32_t codePoint;
    const char* name;
};

// Printable keys by the lower-case code point of their character.
constexpr PrintableRow kPrintableNames[] = {
    {0x20, "VK_SPACE"},     {0x22, "VK_QUOTE"}, {0x2C, "VK_COMMA"},    {0x2D, "VK_MINUS"},     {0x2F, "VK_SLASH"},
    {0x30, "VK_0"},         {0x31, "VK_1"},     {0x32, "VK_2"},        {0x33, "VK_3"},         {0x34, "VK_4"},
    {0x35, "VK_5"},         {0x36, "VK_6"},     {0x37, "VK_7"},        {0x38, "VK_8"},         {0x39, "VK_9"},
    {0x3B, "VK_SEMICOLON"}, {0x3D, "VK_PLUS"},  {0x5B, "VK_LBRACKET"}, {0x5C, "VK_BACKSLASH"}, {0x5D, "VK_RBRACKET"},
    {0x61, "VK_A"},         {0x62, "VK_B"},     {0x63, "VK_C"},        {0x64, "VK_D"},         {0x65, "VK_E"},
    {0x66, "VK_F"},         {0x67, "VK_G"},     {0x68, "VK_H"},        {0x69, "VK_I"},         {0x6A, "VK_J"},
    {0x6B, "VK_K"},         {0x6C, "VK_L"},     {0x6D, "VK_M"},        {0x6E, "VK_N"},         {0x6F, "VK_O"},
    {0x70, "VK_P"},         {0x71, "VK_Q"},     {0x72, "VK_R"},        {0x73, "VK_S"},         {0x74, "VK_T"},
    {0x75, "VK_U"},         {0x76, "VK_V"},     {0x77, "VK_W"},        {0x78, "VK_X"},         {0x79, "VK_Y"},
    {0x7A, "VK_Z"},
};

// One named key and its name. As with positions, several keys may share a name.
struct NamedRow {
    NamedKey key;
    const char* name;
};

// A modifier without a side takes the name of the left-hand key: control and controlLeft both give
// VK_CONTROL, while controlRight gives RControl.
constexpr NamedRow kNamedNames[] = {
    {NamedKey::backspace, "VK_BACK"},
    {NamedKey::tab, "VK_TAB"},
    {NamedKey::enter, "VK_ENTER"},
    {NamedKey::escape, "VK_ESCAPE"},
    {NamedKey::del, "VK_DELETE"},
    {NamedKey::capsLock, "VK_CAPITAL"},
    {NamedKey::arrowDown, "VK_DOWN"},
    {NamedKey::arrowLeft, "VK_LEFT"},
    {NamedKey::arrowRight, "VK_RIGHT"},
    {NamedKey::arrowUp, "VK_UP"},
    {NamedKey::end, "VK_END"},
    {NamedKey::home, "VK_HOME"},
    {NamedKey::pageDown, "VK_NEXT"},
    {NamedKey::pageUp, "VK_PRIOR"},
    {NamedKey::clear, "VK_CLEAR"},
    {NamedKey::insert, "VK_INSERT"},
    {NamedKey::cancel, "VK_CANCEL"},
    {NamedKey::execute, "VK_EXECUTE"},
    {NamedKey::help, "VK_HELP"},
    {NamedKey::pause, "VK_PAUSE"},
    {NamedKey::select, "VK_SELECT"},
    {NamedKey::printScreen, "VK_PRINT"},
    {NamedKey::convert, "VK_CONVERT"},
    {NamedKey::finalMode, "VK_FINAL"},
    {NamedKey::hangulMode, "VK_HANGUL"},
    {NamedKey::hanjaMode, "VK_HANJA"},
    {NamedKey::junjaMode, "VK_JUNJA"},
    {NamedKey::kanaMode, "VK_KANA"},
    {NamedKey::kanjiMode, "VK_KANJI"},
    {NamedKey::f1, "VK_F1"},
    {NamedKey::f2, "VK_F2"},
    {NamedKey::f3, "VK_F3"},
    {NamedKey::f4, "VK_F4"},
    {NamedKey::f5, "VK_F5"},
    {NamedKey::f6, "VK_F6"},
    {NamedKey::f7, "VK_F7"},
    {NamedKey::f8, "VK_F8"},
    {NamedKey::f9, "VK_F9"},
    {NamedKey::f10, "VK_F10"},
    {NamedKey::f11, "VK_F11"},
    {NamedKey::f12, "VK_F12"},
    {NamedKey::contextMenu, "Apps"},
    {NamedKey::sleep, "VK_SLEEP"},
    {NamedKey::controlLeft, "VK_CONTROL"},
    {NamedKey::controlRight, "RControl"},
    {NamedKey::shiftLeft, "VK_SHIFT"},
    {NamedKey::shiftRight, "RShift"},
    {NamedKey::altLeft, "VK_MENU"},
    {NamedKey::altRight, "RAlt"},
    {NamedKey::control, "VK_CONTROL"},
    {NamedKey::shift, "VK_SHIFT"},
    {NamedKey::alt, "VK_MENU"},
    {NamedKey::meta, "Meta"},
    {NamedKey::numpadMultiply, "VK_MULTIPLY"},
    {NamedKey::numpadAdd, "VK_ADD"},
    {NamedKey::numpadSubtract, "VK_SUBTRACT"},
    {NamedKey::numpadDecimal, "VK_DECIMAL"},
    {NamedKey::numpadDivide, "VK_DIVIDE"},
    {NamedKey::numpad0, "VK_NUMPAD0"},
    {NamedKey::numpad1, "VK_NUMPAD1"},
    {NamedKey::numpad2, "VK_NUMPAD2"},
    {NamedKey::numpad3, "VK_NUMPAD3"},
    {NamedKey::numpad4, "VK_NUMPAD4"},
    {NamedKey::numpad5, "VK_NUMPAD5"},
    {NamedKey::numpad6, "VK_NUMPAD6"},
    {NamedKey::numpad7, "VK_NUMPAD7"},
    {NamedKey::numpad8, "VK_NUMPAD8"},
    {NamedKey::numpad9, "VK_NUMPAD9"},
};
// Checks the two logical-key tables by their sum: 46 printable rows and 68 named ones make 114.
static_assert(std::size(kPrintableNames) + std::size(kNamedNames) == 114);

// Returns the name in the first row that `match` accepts, so of two rows for one key the earlier
// would win. Row can be any struct with a `name`. The table is taken as an array reference, which
// lets the compiler deduce N and gives the search its end.
template <class Row, size_t N, class Match>
std::optional<QString> find(const Row (&rows)[N], Match match) {
    const auto* it = std::find_if(std::begin(rows), std::end(rows), match);
    // Must come before `it` is read, since the end pointer refers to no row.
    if (it == std::end(rows)) return std::nullopt;
    return QString::fromLatin1(it->name);
}

}  // namespace

// No value means that the position has no row, as for 0x070031; the choice of a fallback is left
// to the caller.
std::optional<QString> legacyNameOfPhysicalKey(uint32_t usage) {
    return find(kPhysicalNames, [usage](const PhysicalRow& row) { return row.usage == usage; });
}

// The key's kind picks the table, so a printable key is not looked up among the named ones, nor a
// named key among the characters.
std::optional<QString> legacyNameOfLogicalKey(const LogicalKey& key) {
    switch (key.kind()) {
        case LogicalKey::Kind::printable:
            // An exact comparison without case folding, so the key's code point has to be lower
            // case already for a letter to be found.
            return find(kPrintableNames, [&key](const PrintableRow& row) { return row.codePoint == key.codePoint(); });
        case LogicalKey::Kind::named:
            // The key itself decides whether it is the row's NamedKey, and is asked row by row in
            // table order.
            return find(kNamedNames, [&key](const NamedRow& row) { return key.is(row.key); });
        // There is no table for this kind, so it leaves the switch for the empty result below.
        case LogicalKey::Kind::other:
            break;
    }
    return std::nullopt;
}

// Position wins over character: usage 0x070004 gives VK_A even on a layout where that key types q
// (0x71). Usage 0x070031 has no row, so when its logical key is the printable 0x5C the second step
// gives VK_BACKSLASH.
QString legacyKeyName(const platform::input::KeyEventData& event) {
    if (auto name = legacyNameOfPhysicalKey(event.physicalKey)) return *name;
    if (auto name = legacyNameOfLogicalKey(event.logicalKey)) return *name;
    // The result can therefore be text that is in none of the tables. Usage 0x070037 with the
    // printable 0x2E gets here, as neither has a row.
    return event.logicalKey.label();
}

}  // namespace quillmar::model
