/*
 * Checks a text against a list of rule objects and rates the strength of a password. A rule
 * translates its name once, in its constructor, so a list shows the language it was built in.
 * changeIdRules and passwordRules build the lists, failedRuleNames walks one, and
 * failedRulesMessage turns the outcome into one line of text. The strength path is separate:
 * strengthLevel calls passwordStrength, which converts the estimator's bits and grades them with
 * strengthScore.
 */
#include "ui/common/password_rules.h"

#include <QStringList>

#include <zxcvbn.h>

namespace quillmar::common {

namespace {

// log10 of 2: the estimator counts bits.
constexpr double kLog10Of2 = 0.301;

// Whether some character of `text`, taken by code point, keeps its form under `same` and changes
// it under `other`.
bool anyCased(const QString& text, QString (QString::*same)() const&, QString (QString::*other)() const&) {
    // Walking QChars would split a letter above U+FFFF into two surrogates, and neither half has a
    // case form of its own.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const auto c = static_cast<char32_t>(codePoint);
        const QString character = QString::fromUcs4(&c, 1);
        // Both halves are needed, because a digit or "-" is unchanged by either mapping. For the
        // lower-case rule "a" stays "a" and becomes "A", so it counts; "A" fails the first test
        // and "7" the second.
        if ((character.*same)() == character && (character.*other)() != character) {
            return true;
        }
    }
    return false;
}

}  // namespace

LowercaseValidationRule::LowercaseValidationRule(const Translate& translate)
    : ValidationRule(translate(QStringLiteral("lowercase"))) {}

bool LowercaseValidationRule::validate(const QString& text) const {
    return anyCased(text, &QString::toLower, &QString::toUpper);
}

UppercaseValidationRule::UppercaseValidationRule(const Translate& translate)
    : ValidationRule(translate(QStringLiteral("uppercase"))) {}

bool UppercaseValidationRule::validate(const QString& text) const {
    return anyCased(text, &QString::toUpper, &QString::toLower);
}

DigitValidationRule::DigitValidationRule(const Translate& translate)
    : ValidationRule(translate(QStringLiteral("digit"))) {}

bool DigitValidationRule::validate(const QString& text) const {
    // The plain range keeps out digits of other scripts, which QChar::isDigit would accept. An
    // empty text fails.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

namespace {

// The key names the length: "length>=8".
QString minCharactersKey(int n) { return QStringLiteral("length>=") + QString::number(n); }

}  // namespace

// The number is part of the key given to translate, so another n asks for another translation.
MinCharactersValidationRule::MinCharactersValidationRule(const Translate& translate, int n)
    : ValidationRule(translate(minCharactersKey(n))), m_n(n) {}

bool MinCharactersValidationRule::validate(const QString& text) const { return text.size() >= m_n; }

// The numbers go in after translating, so one translation serves every range as long as it keeps
// both placeholders.
LengthRangeValidationRule::LengthRangeValidationRule(const Translate& translate, int min, int max)
    : ValidationRule(translate(QStringLiteral("length %min% to %max%"))
                         .replace(QStringLiteral("%min%"), QString::number(min))
                         .replace(QStringLiteral("%max%"), QString::number(max))),
      m_min(min),
      m_max(max) {}

bool LengthRangeValidationRule::validate(const QString& text) const {
    return text.size() >= m_min && text.size() <= m_max;
}

RegexValidationRule::RegexValidationRule(const Translate& translate, const QString& name, const QString& pattern)
    : ValidationRule(translate(name)), m_pattern(pattern) {}

bool RegexValidationRule::validate(const QString& text) const {
    // The emptiness test matters for patterns such as "^[\w-]*$", which match an empty text. A
    // match anywhere is enough, so a pattern that must cover the whole text carries its own "^"
    // and "$".
    return !text.isEmpty() && m_pattern.match(text).hasMatch();
}

ValidationRules changeIdRules(const Translate& translate) {
    ValidationRules rules;
    // An empty ID fails all three rules, while "ab-1" fails only the length.
    rules.push_back(std::make_unique<RegexValidationRule>(translate, QStringLiteral("starts with a letter"),
                                                          QStringLiteral("^[a-zA-Z]")));
    rules.push_back(std::make_unique<LengthRangeValidationRule>(translate, 6, 16));
    // Without Unicode properties "\w" is ASCII letters, digits and "_".
    rules.push_back(std::make_unique<RegexValidationRule>(translate, QStringLiteral("allowed characters"),
                                                          QStringLiteral("^[\\w-]*$")));
    return rules;
}

ValidationRules passwordRules(const Translate& translate) {
    ValidationRules rules;
    rules.push_back(std::make_unique<DigitValidationRule>(translate));
    rules.push_back(std::make_unique<UppercaseValidationRule>(translate));
    rules.push_back(std::make_unique<LowercaseValidationRule>(translate));
    rules.push_back(std::make_unique<MinCharactersValidationRule>(translate, 8));
    return rules;
}

QStringList failedRuleNames(const ValidationRules& rules, const QString& text) {
    QStringList failed;
    // The loop does not stop at the first failure: "abc" against passwordRules gives the names for
    // digit, upper case and length, in that order.
    for (const auto& rule : rules) {
        if (!rule->validate(text)) {
            failed << rule->name();
        }
    }
    return failed;
}

QString failedRulesMessage(const ValidationRules& rules, const QString& text, const Translate& translate) {
    const QStringList failed = failedRuleNames(rules, text);
    if (failed.isEmpty()) {
        return QString();
    }
    return translate(QStringLiteral("Prompt")) + QStringLiteral(":  ") + failed.join(QStringLiteral(", "));
}

int strengthScore(double log10Guesses) {
    if (log10Guesses < 3) return 0;
    if (log10Guesses < 6) return 1;
    if (log10Guesses < 8) return 2;
    if (log10Guesses < 10) return 3;
    return 4;
}

double passwordStrength(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    // The array must outlive the call, which reads a NUL-terminated text from it. The null
    // arguments mean no extra dictionary and no list of matched parts, so there is nothing to free
    // afterwards.
    const double bits = ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
    // 30 bits are about 9.03 powers of ten, which scores 3 and gives 0.75. Dividing by 4.0 rather
    // than 4 keeps the fraction.
    return strengthScore(bits * kLog10Of2) / 4.0;
}

StrengthLevel strengthLevel(const QString& password, double weakBelow, double strongFrom) {
    if (password.isEmpty()) {
        return StrengthLevel::none;
    }
    const double strength = passwordStrength(password);
    // The strength is one of 0, 0.25, 0.5, 0.75 and 1. With limits of 0.3 and 0.7, 0.25 is weak,
    // 0.5 medium and 0.75 strong.
    if (strength < weakBelow) {
        return StrengthLevel::weak;
    }
    return strength < strongFrom ? StrengthLevel::medium : StrengthLevel::strong;
}

}  // namespace quillmar::common
