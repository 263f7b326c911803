#pragma once

// What the remote toolbar's widget tests share: a session in the App's real window with a page
// that hosts the toolbar, the page's pointer-over-image slot, and the shown toolbar menus read as
// labels and chosen by label.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "tests/ui/support/session_window_fixture.h"
#include "tests/ui/widgets/toolbar_test_support.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/remote_toolbar.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"

namespace quillmar::testing {

// An item's label: its texts; "(o) " / "( ) " before a radio entry, "[x] " / "[ ] " before a check
// entry, "(x) " before a disabled one, " >" after a submenu, "---" for a divider. A part of the
// menu that holds several entries gives one label per entry.
inline void itemLabels(QWidget* item, QStringList& out);

inline QString textsOf(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->pixmap().isNull()) texts << label->text().trimmed();
    return texts.join(QLatin1Char(' '));
}

inline QList<QWidget*> layoutWidgets(QWidget* widget) {
    QList<QWidget*> out;
    if (QLayout* layout = widget->layout())
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = layout->itemAt(i)->widget()) out << w;
    return out;
}

inline void itemLabels(QWidget* item, QStringList& out) {
    const QString name = item->objectName();
    if (name == QLatin1String("popupMenuDivider")) {
        out << QStringLiteral("---");
    } else if (name == QLatin1String("menuEntryButton")) {
        auto* action = item->findChild<QPushButton*>(QStringLiteral("menuEntryAction"));
        QString prefix;
        if (item->findChild<QWidget*>(QStringLiteral("toolbarRadioChecked"))) prefix = QStringLiteral("(o) ");
        if (item->findChild<QWidget*>(QStringLiteral("toolbarRadio"))) prefix = QStringLiteral("( ) ");
        out << (action && action->isEnabled() ? QString() : QStringLiteral("(x) ")) + prefix + textsOf(item);
    } else if (name == QLatin1String("menuEntrySwitch")) {
        auto* box = item->findChild<QCheckBox*>(QStringLiteral("menuEntryCheckbox"));
        out << (box->isEnabled() ? QString() : QStringLiteral("(x) ")) +
                   (box->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + textsOf(item);
    } else if (name == QLatin1String("toolbarSubmenu")) {
        out << textsOf(item).remove(QStringLiteral(" \u203A")) + QStringLiteral(" >");
    } else if (name == QLatin1String("toolbarSection") || layoutWidgets(item).size() > 0) {
        for (QWidget* child : layoutWidgets(item)) itemLabels(child, out);
    }
}

// The topmost toolbar menu shown over `root`.
inline desktop::PopupMenu* topMenu(QWidget& root) {
    desktop::PopupMenu* top = nullptr;
    // The menu has no meta-object of its own: found by name.
    for (QWidget* widget : root.findChildren<QWidget*>(QStringLiteral("popupMenu")))
        if (auto* menu = dynamic_cast<desktop::PopupMenu*>(widget); menu && menu->isVisible()) top = menu;
    return top;
}

inline QStringList shownMenuLabels(QWidget& root) {
    QStringList out;
    if (desktop::PopupMenu* menu = topMenu(root))
        for (QWidget* item : menu->items()) itemLabels(item, out);
    return out;
}

// The clickable of the topmost menu's entry whose label, without its marks, is `label`.
inline QAbstractButton* shownEntry(QWidget& root, const QString& label) {
    desktop::PopupMenu* menu = topMenu(root);
    if (!menu) return nullptr;
    QList<QWidget*> pending = menu->items();
    while (!pending.isEmpty()) {
        QWidget* item = pending.takeFirst();
        const QString name = item->objectName();
        if (name == QLatin1String("toolbarSection") ||
            (name != QLatin1String("menuEntryButton") && name != QLatin1String("menuEntrySwitch") &&
             name != QLatin1String("toolbarSubmenu") && !layoutWidgets(item).isEmpty())) {
            pending = layoutWidgets(item) + pending;
            continue;
        }
        QString text = textsOf(item);
        if (name == QLatin1String("toolbarSubmenu")) text.remove(QStringLiteral(" \u203A"));
        if (text != label) continue;
        if (name == QLatin1String("menuEntryButton"))
            return item->findChild<QPushButton*>(QStringLiteral("menuEntryAction"));
        if (name == QLatin1String("menuEntrySwitch"))
            return item->findChild<QPushButton*>(QStringLiteral("menuEntryRow"));
        return qobject_cast<QAbstractButton*>(item);
    }
    return nullptr;
}

class ToolbarWidgetTest : public SessionWindowTest {
  public:
    ToolbarWidgetTest() {
        root.resize(1000, 640);
        page = new QWidget(&root);
        page->setGeometry(root.rect());
        root.show();
        ffi->canvasModel->size = QSizeF(1000, 600);
    }

    // The page and its toolbar go before the session and the window, as in a session page.
    ~ToolbarWidgetTest() override {
        delete page;
        settle();
    }

    // Starts the session first when the test has not: a start sets the connection type.
    void describe(const Peer& peer) {
        if (ffi->id.isEmpty()) start();
        describePeer(*ffi, peer);
    }
    QStringList callsOf(const std::string& op) const { return sessionCallsOf(script, op); }

    // Starts the session first when the test has not.
    remote_toolbar::RemoteToolbar* makeToolbar() {
        if (ffi->id.isEmpty()) start();
        toolbar = new remote_toolbar::RemoteToolbar(
            *instance, ffi->id, ffi, state,
            remote_toolbar::ImageHoverSlot{.set =
                                               [this](int key, std::function<void(bool)> listener) {
                                                   hoverKey = key;
                                                   hover = std::move(listener);
                                               },
                                           .clear =
                                               [this](int key) {
                                                   if (key == hoverKey) hover = nullptr;
                                               }},
            page);
        toolbar->show();
        settle();
        return toolbar;
    }

    template <class T = QWidget>
    T* find(const QString& objectName) {
        settle();
        return root.findChild<T*>(objectName);
    }

    // Presses a button of the bar (or any button of the window) by object name.
    void press(const QString& objectName) {
        auto* button = find<QAbstractButton>(objectName);
        ASSERT_NE(button, nullptr) << objectName.toStdString();
        button->click();
        settle();
    }

    // The topmost menu shown (after the event loop settled, unless `now`).
    desktop::PopupMenu* shownMenu(bool now = false) {
        if (!now) settle();
        return topMenu(root);
    }
    QStringList menuLabels(bool now = false) {
        if (!now) settle();
        return shownMenuLabels(root);
    }
    // The clickable of the shown entry whose label, without its marks, is `label`.
    QAbstractButton* entry(const QString& label) {
        settle();
        return shownEntry(root, label);
    }
    void choose(const QString& label) {
        QAbstractButton* button = entry(label);
        ASSERT_NE(button, nullptr) << label.toStdString() << " in " << menuLabels().join(" | ").toStdString();
        button->click();
        settle();
    }

    QWidget* page = nullptr;
    toolbar::ToolbarState state{*instance};
    remote_toolbar::RemoteToolbar* toolbar = nullptr;
    std::function<void(bool)> hover;
    int hoverKey = 0;
};

}  // namespace quillmar::testing
