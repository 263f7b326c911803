// The key translator: Qt's key events (as an X11 session delivers them, native codes included)
// to key records, and the lock states followed from the lock keys.
#include "platform/input/key_translator.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace quillmar::platform::input;

// A key event takes the application's keyboard device, which Qt makes once and leaves to the
// application: without one it would be lost at exit.
class GuiApplication : public ::testing::Environment {
  public:
    // GoogleTest calls this before the first test runs. An application that already exists is
    // kept, because Qt allows only one at a time.
    void SetUp() override {
        // QGuiApplication keeps referring to argc and argv for as long as it lives, so they are
        // static rather than local to this call.
        static int argc = 1;
        static char name[] = "key_translator_test";
        static char* argv[] = {name, nullptr};
        // Left to the process's end: destroyed among the other statics, it would outlive Qt's own.
        if (QGuiApplication::instance() == nullptr) new QGuiApplication(argc, argv);
    }
};
// The constant exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const kGuiApplication = ::testing::AddGlobalTestEnvironment(new GuiApplication);

// Rows of the tables below print as their names.
template <class Row>
requires requires(const Row& row) { row.name; }
// Matches both row types below through their name member. GoogleTest finds it by
// argument-dependent lookup, so it has to stay in the same namespace as the rows.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A key event with the native codes of an X11 session: the X11 keycode and the keysym.
QKeyEvent keyEvent(QEvent::Type type, int qtKey, uint32_t keycode, uint32_t keysym, const QString& text = {},
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    // QKeyEvent takes the native codes as scan code, virtual key and modifiers, in that order: the
    // keycode goes in as the scan code and the keysym as the virtual key, with no native
    // modifiers.
    return QKeyEvent(type, qtKey, modifiers, keycode, keysym, 0, text, autoRepeat);
}

// One key press and the record expected from it. Members with a default may be left out of a row;
// the designated initializers must follow the order of declaration.
struct Row {
    std::string name;
    int qtKey;
    uint32_t keycode;
    uint32_t keysym;
    QString text{};
    Qt::KeyboardModifiers modifiers{};
    // Depends on the keycode alone, so the rows for "a" and "A", both keycode 38, expect the same
    // value. It is 0 when the keycode gives no position: 0, 7 (below the offset) or 900 (past the
    // table).
    uint32_t physicalKey;
    // Shift leaves a letter's key in lower case, yet the shifted digit is the key '!'. For
    // modifier keys either the keysym or the keycode is enough to tell right from left; with both
    // 0 the key counts as the left one.
    LogicalKey logicalKey;
    // No value means that the press types nothing. This covers keys without text and also control
    // characters Qt does supply, such as "\x03" for Ctrl+C and "\r" for Enter.
    std::optional<QString> character{};
};

class Translation : public ::testing::TestWithParam<Row> {};

TEST_P(Translation, PositionLogicalKeyAndCharacter) {
    const Row& row = GetParam();
    TrackedLockStates locks;
    // A temporary translator will do, since the lock states live in the separate object it is
    // given.
    const auto data = KeyTranslator(locks).translate(
        keyEvent(QEvent::KeyPress, row.qtKey, row.keycode, row.keysym, row.text, row.modifiers));
    // The result is optional, so this must stop the test before the dereferences below.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->physicalKey, row.physicalKey);
    EXPECT_EQ(data->logicalKey, row.logicalKey);
    EXPECT_EQ(data->character, row.character);
    EXPECT_EQ(data->raw.platform, "Linux");
    // The raw part passes the native codes on untouched, and its names differ from X11's: keyCode
    // holds the keysym and scanCode the X11 keycode. Keycode 900 is therefore still here even
    // though its physicalKey is 0.
    EXPECT_EQ(data->raw.keyCode, row.keysym);
    EXPECT_EQ(data->raw.scanCode, row.keycode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(KeyTranslator, Translation, ::testing::Values(
    Row{.name = "letter", .qtKey = Qt::Key_A, .keycode = 38, .keysym = 0x61, .text = "a",
        .physicalKey = 0x70004, .logicalKey = LogicalKey::printable('a'), .character = "a"},
    Row{.name = "shiftedLetterKeepsTheLowerCaseKey", .qtKey = Qt::Key_A, .keycode = 38, .keysym = 0x41, .text = "A",
        .modifiers = Qt::ShiftModifier, .physicalKey = 0x70004, .logicalKey = LogicalKey::printable('a'),
        .character = "A"},
    Row{.name = "q", .qtKey = Qt::Key_Q, .keycode = 24, .keysym = 0x71, .text = "q",
        .physicalKey = 0x70014, .logicalKey = LogicalKey::printable('q'), .character = "q"},
    Row{.name = "shiftedDigit", .qtKey = Qt::Key_Exclam, .keycode = 10, .keysym = 0x21, .text = "!",
        .modifiers = Qt::ShiftModifier, .physicalKey = 0x7001E, .logicalKey = LogicalKey::printable('!'),
        .character = "!"},
    Row{.name = "controlLetterTypesNothing", .qtKey = Qt::Key_C, .keycode = 54, .keysym = 0x63, .text = "\x03",
        .modifiers = Qt::ControlModifier, .physicalKey = 0x70006, .logicalKey = LogicalKey::printable('c'),
        .character = std::nullopt},
    Row{.name = "enterTypesNoCarriageReturn", .qtKey = Qt::Key_Return, .keycode = 36, .keysym = 0xff0d, .text = "\r",
        .physicalKey = 0x70028, .logicalKey = LogicalKey::named(NamedKey::enter), .character = std::nullopt},
    Row{.name = "backslash", .qtKey = Qt::Key_Backslash, .keycode = 51, .keysym = 0x5c, .text = "\\",
        .physicalKey = 0x70031, .logicalKey = LogicalKey::printable('\\'), .character = "\\"},
    Row{.name = "leftShift", .qtKey = Qt::Key_Shift, .keycode = 50, .keysym = 0xffe1,
        .physicalKey = 0x700E1, .logicalKey = LogicalKey::named(NamedKey::shiftLeft)},
    Row{.name = "rightShift", .qtKey = Qt::Key_Shift, .keycode = 62, .keysym = 0xffe2,
        .physicalKey = 0x700E5, .logicalKey = LogicalKey::named(NamedKey::shiftRight)},
    Row{.name = "rightControl", .qtKey = Qt::Key_Control, .keycode = 105, .keysym = 0xffe4,
        .physicalKey = 0x700E4, .logicalKey = LogicalKey::named(NamedKey::controlRight)},
    Row{.name = "rightAlt", .qtKey = Qt::Key_Alt, .keycode = 108, .keysym = 0xffea,
        .physicalKey = 0x700E6, .logicalKey = LogicalKey::named(NamedKey::altRight)},
    Row{.name = "altGr", .qtKey = Qt::Key_AltGr, .keycode = 108, .keysym = 0xfe03,
        .physicalKey = 0x700E6, .logicalKey = LogicalKey::named(NamedKey::altRight)},
    Row{.name = "rightAltByKeysymWithoutPosition", .qtKey = Qt::Key_Alt, .keycode = 0, .keysym = 0xffea,
        .physicalKey = 0, .logicalKey = LogicalKey::named(NamedKey::altRight)},
    Row{.name = "rightControlByPositionWithoutKeysym", .qtKey = Qt::Key_Control, .keycode = 105, .keysym = 0,
        .physicalKey = 0x700E4, .logicalKey = LogicalKey::named(NamedKey::controlRight)},
    Row{.name = "controlWithoutNativeCodesIsTheLeft", .qtKey = Qt::Key_Control, .keycode = 0, .keysym = 0,
        .physicalKey = 0, .logicalKey = LogicalKey::named(NamedKey::controlLeft)},
    Row{.name = "superIsTheCommandKey", .qtKey = Qt::Key_Super_L, .keycode = 133, .keysym = 0xffeb,
        .physicalKey = 0x700E3, .logicalKey = LogicalKey::named(NamedKey::metaLeft)},
    Row{.name = "keypadDigit", .qtKey = Qt::Key_1, .keycode = 87, .keysym = 0xffb1, .text = "1",
        .modifiers = Qt::KeypadModifier, .physicalKey = 0x70059, .logicalKey = LogicalKey::named(NamedKey::numpad1),
        .character = "1"},
    Row{.name = "keypadStar", .qtKey = Qt::Key_Asterisk, .keycode = 63, .keysym = 0xffaa, .text = "*",
        .modifiers = Qt::KeypadModifier, .physicalKey = 0x70055,
        .logicalKey = LogicalKey::named(NamedKey::numpadMultiply), .character = "*"},
    Row{.name = "capsLock", .qtKey = Qt::Key_CapsLock, .keycode = 66, .keysym = 0xffe5,
        .physicalKey = 0x70039, .logicalKey = LogicalKey::named(NamedKey::capsLock)},
    Row{.name = "f5", .qtKey = Qt::Key_F5, .keycode = 71, .keysym = 0xffc2,
        .physicalKey = 0x7003E, .logicalKey = LogicalKey::named(NamedKey::f5)},
    Row{.name = "printOnTheConsumerPage", .qtKey = Qt::Key_Print, .keycode = 218, .keysym = 0xff61,
        .physicalKey = 0xC0208, .logicalKey = LogicalKey::named(NamedKey::printScreen)},
    Row{.name = "keyOfNeitherKindByItsCode", .qtKey = Qt::Key_F13, .keycode = 191, .keysym = 0xffca,
        .physicalKey = 0x70068, .logicalKey = LogicalKey::other(Qt::Key_F13, "F13")},
    Row{.name = "keycodeBelowTheOffset", .qtKey = Qt::Key_A, .keycode = 7, .keysym = 0x61, .text = "a",
        .physicalKey = 0, .logicalKey = LogicalKey::printable('a'), .character = "a"},
    Row{.name = "keycodePastTheTable", .qtKey = Qt::Key_A, .keycode = 900, .keysym = 0x61, .text = "a",
        .physicalKey = 0, .logicalKey = LogicalKey::printable('a'), .character = "a"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST(KeyTranslator, TheLabelOfAKeyOfNeitherKindIsQtsName) {
    // Equality of logical keys ignores the label, so the F13 row of the table above would pass
    // with a wrong one; it needs this check of its own.
    TrackedLockStates locks;
    const auto data = KeyTranslator(locks).translate(keyEvent(QEvent::KeyPress, Qt::Key_F13, 191, 0xffca));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->logicalKey.label(), "F13");
}

TEST(KeyTranslator, ModifierStatesAsQtReportsThem) {
    TrackedLockStates locks;
    const auto data = KeyTranslator(locks).translate(
        keyEvent(QEvent::KeyPress, Qt::Key_A, 38, 0x61, "a",
                 Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->altPressed);
    EXPECT_TRUE(data->controlPressed);
    EXPECT_TRUE(data->shiftPressed);
    EXPECT_TRUE(data->metaPressed);
    // The same lock states are used again, which shows that they carry no modifiers over from the
    // event before.
    const auto plain = KeyTranslator(locks).translate(keyEvent(QEvent::KeyPress, Qt::Key_A, 38, 0x61, "a"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->altPressed || plain->controlPressed || plain->shiftPressed || plain->metaPressed);
}

// An event and the type of record it becomes; no expected value means that the event gives no
// record.
struct TypeRow {
    std::string name;
    QEvent::Type type;
    bool autoRepeat;
    // Qt reports a held key as pairs of release and press, both marked as auto-repeat. Dropping
    // the release half and turning the press into a repeat leaves a single up, at the real
    // release.
    std::optional<KeyEventType> expected;
};

class EventType : public ::testing::TestWithParam<TypeRow> {};

TEST_P(EventType, DownRepeatOrUp) {
    TrackedLockStates locks;
    const auto data = KeyTranslator(locks).translate(
        keyEvent(GetParam().type, Qt::Key_A, 38, 0x61, "a", Qt::NoModifier, GetParam().autoRepeat));
    // Comparing presence first, and stopping on a mismatch, ensures that expected holds a value
    // whenever data does, so both can be dereferenced below.
    ASSERT_EQ(data.has_value(), GetParam().expected.has_value());
    if (data) {
        EXPECT_EQ(data->type, *GetParam().expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(KeyTranslator, EventType, ::testing::Values(
    TypeRow{.name = "press", .type = QEvent::KeyPress, .autoRepeat = false, .expected = KeyEventType::down},
    TypeRow{.name = "repeatedPress", .type = QEvent::KeyPress, .autoRepeat = true, .expected = KeyEventType::repeat},
    TypeRow{.name = "release", .type = QEvent::KeyRelease, .autoRepeat = false, .expected = KeyEventType::up},
    TypeRow{.name = "releaseHalfOfARepeat", .type = QEvent::KeyRelease, .autoRepeat = true, .expected = std::nullopt},
    TypeRow{.name = "shortcutOverride", .type = QEvent::ShortcutOverride, .autoRepeat = false,
            .expected = std::nullopt}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST(KeyTranslator, TheTimeStampIsTheEventsOwn) {
    TrackedLockStates locks;
    QKeyEvent event = keyEvent(QEvent::KeyPress, Qt::Key_A, 38, 0x61, "a");
    // Set by hand, so that the number in the record can only have come from the event.
    event.setTimestamp(123456);
    EXPECT_EQ(KeyTranslator(locks).translate(event)->timeStampMs, 123456);
}

// Presses (not repeats, not releases) of the lock keys toggle their states, which the next
// records carry.
TEST(TrackedLockStates, EachPressOfALockKeyTogglesIt) {
    // The states start with all locks off, and one translator serves the whole test, so each
    // expectation below builds on the presses before it.
    TrackedLockStates locks;
    KeyTranslator translator(locks);
    auto press = [&](int qtKey, uint32_t keycode, bool autoRepeat = false) {
        // The keysym is 0 throughout: the lock keys are recognized without it.
        return translator.translate(keyEvent(QEvent::KeyPress, qtKey, keycode, 0, {}, Qt::NoModifier, autoRepeat));
    };
    auto release = [&](int qtKey, uint32_t keycode) {
        return translator.translate(keyEvent(QEvent::KeyRelease, qtKey, keycode, 0));
    };
    // The press's own record already carries the new state, not the one before the toggle.
    EXPECT_EQ(press(Qt::Key_CapsLock, 66)->locks, (LockStates{.capsLock = true}));
    // If repeats toggled as well, holding the key down would flip the lock back and forth.
    EXPECT_EQ(press(Qt::Key_CapsLock, 66, true)->locks, (LockStates{.capsLock = true}));
    EXPECT_EQ(release(Qt::Key_CapsLock, 66)->locks, (LockStates{.capsLock = true}));
    EXPECT_EQ(press(Qt::Key_NumLock, 77)->locks, (LockStates{.capsLock = true, .numLock = true}));
    // An ordinary key changes nothing but still reports the locks in force.
    EXPECT_EQ(press(Qt::Key_A, 38)->locks, (LockStates{.capsLock = true, .numLock = true}));
    EXPECT_EQ(press(Qt::Key_ScrollLock, 78)->locks,
              (LockStates{.capsLock = true, .numLock = true, .scrollLock = true}));
    // The second real press turns Caps Lock off and leaves the other two as they were.
    EXPECT_EQ(press(Qt::Key_CapsLock, 66)->locks, (LockStates{.numLock = true, .scrollLock = true}));
    EXPECT_EQ(locks.current(), (LockStates{.numLock = true, .scrollLock = true}));
}

TEST(LockStateSource, AnInstalledSourceIsTheProcesssUntilRemoved) {
    TrackedLockStates installed(LockStates{.scrollLock = true});
    // install returns the source it replaces, which is kept here so that it can be put back.
    LockStateSource* previous = LockStateSource::install(&installed);
    EXPECT_EQ(&LockStateSource::process(), &installed);
    // The process-wide source must not go on pointing at a local of this test, so the earlier one
    // is restored before the test returns.
    LockStateSource::install(previous);
    EXPECT_NE(&LockStateSource::process(), &installed);
}

TEST(LogicalKey, EqualKeysWhateverTheirLabels) {
    // Two things are ignored at once here: the case of the character, since 'A' and 'a' are the
    // same key, and the label given to only one of them.
    EXPECT_EQ(LogicalKey::printable('A'), LogicalKey::printable('a', "a"));
    // Without an explicit label a printable key is labelled with its upper-case character,
    // although the key itself is the lower-case one.
    EXPECT_EQ(LogicalKey::printable('a').label(), "A");
    EXPECT_EQ(LogicalKey::named(NamedKey::f1, "F1"), LogicalKey::named(NamedKey::f1));
    EXPECT_FALSE(LogicalKey::named(NamedKey::altLeft) == LogicalKey::named(NamedKey::altRight));
    // The kind is part of a key's identity: the same code 'a' as a printable key and as one of
    // neither kind makes two different keys, even with equal labels.
    EXPECT_FALSE(LogicalKey::printable('a') == LogicalKey::other('a', "A"));
}

}  // namespace
