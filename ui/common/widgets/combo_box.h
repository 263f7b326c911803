#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <functional>

#include "ui/common/shell_context.h"

namespace quillmar::widgets {

// A drop-down of texts (`values`), each standing for a key: 42 high with a rounded border,
// starting at `initialKey` (the first entry when it is not among the keys). Choosing another
// text calls `onChanged` with the key of the first entry showing that text; choosing the text
// already shown does nothing. Disabled, it cannot be opened.
class ComboBox : public QComboBox {
  public:
    ComboBox(common::ShellContext& context, QStringList keys, QStringList values, const QString& initialKey,
             std::function<void(const QString& key)> onChanged, bool enabled = true, QWidget* parent = nullptr);

    const QString& currentValue() const { return m_current; }

  private:
    void chosen(int index);

    QStringList m_keys;
    QStringList m_values;
    QString m_current;
    std::function<void(const QString&)> m_onChanged;
};

}  // namespace quillmar::widgets
