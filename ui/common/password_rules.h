#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The rules a new password or identifier is checked against, each with its shown name, and the
// estimate of a password's strength. Lengths count UTF-16 code units; cases follow Unicode's full
// case mapping, so "ß" is lower case.
namespace quillmar::common {

using Translate = std::function<QString(const QString&)>;

class ValidationRule {
  public:
    explicit ValidationRule(QString name) : m_name(std::move(name)) {}
    virtual ~ValidationRule() = default;
    // The translated name the dialogs show.
    const QString& name() const { return m_name; }
    virtual bool validate(const QString& text) const = 0;

  private:
    QString m_name;
};

// At least one character that is its own lower-case form and has another upper-case form.
class LowercaseValidationRule : public ValidationRule {
  public:
    explicit LowercaseValidationRule(const Translate& translate);
    bool validate(const QString& text) const override;
};

// At least one character that is its own upper-case form and has another lower-case form.
class UppercaseValidationRule : public ValidationRule {
  public:
    explicit UppercaseValidationRule(const Translate& translate);
    bool validate(const QString& text) const override;
};

// At least one of the digits 0 to 9.
class DigitValidationRule : public ValidationRule {
  public:
    explicit DigitValidationRule(const Translate& translate);
    bool validate(const QString& text) const override;
};

// At least `n` characters; named by the key "length>=" followed by n.
class MinCharactersValidationRule : public ValidationRule {
  public:
    MinCharactersValidationRule(const Translate& translate, int n);
    bool validate(const QString& text) const override;

  private:
    int m_n;
};

// From `min` to `max` characters, both included; named by "length %min% to %max%" filled in.
class LengthRangeValidationRule : public ValidationRule {
  public:
    LengthRangeValidationRule(const Translate& translate, int min, int max);
    bool validate(const QString& text) const override;

  private:
    int m_min;
    int m_max;
};

// A text that is not empty and in which `pattern` matches somewhere.
class RegexValidationRule : public ValidationRule {
  public:
    RegexValidationRule(const Translate& translate, const QString& name, const QString& pattern);
    bool validate(const QString& text) const override;

  private:
    QRegularExpression m_pattern;
};

using ValidationRules = std::vector<std::unique_ptr<ValidationRule>>;

// The rules of a new ID: a letter first, 6 to 16 characters, and only ASCII letters, digits, "_"
// and "-".
ValidationRules changeIdRules(const Translate& translate);
// The rules of a new password: a digit, an upper-case and a lower-case letter, 8 characters.
ValidationRules passwordRules(const Translate& translate);

// The names of the rules that `text` fails, in rule order.
QStringList failedRuleNames(const ValidationRules& rules, const QString& text);
// "" when `text` passes every rule; otherwise the translated "Prompt", ":  " and the names of the
// rules it fails, in rule order, joined by ", ".
QString failedRulesMessage(const ValidationRules& rules, const QString& text, const Translate& translate);

// The estimated strength of a password, from 0 (weakest) to 1: the estimator's guesses give a
// score of 0 to 4, and the strength is a quarter of it.
double passwordStrength(const QString& password);
// The score of a password whose guesses are 10 to the power `log10Guesses`: 0 below 3, 1 below 6,
// 2 below 8, 3 below 10, else 4.
int strengthScore(double log10Guesses);

enum class StrengthLevel { none, weak, medium, strong };
// None for an empty password; weak below `weakBelow`, strong from `strongFrom`, else medium.
StrengthLevel strengthLevel(const QString& password, double weakBelow, double strongFrom);

}  // namespace quillmar::common
