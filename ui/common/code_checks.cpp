/*
 * Classifies the text of a verification code field by length and, for 2FA codes only, by its
 * characters.
 */
#include "ui/common/code_checks.h"

#include <algorithm>

namespace quillmar::common {

namespace {

constexpr qsizetype kCodeLength = 6;

}  // namespace

bool isAllDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 48 && c.unicode() <= 57; });
}

bool is2FaReady(const QString& text) { return text.size() == kCodeLength && isAllDigits(text); }

CodeCheck check2FaCode(const QString& text) {
    // A wrong character is an error before the code is complete: "12a" gives Error, "123" and ""
    // ClearError, "123456" Ready.
    if (text.size() > kCodeLength || !isAllDigits(text)) {
        return CodeCheck::Error;
    }
    return text.size() == kCodeLength ? CodeCheck::Ready : CodeCheck::ClearError;
}

CodeCheck checkEmailCode(const QString& text) {
    if (text.size() > kCodeLength) {
        return CodeCheck::Error;
    }
    return text.size() == kCodeLength ? CodeCheck::Ready : CodeCheck::ClearError;
}

}  // namespace quillmar::common
