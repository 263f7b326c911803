/*
 * Checks how ids are shown in groups of three digits and how an edit field regroups them while the
 * user types. A table feeds formatID one text at a time, and trimID is checked on its own. The
 * remaining tests hand IDTextInputFormatter::formatEditUpdate an old and a new EditValue and
 * compare the text, caret and composing range that come back. The tests share no state, so their
 * order does not matter.
 */
#include "ui/common/formatter/id_formatter.h"

#include <gtest/gtest.h>

namespace quillmar::id_formatter {
namespace {

struct FormatCase {
    const char* input;
    const char* expected;
};

class FormatIdTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatIdTest, GroupsDigitsInThreesFromTheRight) {
    EXPECT_EQ(formatID(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// Blanks go before grouping, so "12 34" is regrouped as "1 234", while "abc 12" is no number and
// keeps its blank. A trailing /r or \r is set aside and put back after the digits. The limit is
// that of a signed 64-bit integer: 9223372036854775807 is grouped, and one more comes back
// untouched.
INSTANTIATE_TEST_SUITE_P(Examples, FormatIdTest,
                         ::testing::Values(FormatCase{"123456789", "123 456 789"}, FormatCase{"1234567", "1 234 567"},
                                           FormatCase{"12 34", "1 234"}, FormatCase{"123", "123"},
                                           FormatCase{"1234", "1 234"}, FormatCase{"123456789/r", "123 456 789/r"},
                                           FormatCase{"1234\\r", "1 234\\r"}, FormatCase{"1234/r", "1 234/r"},
                                           FormatCase{"abc 12", "abc 12"}, FormatCase{"", ""},
                                           // Too large for 64 bits: unchanged, blanks included.
                                           FormatCase{"12345678901234567890", "12345678901234567890"},
                                           FormatCase{"9223372036854775807", "9 223 372 036 854 775 807"},
                                           FormatCase{"9223372036854775808", "9223372036854775808"},
                                           FormatCase{"123-456", "123-456"}, FormatCase{"12 ab", "12 ab"},
                                           // The marker alone leaves nothing that reads as a number.
                                           FormatCase{"/r", "/r"}));

TEST(TrimId, RemovesBlanksButNotTabs) {
    EXPECT_EQ(trimID(QStringLiteral("123 456 789")), QStringLiteral("123456789"));
    EXPECT_EQ(trimID(QStringLiteral("12\t34")), QStringLiteral("12\t34"));
}

// Gives a collapsed selection, with base and extent both at the caret; -1, -1 stands for no
// composing range.
EditValue typed(const QString& text, int caret) { return EditValue{text, caret, caret, -1, -1}; }

TEST(IdInputFormatter, GroupsWhileTypingWithTheCaretAtTheEnd) {
    const EditValue fourth = IDTextInputFormatter::formatEditUpdate(typed("123", 3), typed("1234", 4));
    EXPECT_EQ(fourth, typed("1 234", 5));
    const EditValue seventh = IDTextInputFormatter::formatEditUpdate(typed("123 456", 7), typed("123 4567", 8));
    EXPECT_EQ(seventh, typed("1 234 567", 9));
    const EditValue ninth = IDTextInputFormatter::formatEditUpdate(typed("12 345 678", 10), typed("12 345 6789", 11));
    EXPECT_EQ(ninth, typed("123 456 789", 11));
}

TEST(IdInputFormatter, InsertionKeepsTheCharactersBehindTheCaret) {
    // A tenth digit typed after "123 4": five characters ("56 789" minus nothing) stay behind the caret.
    const EditValue oldValue = typed("123 456 789", 5);
    // The new text has 12 characters with the caret at 6, which leaves 6 behind it. The result has
    // 13, so the caret must come out at 13 - 6 = 7, right after the typed 0.
    const EditValue newValue = typed("123 4056 789", 6);
    const EditValue out = IDTextInputFormatter::formatEditUpdate(oldValue, newValue);
    EXPECT_EQ(out.text, QStringLiteral("1 234 056 789"));
    EXPECT_EQ(out.text.size() - out.selectionExtent, newValue.text.size() - newValue.selectionExtent);
    EXPECT_EQ(out.selectionBase, out.selectionExtent);
}

TEST(IdInputFormatter, KeepsTheComposingRange) {
    // The range 2 to 4 has to come back with the same numbers, although grouping adds a blank and
    // makes the text longer.
    const EditValue newValue{QStringLiteral("1234"), 4, 4, 2, 4};
    const EditValue out = IDTextInputFormatter::formatEditUpdate(typed("123", 3), newValue);
    EXPECT_EQ(out.composingStart, 2);
    EXPECT_EQ(out.composingEnd, 4);
}

TEST(IdInputFormatter, UnchangedTextPassesCaretMovesThrough) {
    // Old and new text are equal here, so even a selection from 1 to 3 comes back as given instead
    // of collapsing to a caret.
    const EditValue newValue{QStringLiteral("1 234"), 1, 3, -1, -1};
    EXPECT_EQ(IDTextInputFormatter::formatEditUpdate(typed("1 234", 5), newValue), newValue);
}

TEST(IdInputFormatter, NonNumbersStayAsTypedAndDeletingEverythingGivesEmpty) {
    EXPECT_EQ(IDTextInputFormatter::formatEditUpdate(typed("ab 1", 4), typed("ab 12", 5)), typed("ab 12", 5));
    const EditValue cleared = IDTextInputFormatter::formatEditUpdate(typed("1 234", 5), typed("", 0));
    EXPECT_TRUE(cleared.text.isEmpty());
    EXPECT_EQ(cleared.selectionExtent, 0);
}

TEST(IdInputFormatter, TrailingMarkerStaysAfterTheDigits) {
    const EditValue out = IDTextInputFormatter::formatEditUpdate(typed("123456789/", 10), typed("123456789/r", 11));
    EXPECT_EQ(out, typed("123 456 789/r", 13));
}

TEST(IdInputFormatter, CaretNeverLandsBeforeTheStart) {
    // The caret sat in front of blanks that formatting removes.
    const EditValue out = IDTextInputFormatter::formatEditUpdate(typed("1", 1), typed("1 2 3 4", 0));
    EXPECT_EQ(out.text, QStringLiteral("1 234"));
    // Seven characters stood behind the caret, but the result has 5 in all; 5 - 7 = -2 has to be
    // raised to 0.
    EXPECT_EQ(out.selectionExtent, 0);
}

}  // namespace
}  // namespace quillmar::id_formatter
