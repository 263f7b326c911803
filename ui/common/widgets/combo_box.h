#pragma once

#include <QColor>
#include <QComboBox>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "ui/common/shell_context.h"

namespace quillmar::desktop {
class MenuRoute;
}

namespace quillmar::widgets {

// A drop-down of texts (`values`), each standing for a key: 42 high with a rounded border and an
// expand-more icon 15 from its right edge, starting at `initialKey` (the first entry when it is
// not among the keys). Its texts are in the theme's title colour, or in the disabled text colour
// when it is not enabled. It opens the window's own menu over itself, raised to elevation 16, with
// one entry per text. Choosing another text calls `onChanged` with the key of the first entry
// showing that text; choosing the text already shown does nothing. Disabled, it cannot be opened.
// The keys and the values are the caller's to pair: lists of unequal length are logged, and
// only the entries that have both are shown.
class ComboBox : public QComboBox {
  public:
    static constexpr int kBoxHeight = 42;
    static constexpr int kIconSize = 20;
    static constexpr int kIconRight = 15;
    static constexpr int kTextInset = 15;
    static constexpr int kFontSize = 15;
    static constexpr double kMenuElevation = 16;

    ComboBox(common::ShellContext& context, QStringList keys, QStringList values, const QString& initialKey,
             std::function<void(const QString& key)> onChanged, bool enabled = true, QWidget* parent = nullptr);
    ~ComboBox() override;

    const QString& currentValue() const { return m_current; }
    // Where the expand-more icon is drawn.
    QRect iconRect() const;

    void showPopup() override;
    void hidePopup() override;

  protected:
    void initStyleOption(QStyleOptionComboBox* option) const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void chosen(int index);
    // A text cut with an ellipsis to `width` at the box's font size.
    QString elided(const QString& text, int width) const;

    common::ShellContext& m_context;
    QStringList m_keys;
    QStringList m_values;
    QString m_current;
    std::function<void(const QString&)> m_onChanged;
    QColor m_textColor;  // of its texts and its icon
    std::shared_ptr<desktop::MenuRoute> m_menu;
};

}  // namespace quillmar::widgets
