#pragma once

#include <QString>

// The checks of the six-character verification codes, run on the field's whole text (blanks
// included) whenever its trimmed text changes.
namespace quillmar::common {

enum class CodeCheck {
    Ready,       // a complete code: run the ready callback
    Error,       // show the field's error message
    ClearError,  // not complete yet: clear a shown error
};

// Every UTF-16 code unit is "0" to "9"; the empty text counts as all digits (full-width digits do not).
bool isAllDigits(const QString& text);
// Exactly six characters, all digits.
bool is2FaReady(const QString& text);
CodeCheck check2FaCode(const QString& text);
CodeCheck checkEmailCode(const QString& text);

}  // namespace quillmar::common
