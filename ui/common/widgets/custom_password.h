#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "ui/common/password_rules.h"
#include "ui/common/shell_context.h"
#include "ui/utils/observable.h"

namespace quillmar::widgets {

// Three bars 8 high and a label showing how strong a password is, following its observable text:
// grey bars and no label while it is empty; one yellow bar "Weak", two blue "Medium" or three green
// "Strong" by the estimate against the two thresholds.
class PasswordStrengthIndicator : public QWidget {
  public:
    PasswordStrengthIndicator(common::ShellContext& context, const utils::Observable<QString>& password,
                              double weakMedium = 0.33, double mediumStrong = 0.67, QWidget* parent = nullptr);

    common::StrengthLevel level() const { return m_level; }
    // The colours of the three bars (ARGB), left to right.
    std::array<quint32, 3> barColors() const;
    QString label() const { return m_label->text(); }

  private:
    void refresh(const QString& password);

    common::ShellContext& m_context;
    double m_weakMedium;
    double m_mediumStrong;
    common::StrengthLevel m_level = common::StrengthLevel::none;
    QWidget* m_bars[3] = {};
    QLabel* m_label;
};

}  // namespace quillmar::widgets
