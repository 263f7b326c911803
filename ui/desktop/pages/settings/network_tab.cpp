/*
 * Builds the network settings page: a scroll area around a column with a lock bar on top and,
 * below it, a card of up to two rows. Each row opens its dialog through a spawned task. The lock
 * bar and the card share one observable flag: the bar's callback sets it to false, and the card,
 * bound to the flag, becomes usable. The flag starts as the core's installed state, so a copy that
 * isn't installed begins unlocked.
 */
#include "ui/desktop/pages/settings/network_tab.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/divider.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/server_settings_dialog.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/settings/proxy_dialog.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::settings {

namespace {

constexpr int kBottomSpace = 15;
constexpr int kEntryIconSize = 20;
constexpr int kEntrySide = 16;
constexpr int kEntryRadius = 10;
// Equal to kEntrySide, so the divider starts level with the row's padded content.
constexpr int kDividerIndent = 16;

// A list row of the network card: its icon in the accent colour and the translated title. Its
// object name is "networkEntry:<title>".
QPushButton* entry(SettingsContext& context, widgets::Icon icon, const QString& title, std::function<void()> onTap) {
    common::ShellContext& shell = context.shell();
    auto* button = new QPushButton(shell.translate(title));
    // The name uses the untranslated title, so it stays the same in every language.
    button->setObjectName(QStringLiteral("networkEntry:") + title);
    button->setFlat(true);
    // Inside a QDialog a push button is auto-default, and Enter could then trigger a row.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(widgets::iconPixmap(icon, kEntryIconSize, theme::toColor(shell.themeData().secondary))));
    button->setIconSize(QSize(kEntryIconSize, kEntryIconSize));
    // With the constants above, the padding becomes "10px 16px" and the radius 10px.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-size: 15px; padding: 10px %1px; "
                                         "border-radius: %2px; }")
                              .arg(kEntrySide)
                              .arg(kEntryRadius));
    // The button is also the connection's context object, so the handler goes away with it.
    QObject::connect(button, &QPushButton::clicked, button, std::move(onTap));
    return button;
}

QWidget* indentedDivider(common::ShellContext& shell) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(kDividerIndent, 0, kDividerIndent, 0);
    row->addWidget(new widgets::Divider(shell, QStringLiteral("networkDivider")));
    return holder;
}

// The card, or null when the build hides both entries.
QWidget* networkCard(SettingsContext& context) {
    common::ShellCore& core = context.core();
    // Only an exact "Y" hides an entry; an empty answer or any other text leaves it visible.
    const bool hideServer = core.mainGetBuildinOption(QStringLiteral("hide-server-settings")) == QLatin1String("Y");
    const bool hideProxy = core.mainGetBuildinOption(QStringLiteral("hide-proxy-settings")) == QLatin1String("Y");
    if (hideServer && hideProxy) {
        return nullptr;
    }
    // The click handlers capture this by reference, so the dialog manager must outlive the rows.
    widgets::OverlayDialogManager& dialogs = context.dialogs();
    std::vector<QWidget*> rows;
    if (!hideServer) {
        rows.push_back(entry(context, widgets::Icon::hardDrive, QStringLiteral("ID/Relay Server"),
                             [&dialogs] { utils::spawn(dialog::showServerSettings(dialogs), "server settings"); }));
    }
    // The divider needs a row on both sides: with only the server entry hidden, the card holds the
    // proxy row alone.
    if (!hideServer && !hideProxy) {
        rows.push_back(indentedDivider(context.shell()));
    }
    if (!hideProxy) {
        rows.push_back(entry(context, widgets::Icon::transfer, QStringLiteral("Socks5/Http(s) Proxy"), [&dialogs] {
            utils::spawn(desktop_setting_page::changeSocks5Proxy(dialogs), "proxy settings");
        }));
    }
    auto* card = new Card(context.shell(), QStringLiteral("Network"), rows);
    card->setObjectName(QStringLiteral("networkCard"));
    return card;
}

}  // namespace

QWidget* makeNetworkTab(SettingsContext& context) {
    // Taken once for the tab's life: the page keeps its tabs, so an unlock lasts until it closes.
    auto locked = std::make_shared<utils::Observable<bool>>(context.core().mainIsInstalled());
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("networkTabColumn"));
    column->setStyleSheet(QStringLiteral("QWidget#networkTabColumn { background: transparent; }"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, kBottomSpace);
    // The callback shares ownership of the flag and only ever clears it; nothing on this page sets
    // it back to true.
    layout->addWidget(
        new Lock(context, locked, QStringLiteral("Unlock Network Settings"), [locked] { locked->set(false); }));
    // With both entries hidden there is no card, and the page shows just the lock bar.
    if (QWidget* card = networkCard(context)) {
        // The lock bar keeps its own margins; the card below it stands as far in as on every tab.
        auto* inset = new QVBoxLayout;
        inset->setContentsMargins(Card::kInset, Card::kInset, 0, 0);
        inset->addWidget(card);
        layout->addLayout(inset);
        auto showLocked = [card](bool on) {
            widgets::preventMouseKey(card, on);
            // Disabling the card also disables its child rows, which covers keyboard use and gives
            // them the disabled look.
            card->setEnabled(!on);
        };
        // Applies the starting state directly, before the binding passes on later changes.
        showLocked(locked->value());
        locked->bind(card, showLocked);
    }
    // Takes up the spare height, so the bar and card stay at the top.
    layout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("networkTab"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The window's background shows through, in either theme.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#networkTab { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the column, whose layout must already be set by now.
    scroll->setWidget(column);
    return scroll;
}

}  // namespace quillmar::desktop::settings
