#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "ui/common/shell_context.h"

namespace quillmar::desktop::settings {

// What one port-like row edits: the switch option that shows it, the global option it stores, its
// label and the hint of its empty field.
struct OptionValueRowSpec {
    QString switchOption;
    QString valueOption;
    QString label;
    QString hint;
};

// The row under a switch of the Security tab (the direct-access port, the disconnection timeout):
// hidden while the switch option is off; a field of 95 that keeps only a number from 0 to 65535
// without leading zeros (any other edit empties it) and "Apply", which stores the text as typed,
// empty included, and is enabled only after an edit. Locked or with the value option fixed, the
// row is shown faded and does nothing. The values are read when the row is made.
class OptionValueRow : public QWidget {
  public:
    OptionValueRow(common::ShellContext& context, OptionValueRowSpec spec, bool editable, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* apply() const { return m_apply; }

  private:
    void edited(const QString& text);
    void store();
    void refreshApply();

    common::ShellContext& m_context;
    OptionValueRowSpec m_spec;
    bool m_switchOn = false;
    bool m_editable = false;
    bool m_fixed = false;
    bool m_edited = false;
    QLineEdit* m_field;
    QPushButton* m_apply;
};

}  // namespace quillmar::desktop::settings
