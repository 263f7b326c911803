#pragma once

#include <QString>

// Peer IDs are shown in groups of three digits ("123 456 789") and used without blanks.
namespace quillmar::id_formatter {

// Groups a numeric ID in threes from the right, keeping a trailing "\r" or "/r" marker after the
// digits. Text that is not a 64-bit integer is returned unchanged, blanks included.
QString formatID(const QString& id);

// The ID with every blank (" ") removed; other white space stays.
QString trimID(const QString& id);

// The text of an ID field: shown grouped in threes, read without blanks.
class IDTextEditingController {
  public:
    explicit IDTextEditingController(QString text = {}) : text(std::move(text)) {}
    // The text without blanks.
    QString id() const { return trimID(text); }
    // Stores `id` grouped in threes.
    void setId(const QString& id) { text = formatID(id); }

    QString text;
};

// The editor state a text field hands its input filter: text, selection and composing range,
// all in UTF-16 code units; -1 marks an absent position.
struct EditValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const EditValue&) const = default;
};

// Reformats the ID while the user types. The caret keeps the same number of characters behind
// it, so blanks inserted or removed in front of it move it along.
class IDTextInputFormatter {
  public:
    static EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue);
};

}  // namespace quillmar::id_formatter
