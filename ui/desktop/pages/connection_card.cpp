/*
 * Stacks the header, the board and the control panel of one client in a column. The header is made
 * once and updates itself, so its connected time survives, while the board and the panel are made
 * again on each server model notification. Their builders look the client up by ID every time and
 * return null when there is nothing to show.
 */
#include "ui/desktop/pages/connection_card.h"

#include <QVBoxLayout>

#include "ui/desktop/pages/cm_control_panel.h"
#include "ui/desktop/pages/cm_header.h"
#include "ui/desktop/pages/privilege_board.h"
#include "ui/desktop/widgets/rebuild_box.h"

namespace quillmar::desktop::server_page {

namespace {

// Approval plays no part, so a client still waiting for an answer has the board too.
bool showsBoard(const model::Client& client) {
    const model::ClientType type = client.type();
    return type != model::ClientType::file && type != model::ClientType::portForward && !client.disconnected;
}

class ConnectionCard : public QWidget {
  public:
    ConnectionCard(const CmScope& scope, int clientId, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("cmCard:") + QString::number(clientId));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new cm_detail::CmHeader(scope, clientId));
        // The builders run again later and keep this pointer, so the scope has to outlive the
        // card.
        const CmScope* s = &scope;
        auto* board = new RebuildBox([s, clientId]() -> QWidget* {
            const std::shared_ptr<model::Client> client = s->server().clientById(clientId);
            return client && showsBoard(*client) ? new cm_detail::PrivilegeBoard(*s, client) : nullptr;
        });
        auto* panel = new RebuildBox([s, clientId]() -> QWidget* {
            const std::shared_ptr<model::Client> client = s->server().clientById(clientId);
            return client ? new cm_detail::CmControlPanel(*s, client) : nullptr;
        });
        column->addWidget(board);
        column->addWidget(panel, 1);
        m_changes = scope.server().addListener([board, panel] {
            board->rebuild();
            panel->rebuild();
        });
    }

  private:
    model::ChangeNotifier::Subscription m_changes;
};

}  // namespace

QWidget* buildConnectionCard(const CmScope& scope, int clientId, QWidget* parent) {
    return new ConnectionCard(scope, clientId, parent);
}

}  // namespace quillmar::desktop::server_page
