#pragma once

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

#include "ui/common/widgets/address_book/tag_chip.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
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

// One tag of the current book as a chip in the book's colour of the tag. Its menu changes the tag
// through the window's book model.
class AddressBookTag : public TagChip {
  public:
    // A primary press held this long opens the menu instead of tapping.
    static constexpr int kLongPressMs = 500;

    AddressBookTag(UiInstance& instance, AddressBookTagOptions options, QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool offersMenu() const;
    void showMenu();

    UiInstance& m_instance;
    std::weak_ptr<model::FFI> m_ffi;
    bool m_showActionMenu;
    QPointF m_menuPosition;
    utils::ScopedTimer m_longPress;
    bool m_longPressed = false;
};

}  // namespace quillmar::address_book
