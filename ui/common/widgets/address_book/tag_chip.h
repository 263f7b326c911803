#pragma once

// The chip of one address-book tag: the one drawing of a tag wherever tags are chosen.

#include <QAbstractButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "ui/utils/observable.h"

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::address_book {

struct TagChipOptions {
    // The tag's name: the chip's object name is "abTag:" and the name, and the selection holds
    // names.
    QString name;
    // The text shown, the name unless the caller translates it.
    QString text;
    quint32 color = 0;
    // A dot of the tag's colour before the text.
    bool dot = true;
    // The selected tag names; the chip is drawn selected while its name is among them. Shared so
    // that a chip of a dialog can own its list.
    std::shared_ptr<utils::Observable<QStringList>> tags;
    std::function<void()> onTap;
};

// The tag's colour as background while selected, else a dot of that colour before the text. The
// colours are taken when the chip is made: its owner makes it anew when they change.
class TagChip : public QAbstractButton {
  public:
    TagChip(common::ShellContext& context, TagChipOptions options, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool selected() const;
    const QString& name() const { return m_options.name; }

  protected:
    void paintEvent(QPaintEvent* event) override;

    common::ShellContext& m_context;

  private:
    TagChipOptions m_options;
    quint32 m_background;
    quint32 m_textColor;
};

}  // namespace quillmar::address_book
