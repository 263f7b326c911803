/*
 * Builds two toolbar items: the submenu of control actions and the button that shows or hides the
 * mobile actions overlay. The submenu takes its entries from the shared toolbar controls through a
 * weakly held session. The mobile button is made anew whenever the overlay's visibility changes,
 * because its colours and its press action are fixed when it is built.
 */
#include "ui/desktop/widgets/toolbar_menus/control_menu.h"

#include <QHBoxLayout>
#include <QPointer>

#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/models/ffi.h"

namespace quillmar::remote_toolbar {

QWidget* makeControlMenu(const std::shared_ptr<model::FFI>& ffi) {
    std::weak_ptr<model::FFI> weak = ffi;
    auto* button = new IconSubmenuButton(
        ffi,
        [weak]() -> Entries {
            auto session = weak.lock();
            // A session that has ended gives an empty menu.
            if (!session) return {};
            return entriesOf(*session, toolbar::toolbarControls(session->id, *session));
        },
        QStringLiteral("Control Actions"), IconSubmenuButtonOptions{.svg = QStringLiteral("assets/actions.svg")});
    button->setObjectName(QStringLiteral("toolbarControlMenu"));
    return button;
}

QWidget* makeMobileActionMenu(const std::shared_ptr<model::FFI>& ffi) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("toolbarMobileActions"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // The closures below keep the dialogs and the context by reference, so both must outlive the
    // holder.
    widgets::OverlayDialogManager& dialogs = common::sessionDialogs(*ffi);
    common::ShellContext& context = contextOf(*ffi);
    auto current = std::make_shared<QPointer<QWidget>>();
    auto rebuild = [holder, layout, current, &dialogs, &context](bool visible) {
        // Deferred, because pressing the old button changes the visibility and so can lead here
        // while its press is still being handled.
        if (*current) (*current)->deleteLater();
        auto* button = new IconMenuButton(
            context,
            IconMenuButtonOptions{
                .svgPath = QStringLiteral("assets/actions_mobile.svg"),
                .tooltip = QStringLiteral("Mobile Actions"),
                .color = QColor::fromRgba(visible ? ToolbarTheme::activeColor : ToolbarTheme::inactiveColor),
                .hoverColor =
                    QColor::fromRgba(visible ? ToolbarTheme::activeHoverColor : ToolbarTheme::hoverInactiveColor),
                .onPressed = [&dialogs, visible] { dialogs.setMobileActionsOverlayVisible(!visible); },
            },
            holder);
        button->setObjectName(QStringLiteral("toolbarMobileActionsButton"));
        layout->addWidget(button);
        *current = button;
    };
    // Later changes rebuild the button; the direct call below makes the first one from the present
    // value.
    dialogs.mobileActionsOverlayVisible().bind(holder, rebuild);
    rebuild(dialogs.mobileActionsOverlayVisible().value());
    return holder;
}

}  // namespace quillmar::remote_toolbar
