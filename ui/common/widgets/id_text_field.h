#pragma once

#include <QLineEdit>
#include <QString>

namespace quillmar::widgets {

// A peer-ID field: it groups the digits while the user types (keeping the caret's distance from
// the end) and reads the ID back without blanks.
class IdTextField : public QLineEdit {
  public:
    explicit IdTextField(QWidget* parent = nullptr);

    QString id() const;
    void setId(const QString& id);

  private:
    void edited(const QString& text);
    QString m_lastText;
};

// Replaces a field's text; when the field had a selection, the whole new text is selected,
// otherwise there is no caret position kept.
void updateTextAndPreserveSelection(QLineEdit* field, const QString& text);

}  // namespace quillmar::widgets
