#pragma once

#include <QWidget>

#include "ui/desktop/pages/cm_scope.h"

namespace quillmar::desktop::server_page {

// The tab page of one client, kept for as long as the client has its tab: its header (whose
// clock runs on while the tab is not shown), its permission board (none for file and
// port-forward clients and for disconnected ones) and its control panel at the bottom. The board
// and the panel are made again whenever the server model notifies.
QWidget* buildConnectionCard(const CmScope& scope, int clientId, QWidget* parent = nullptr);

}  // namespace quillmar::desktop::server_page
