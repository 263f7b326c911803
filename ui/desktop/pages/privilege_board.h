#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/desktop/pages/cm_scope.h"
#include "ui/models/client.h"

namespace quillmar::desktop::cm_detail {

// One permission tile of the board: its label's translation key, the client's flag, the name the
// core knows it by and its icon.
struct PermissionTile {
    const char* label;
    bool model::Client::*field;
    const char* permission;
    const char* icon;
};

// The tiles a client of `type` gets, in order: all six for a remote client, audio and recording
// for a camera client, none for the others.
std::vector<PermissionTile> permissionTiles(model::ClientType type);

// The permissions of a remote or camera client, four tiles per row under "Permissions". A tile
// is highlighted while on; tapping it (through the click guard) sends the new value to the core,
// writes it into the client and shows it at once.
class PrivilegeBoard : public QWidget {
  public:
    PrivilegeBoard(const CmScope& scope, std::shared_ptr<model::Client> client, QWidget* parent = nullptr);

  private:
    void refresh();

    const CmScope& m_scope;
    std::shared_ptr<model::Client> m_client;
    std::vector<std::pair<PermissionTile, QToolButton*>> m_tiles;
};

}  // namespace quillmar::desktop::cm_detail
