#pragma once

#include <QAbstractButton>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::desktop {
class MenuEntryButton;
}

namespace quillmar::address_book {

// A menu entry showing `text` (a label named `objectName`) that closes the menu when clicked and
// then runs `action`.
std::shared_ptr<desktop::MenuEntryButton> getEntry(const QString& text, const QString& objectName,
                                                   std::function<void()> action);

struct AddressBookTagOptions {
    QString name;
    // The selected tag names; the chip is drawn selected while its name is among them. Shared so
    // that a chip of a dialog can own its list.
    std::shared_ptr<utils::Observable<QStringList>> tags;
    std::function<void()> onTap;
    // A secondary click or a long press offers rename, colour and delete; never for "Untagged".
    bool showActionMenu = false;
};

// One tag of the current book as a chip: the tag's colour as background while selected, else a
// dot of that colour before the name. Its menu changes the tag through the window's book model.
class AddressBookTag : public QAbstractButton {
  public:
    // A primary press held this long opens the menu instead of tapping.
    static constexpr int kLongPressMs = 500;

    AddressBookTag(UiInstance& instance, AddressBookTagOptions options, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool selected() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool offersMenu() const;
    void showMenu();

    UiInstance& m_instance;
    common::ShellContext& m_context;
    std::weak_ptr<model::FFI> m_ffi;
    AddressBookTagOptions m_options;
    // Taken when the chip is made: its owner makes it anew when the book's tags, colours or the
    // theme change, and a chip may be painted once more while its window shuts down.
    QString m_text;
    quint32 m_color;
    quint32 m_background;
    quint32 m_textColor;
    QPointF m_menuPosition;
    utils::ScopedTimer m_longPress;
    bool m_longPressed = false;
};

}  // namespace quillmar::address_book
