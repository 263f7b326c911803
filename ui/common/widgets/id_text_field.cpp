/*
 * Regroups an ID as the user edits it. Each edit goes through the formatter with the previously
 * recorded text and the caret, and the result is written back.
 */
#include "ui/common/widgets/id_text_field.h"

#include "ui/common/formatter/id_formatter.h"

namespace quillmar::widgets {

IdTextField::IdTextField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("idField"));
    connect(this, &QLineEdit::textEdited, this, &IdTextField::edited);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_lastText = text; });
}

QString IdTextField::id() const { return id_formatter::trimID(text()); }

void IdTextField::setId(const QString& id) { setText(id_formatter::formatID(id)); }

void IdTextField::edited(const QString& text) {
    const int caret = cursorPosition();
    const id_formatter::EditValue oldValue{m_lastText, -1, -1, -1, -1};
    const id_formatter::EditValue newValue{text, caret, caret, -1, -1};
    const id_formatter::EditValue out = id_formatter::IDTextInputFormatter::formatEditUpdate(oldValue, newValue);
    if (out.text != text) {
        // setText emits textChanged but not textEdited, so this does not call edited again. It
        // also moves the caret, which is therefore set afterwards.
        setText(out.text);
    }
    setCursorPosition(out.selectionExtent);
}

void updateTextAndPreserveSelection(QLineEdit* field, const QString& text) {
    // Read before setText, which clears the selection.
    const bool hadSelection = field->hasSelectedText();
    field->setText(text);
    field->deselect();
    if (hadSelection) {
        field->setSelection(0, static_cast<int>(text.size()));
    }
}

}  // namespace quillmar::widgets
