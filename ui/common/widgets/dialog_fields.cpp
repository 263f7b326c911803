/*
 * Builds the labelled line edit that dialogs share, and wraps it once for passwords and once for
 * verification codes. The wrappers switch off the inner field's own autofocus and ask for the
 * focus themselves from a short timer. In a code field each edit goes through one path: the
 * trimmed text is compared with the last one, the handler writes to the field's error holder, and
 * the label is then refreshed from it. The 2FA and e-mail fields add no path of their own and
 * differ in the check, message, filter and input hints they pass in.
 */
#include "ui/common/widgets/dialog_fields.h"

#include <QAction>
#include <QValidator>
#include <QVBoxLayout>

#include "ui/common/code_checks.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::widgets {

namespace {

// The wait makes a field ask for the focus after its show event has been handled, not during it.
constexpr int kAutofocusDelayMs = 50;

// Lets through only the digits 0 to 9: a typed or pasted text keeps its digits and loses the rest,
// instead of being refused as a whole.
class DigitsFilter : public QValidator {
  public:
    // Rewrites the input in place and accepts every result, so QLineEdit takes the shortened text,
    // even an empty one. For "1a2b" with the cursor at 4, both letters lie before the cursor: the
    // text becomes "12" and the cursor moves to 2.
    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int removedBeforeCursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const char16_t c = input[i].unicode();
            // An explicit range, because QChar::isDigit would also let through digits of other
            // scripts.
            if (c >= u'0' && c <= u'9') {
                kept.append(input[i]);
            } else if (i < pos) {
                ++removedBeforeCursor;
            }
        }
        input = kept;
        // Keeps the cursor behind the same digit as before; characters dropped after it do not
        // count.
        pos -= removedBeforeCursor;
        return Acceptable;
    }
};

}  // namespace

// The edit and the label are created without a parent and become children of this widget through
// the layouts, as does a suffix widget handed in.
DialogTextField::DialogTextField(common::ShellContext& context, DialogTextFieldOptions options, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit), m_error(new QLabel), m_autofocus(options.autofocus) {
    setObjectName(QStringLiteral("dialogTextField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    if (!options.title.isEmpty()) {
        auto* title = new QLabel(options.title);
        title->setObjectName(QStringLiteral("fieldTitle"));
        column->addWidget(title);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_edit->setObjectName(QStringLiteral("fieldEdit"));
    m_edit->setPlaceholderText(options.hintText);
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    setObscured(options.obscureText);
    if (options.maxLength > 0) {
        m_edit->setMaxLength(options.maxLength);
    }
    // setValidator does not take ownership, so the filter is made a child of the edit and dies
    // with it. One filter object must therefore not be given to two fields.
    if (options.inputFilter != nullptr) {
        options.inputFilter->setParent(m_edit);
        m_edit->setValidator(options.inputFilter);
    }
    if (options.prefixIcon) {
        m_edit->addAction(QIcon(iconPixmap(*options.prefixIcon, 18, theme::toColor(context.themeData().hintColor))),
                          QLineEdit::LeadingPosition);
    }
    row->addWidget(m_edit, 1);
    if (options.suffixIcon != nullptr) {
        row->addWidget(options.suffixIcon);
    }
    column->addLayout(row);
    if (!options.helperText.isEmpty()) {
        auto* helper = new QLabel(options.helperText);
        helper->setObjectName(QStringLiteral("fieldHelper"));
        helper->setWordWrap(true);
        // The limit is worked out once from the current font: with a line spacing of 16 the label
        // ends at 128, and longer help is cut off.
        helper->setMaximumHeight(helper->fontMetrics().lineSpacing() * 8);
        column->addWidget(helper);
    }
    m_error->setObjectName(QStringLiteral("fieldError"));
    // Error text that contains markup is shown literally.
    m_error->setTextFormat(Qt::PlainText);
    // Indented 12 and 8 below the input (the column's spacing gives 4 of it).
    m_error->setContentsMargins(12, 4, 0, 0);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(theme::cssColor(context.themeData().error)));
    column->addWidget(m_error);
    // Has to follow addWidget: by then the label has a parent, whereas showing a parentless one
    // would open it as a window of its own.
    setErrorText(options.errorText);
}

// No value hides the label. An empty string still counts as an error and keeps the label visible,
// so callers pass nullopt to clear it.
void DialogTextField::setErrorText(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

std::optional<QString> DialogTextField::errorText() const {
    // isHidden looks at the label's own state. isVisible would also be false while the dialog
    // around it is not on screen, and an error set early would be missed.
    return m_error->isHidden() ? std::nullopt : std::optional<QString>(m_error->text());
}

void DialogTextField::setObscured(bool obscured) {
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

// Asks for the focus at the first show only, so hiding and showing the field again leaves the
// focus where the user put it.
void DialogTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown && m_autofocus) {
        m_edit->setFocus(Qt::OtherFocusReason);
    }
    m_shown = true;
}

// Title and hint are translated here, whether given or default, so callers pass untranslated text;
// the error text is taken as it is.
PasswordWidget::PasswordWidget(common::ShellContext& context, bool autoFocus, std::optional<QString> hintText,
                               std::optional<QString> errorText, std::optional<QString> title, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_toggle(new QToolButton),
      m_autoFocus(autoFocus),
      m_focusTimer(context.timers) {
    setObjectName(QStringLiteral("passwordWidget"));
    m_toggle->setObjectName(QStringLiteral("passwordToggle"));
    m_toggle->setAutoRaise(true);
    DialogTextFieldOptions options;
    options.title = context.translate(title.value_or(QStringLiteral("Password")));
    options.hintText = context.translate(hintText.value_or(QStringLiteral("Enter your password")));
    options.errorText = errorText;
    options.prefixIcon = Icon::lock;
    options.obscureText = true;
    options.suffixIcon = m_toggle;
    // Otherwise the inner field would take the focus at its first show, even when autoFocus is
    // false.
    options.autofocus = false;
    m_field = new DialogTextField(context, options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        m_passwordVisible = !m_passwordVisible;
        m_field->setObscured(!m_passwordVisible);
        refreshToggle();
    });
    refreshToggle();
}

// The icon tells the present state, not what a click will do: the open eye stands for readable
// text. The property carries the same state by name.
void PasswordWidget::refreshToggle() {
    const Icon icon = m_passwordVisible ? Icon::visibility : Icon::visibilityOff;
    m_toggle->setIcon(QIcon(iconPixmap(icon, 18, theme::toColor(m_context.themeData().hintColor))));
    m_toggle->setProperty("iconName",
                          m_passwordVisible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
}

void PasswordWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_autoFocus && !m_focusTimer.active()) {
        // Cleared before the timer starts, so that a later show does not pull the focus back.
        m_autoFocus = false;
        QLineEdit* edit = m_field->edit();
        m_focusTimer.startOnce(kAutofocusDelayMs, [edit] { edit->setFocus(Qt::OtherFocusReason); });
    }
}

// Unlike the password field, this one expects label and helper text already translated. The filter
// may be null, and then every character is let in.
DialogVerificationCodeField::DialogVerificationCodeField(common::ShellContext& context, QString label,
                                                         std::optional<QString> helperText, QValidator* inputFilter,
                                                         ChangeHandler onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_focusTimer(context.timers) {
    DialogTextFieldOptions options;
    options.title = std::move(label);
    options.helperText = helperText.value_or(QString());
    options.inputFilter = inputFilter;
    options.autofocus = false;
    m_field = new DialogTextField(context, options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    // textChanged also fires when code sets the text, so a code filled in by the program is
    // checked like a typed one.
    connect(m_field->edit(), &QLineEdit::textChanged, this, [this] { textChanged(); });
}

void DialogVerificationCodeField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The dynamic property serves as the once-only flag; the timer alone would allow a new request
    // at each later show.
    if (!m_focusTimer.active() && !property("focusRequested").toBool()) {
        setProperty("focusRequested", true);
        QLineEdit* edit = m_field->edit();
        m_focusTimer.startOnce(kAutofocusDelayMs, [edit] { edit->setFocus(Qt::OtherFocusReason); });
    }
}

// The dialog's error stays in front until this is called again with nullopt; the field's own error
// is kept meanwhile and reappears then.
void DialogVerificationCodeField::setErrorText(const std::optional<QString>& error) {
    m_dialogError = error;
    refreshError();
}

// Going from "123" to "123 " reports nothing, nor does a space typed into an empty field, as the
// last text starts out empty. The handler still receives the untrimmed text.
void DialogVerificationCodeField::textChanged() {
    const QString trimmed = m_field->edit()->text().trimmed();
    if (trimmed == m_lastText) {
        return;
    }
    // Stored before the handler runs, so that if the handler edits the field, the nested call
    // compares with the current text.
    m_lastText = trimmed;
    if (m_onChanged) {
        m_onChanged(m_field->edit()->text(), m_error);
    }
    refreshError();
}

void DialogVerificationCodeField::refreshError() {
    m_field->setErrorText(m_dialogError ? m_dialogError : m_error.value);
}

namespace {

// Runs the field's own change action first, then the check of its whole text.
DialogVerificationCodeField::ChangeHandler codeHandler(common::CodeCheck (*check)(const QString&), QString message,
                                                       std::function<void()> onChanged,
                                                       std::function<void()> readyCallback) {
    return
        [check, message, onChanged, readyCallback](const QString& text, SimpleWrapper<std::optional<QString>>& error) {
            // Comes before the check, so the dialog has already reacted to the edit when
            // readyCallback runs.
            if (onChanged) {
                onChanged();
            }
            switch (check(text)) {
                case common::CodeCheck::Error:
                    // Only fills the holder; the label changes when textChanged calls refreshError
                    // after the handler.
                    error.value = message;
                    break;
                case common::CodeCheck::Ready:
                    if (readyCallback) {
                        readyCallback();
                    }
                    break;
                case common::CodeCheck::ClearError:
                    error.value.reset();
                    break;
            }
        };
}

}  // namespace

// A given title is used as it stands and only the default is translated. No maximum length is set,
// because a seventh digit that was cut off would never reach the check.
Dialog2FaField::Dialog2FaField(common::ShellContext& context, std::optional<QString> title,
                               std::function<void()> onChanged, std::function<void()> readyCallback, QWidget* parent)
    : DialogVerificationCodeField(
          context, title.value_or(context.translate(QStringLiteral("2FA code"))), std::nullopt, new DigitsFilter,
          codeHandler(common::check2FaCode, context.translate(QStringLiteral("2FA code must be 6 digits.")),
                      std::move(onChanged), std::move(readyCallback)),
          parent) {
    setObjectName(QStringLiteral("dialog2FaField"));
    // Input hints only advise on-screen keyboards and input methods; DigitsFilter is what enforces
    // the digits.
    edit()->setInputMethodHints(Qt::ImhDigitsOnly);
}

bool Dialog2FaField::isReady() const { return common::is2FaReady(edit()->text()); }

// Passes no filter, so letters reach the check as well.
DialogEmailCodeField::DialogEmailCodeField(common::ShellContext& context, std::function<void()> onChanged,
                                           std::function<void()> readyCallback, QWidget* parent)
    : DialogVerificationCodeField(
          context, context.translate(QStringLiteral("Verification code")),
          context.translate(QStringLiteral("verification_tip")), nullptr,
          codeHandler(common::checkEmailCode,
                      context.translate(QStringLiteral("Email verification code must be 6 characters.")),
                      std::move(onChanged), std::move(readyCallback)),
          parent) {
    setObjectName(QStringLiteral("dialogEmailCodeField"));
    // Asks input methods not to store the code or to suggest words for it.
    edit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

}  // namespace quillmar::widgets
