/*
 * Turns IDs between their grouped display form and their blank-free form, and keeps an edit field
 * grouped while the user types. formatID() strips blanks with trimID(), sets a trailing marker
 * aside, lets parsesAsInt64() decide whether the rest is a number, and only then regroups it.
 * formatEditUpdate() runs each changed text through formatID() and then places the caret.
 */
#include "ui/common/formatter/id_formatter.h"

#include <algorithm>
#include <limits>

namespace quillmar::id_formatter {

namespace {

bool isDecimalDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isHexDigit(QChar c) { return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// An optional sign, then decimal digits within the signed 64-bit range, or "0x" and up to
// 64 bits of hexadecimal digits.
bool parsesAsInt64(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.size() > 2 && text[0] == u'0' && text[1] == u'x') {
        QStringView digits = text.mid(2);
        if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            return false;
        }
        // Leading zeros carry no value, so they are dropped before counting; 16 hexadecimal digits
        // are exactly 64 bits.
        while (digits.size() > 1 && digits.front() == u'0') {
            digits = digits.mid(1);
        }
        return digits.size() <= 16;
    }
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isDecimalDigit)) {
        return false;
    }
    // The negative range reaches one further than the positive one.
    const unsigned long long limit =
        negative ? 9223372036854775808ULL : static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    unsigned long long value = 0;
    for (QChar c : text) {
        const unsigned digit = c.unicode() - u'0';
        // Tests before multiplying, so value never passes the limit. For a positive number,
        // 922337203685477580 may still take a 7 but not an 8.
        if (value > (limit - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

QString formatID(const QString& input) {
    QString id = trimID(input);
    QString suffix;
    // The marker is two characters, a backslash or slash and the letter r. It must come off first,
    // or the number check would fail.
    if (id.endsWith(QLatin1String("\\r")) || id.endsWith(QLatin1String("/r"))) {
        suffix = id.right(2);
        id.chop(2);
    }
    if (!parsesAsInt64(id)) {
        return input;
    }
    if (id.size() < 4) {
        return id + suffix;
    }
    // The leading group takes what is left over from threes: 7 digits give 1, so "1234567" becomes
    // "1 234 567".
    const int first = id.size() % 3 == 0 ? 3 : id.size() % 3;
    QString grouped = id.left(first);
    for (int i = first; i < id.size(); i += 3) {
        grouped += u' ';
        grouped += QStringView(id).mid(i, 3);
    }
    return grouped + suffix;
}

QString trimID(const QString& id) {
    QString out = id;
    out.remove(u' ');
    return out;
}

EditValue IDTextInputFormatter::formatEditUpdate(const EditValue& oldValue, const EditValue& newValue) {
    if (newValue.text.isEmpty()) {
        EditValue out = newValue;
        out.text = QString();
        return out;
    }
    // A pure caret or selection move passes through untouched; reformatting would collapse the
    // selection.
    if (newValue.text == oldValue.text) {
        return newValue;
    }
    const QString formatted = formatID(newValue.text);
    // Counts from the end: "1234" with the caret at 4 has 0 characters behind it, so in "1 234"
    // the caret goes to 5.
    const int after = static_cast<int>(newValue.text.size()) - newValue.selectionExtent;
    // A caret that was in front of removed blanks would land before the start; keep it in the text.
    const int caret = std::clamp(static_cast<int>(formatted.size()) - after, 0, static_cast<int>(formatted.size()));
    return EditValue{formatted, caret, caret, newValue.composingStart, newValue.composingEnd};
}

}  // namespace quillmar::id_formatter
