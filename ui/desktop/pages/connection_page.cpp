/*
 * Assembles the page once, in its constructor, and keeps no state or handlers of its own: the
 * layout owns the arrangement, and later behaviour lies in the child widgets.
 */
#include "ui/desktop/pages/connection_page.h"

#include <QVBoxLayout>

#include "ui/common/shell_window.h"
#include "ui/common/widgets/divider.h"
#include "ui/common/widgets/peers/peer_tab_page.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

ConnectionPage::ConnectionPage(UiInstance& instance, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectionPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new widgets::Divider(common::ShellWindow::of(instance).context(), QStringLiteral("connectionPageDivider")));
    // The stretch of 1 gives this child the height left over by the divider.
    column->addWidget(new peer_tab_page::PeerTabPage(instance, this), 1);
}

}  // namespace quillmar::desktop
