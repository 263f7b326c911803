#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/common/shell_context.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/utils/timer.h"

class QValidator;

// The text fields of dialogs: one look and one behaviour for labelled fields, passwords and
// verification codes.
namespace quillmar::widgets {

struct DialogTextFieldOptions {
    QString title;
    QString hintText;
    bool obscureText = false;
    std::optional<QString> errorText;
    QString helperText;
    std::optional<Icon> prefixIcon;
    QWidget* suffixIcon = nullptr;
    int maxLength = 0;  // 0: no limit
    QValidator* inputFilter = nullptr;
    bool autofocus = true;
};

// A labelled single-line field; under it the help text (up to 8 lines) and, only while there is
// an error, the error in the theme's error colour at size 12.
class DialogTextField : public QWidget {
  public:
    DialogTextField(common::ShellContext& context, DialogTextFieldOptions options, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setErrorText(const std::optional<QString>& error);
    std::optional<QString> errorText() const;
    void setObscured(bool obscured);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* m_edit;
    QLabel* m_error;
    bool m_autofocus;
    bool m_shown = false;
};

// A password field with a lock in front and a button that shows or hides the text (hidden at start).
class PasswordWidget : public QWidget {
  public:
    PasswordWidget(common::ShellContext& context, bool autoFocus, std::optional<QString> hintText = std::nullopt,
                   std::optional<QString> errorText = std::nullopt, std::optional<QString> title = std::nullopt,
                   QWidget* parent = nullptr);

    DialogTextField* field() const { return m_field; }
    QLineEdit* edit() const { return m_field->edit(); }
    bool passwordVisible() const { return m_passwordVisible; }
    QToolButton* toggle() const { return m_toggle; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refreshToggle();
    common::ShellContext& m_context;
    DialogTextField* m_field;
    QToolButton* m_toggle;
    bool m_passwordVisible = false;
    bool m_autoFocus;
    utils::ScopedTimer m_focusTimer;
};

// A field that keeps its own error text and reports each change of its trimmed text to `onChanged`
// with the whole text and that error holder; the error shown follows the holder afterwards. Takes
// the focus 50 ms after it is first shown.
class DialogVerificationCodeField : public QWidget {
  public:
    using ChangeHandler = std::function<void(const QString& text, SimpleWrapper<std::optional<QString>>& error)>;

    DialogVerificationCodeField(common::ShellContext& context, QString label, std::optional<QString> helperText,
                                QValidator* inputFilter, ChangeHandler onChanged, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_field->edit(); }
    // An error set by the dialog hides the field's own one.
    void setErrorText(const std::optional<QString>& error);
    std::optional<QString> shownError() const { return m_field->errorText(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void textChanged();
    void refreshError();

    DialogTextField* m_field;
    ChangeHandler m_onChanged;
    QString m_lastText;
    SimpleWrapper<std::optional<QString>> m_error{};
    std::optional<QString> m_dialogError;
    utils::ScopedTimer m_focusTimer;
};

// A six-digit two-factor code: only digits pass, and a seventh (pasted) digit shows
// "2FA code must be 6 digits.".
class Dialog2FaField : public DialogVerificationCodeField {
  public:
    Dialog2FaField(common::ShellContext& context, std::optional<QString> title, std::function<void()> onChanged,
                   std::function<void()> readyCallback, QWidget* parent = nullptr);
    bool isReady() const;
};

// A six-character e-mail verification code.
class DialogEmailCodeField : public DialogVerificationCodeField {
  public:
    DialogEmailCodeField(common::ShellContext& context, std::function<void()> onChanged,
                         std::function<void()> readyCallback, QWidget* parent = nullptr);
    QString text() const { return edit()->text(); }
};

}  // namespace quillmar::widgets
