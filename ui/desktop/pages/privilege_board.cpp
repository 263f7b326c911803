/*
 * Builds a grid of toggle buttons for a client's permissions and keeps their look in step with the
 * flags in the shared client object. The client's type picks the tiles from a fixed table, and a
 * member pointer in each tile links its button to one flag. A click goes through the guard, then
 * to the core, then into the flag, and refresh() repaints from the flags. The buttons hold no
 * truth of their own, so code that changes a flag must call refresh() for it to show.
 */
#include "ui/desktop/pages/privilege_board.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/cm_click_guard.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace quillmar::desktop::cm_detail {

namespace {

constexpr int kTilesPerRow = 4;
constexpr int kTileSize = 48;
constexpr int kTileIconSize = 26;
constexpr QRgb kTileOn = 0xFF0071FF;
constexpr QRgb kTileOff = 0xFF606060;

// clang-format off
const PermissionTile kTiles[] = {
    {"Enable keyboard/mouse",      &model::Client::keyboard,  "keyboard",  ":/assets/keyboard.svg"},
    {"Enable clipboard",           &model::Client::clipboard, "clipboard", ":/assets/cm_clipboard.svg"},
    {"Enable audio",               &model::Client::audio,     "audio",     ":/assets/cm_audio.svg"},
    {"Enable file copy and paste", &model::Client::file,      "file",      ":/assets/cm_file_upload.svg"},
    {"Enable remote restart",      &model::Client::restart,   "restart",   ":/assets/cm_restart.svg"},
    {"Enable recording session",   &model::Client::recording, "recording", ":/assets/cm_videocam.svg"},
};
// clang-format on

}  // namespace

std::vector<PermissionTile> permissionTiles(model::ClientType type) {
    switch (type) {
        case model::ClientType::remote:
            return {std::begin(kTiles), std::end(kTiles)};
        case model::ClientType::camera:
            // Indexes 2 and 5 are audio and recording; moving rows in the table would silently
            // hand a camera client other permissions.
            return {kTiles[2], kTiles[5]};
        case model::ClientType::file:
        case model::ClientType::portForward:
            break;
    }
    return {};
}

// The scope is kept by reference and used by later clicks and tooltips, so it must outlive the
// board, while the client is shared.
PrivilegeBoard::PrivilegeBoard(const CmScope& scope, std::shared_ptr<model::Client> client, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_client(std::move(client)) {
    setObjectName(QStringLiteral("cmPrivilegeBoard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    auto* title = new QLabel(scope.tr(QStringLiteral("Permissions")));
    title->setObjectName(QStringLiteral("cmPermissionsTitle"));
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const std::vector<PermissionTile> tiles = permissionTiles(m_client->type());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const PermissionTile tile = tiles[i];
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("cmPermission:") + QLatin1String(tile.permission));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kTileSize, kTileSize);
        // Drawn at 52 pixels for a 26-pixel icon, which leaves detail for screens of higher
        // density.
        button->setIcon(QIcon(widgets::svgPixmap(QString::fromLatin1(tile.icon), kTileIconSize * 2, Qt::white)));
        button->setIconSize(QSize(kTileIconSize, kTileIconSize));
        // The flag is read when the text is asked for, so the tooltip follows changes without
        // being rebuilt.
        new DelayedTooltip(button, scope.context.timers, 0, [this, tile] {
            const bool on = (*m_client).*tile.field;
            return plainTooltip(m_scope.tr(QString::fromLatin1(tile.label)) + QStringLiteral(": ") +
                                (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
        });
        connect(button, &QToolButton::clicked, this, [this, tile] {
            // The shown state changes only when the guarded action runs.
            refresh();
            // The action may run after the board has gone, so it holds the client and the session
            // object itself and watches the board through a pointer that turns null.
            QPointer<PrivilegeBoard> self(this);
            std::shared_ptr<model::Client> client = m_client;
            std::shared_ptr<model::FFI> ffi = m_scope.ffi;
            server_page::guarded(m_scope, client->id, [self, client, ffi, tile] {
                // The new value comes from the flag at the time the action runs, not at the click.
                // The core is told first: should that call throw, the flag keeps its old value.
                const bool value = !((*client).*tile.field);
                (void)ffi->bridge().cmSwitchPermission(client->id, QString::fromLatin1(tile.permission), value);
                (*client).*tile.field = value;
                if (self) {
                    self->refresh();
                }
            });
        });
        // Tile 5 lands in row 1, column 1, as 5 / 4 is 1 with 1 left over; six tiles fill one row
        // and half of the next.
        grid->addWidget(button, static_cast<int>(i) / kTilesPerRow, static_cast<int>(i) % kTilesPerRow);
        m_tiles.emplace_back(tile, button);
    }
    column->addLayout(grid);
    scope.context.brightness.bind(this, [this](theme::Brightness) { refresh(); });
    refresh();
}

// Sets every button from its flag, so it can be called at any time and repeated without harm.
void PrivilegeBoard::refresh() {
    const QColor on = QColor::fromRgba(kTileOn);
    for (const auto& [tile, button] : m_tiles) {
        const bool value = (*m_client).*tile.field;
        button->setChecked(value);
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }")
                                  .arg((value ? on : QColor::fromRgba(kTileOff)).name(QColor::HexArgb)));
    }
}

}  // namespace quillmar::desktop::cm_detail
