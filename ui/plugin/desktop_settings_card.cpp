/*
 * Builds the card that shows one plugin and lets the user act on it. The constructor binds
 * rebuild() to the plugin's notifications and then runs it once; a rebuild empties the column,
 * asks the core for the enabled flag and adds the header, the texts and, if the plugin is
 * installed and enabled, the option section. Install and uninstall only send a request, and the
 * card changes when the plugin notifies, whereas toggling the enabled flag rebuilds the card at
 * once. Whether the option section is open is kept in the card, so it outlasts rebuilds.
 */
#include "ui/plugin/desktop_settings_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_context.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/plugin/location_item.h"
#include "ui/plugin/manager.h"
#include "ui/plugin/model.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {
namespace {

constexpr const char* kTarget = "ui::plugin";

constexpr int kNamePixels = 18;
constexpr int kVersionPixels = 12;

// The texts come from the plugin's metadata, so markup in them is shown as typed instead of being
// rendered. The label has no parent yet; adding it to a layout gives it one.
QLabel* plainLabel(const QString& text, const char* name, std::optional<int> pixelSize = std::nullopt) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pixelSize) label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(*pixelSize));
    return label;
}

}  // namespace

// The card shares ownership of the plugin, so the entry stays valid after PluginManager replaces
// its list. Later reports go to the new entry with the same id, so a new list needs new cards.
DesktopSettingsCard::DesktopSettingsCard(UiInstance& instance, std::shared_ptr<PluginInfo> plugin, QWidget* parent)
    : QFrame(parent), m_instance(instance), m_plugin(std::move(plugin)), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("pluginCard"));
    setProperty("pluginId", m_plugin->meta.id);
    setMaximumWidth(kMaxWidth);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    common::ShellContext& context = common::ShellWindow::of(m_instance).context();
    auto paintBackground = [this, &context] {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, theme::toColor(context.themeData().cardColor));
        setPalette(colours);
    };
    paintBackground();
    // The lambda is copied into the binding and so outlasts this constructor, but it holds the
    // context by reference.
    context.brightness.bind(this, [paintBackground](theme::Brightness) { paintBackground(); });
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(6);
    m_plugin->bind(this, [this] { rebuild(); });
    rebuild();
}

void DesktopSettingsCard::rebuild() {
    // A button of the card may be what asked for the rebuild.
    takeOutWidgets(m_column);
    // The flag is read before header() and the options test below, since both depend on it. A
    // failed call counts as disabled: the card then offers "Enable" and shows no options.
    try {
        m_enabled = native_model::PlatformFFI::of(m_instance).ffiBind().pluginIsEnabled(m_plugin->meta.id);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "plugin_is_enabled of '{}' failed: {}", m_plugin->meta.id.toStdString(), e.what());
        m_enabled = false;
    }
    m_column->addWidget(header());
    m_column->addWidget(plainLabel(m_plugin->meta.author, "pluginAuthor"));
    m_column->addWidget(plainLabel(m_plugin->meta.description, "pluginDescription"));
    if (m_plugin->installed() && m_enabled) m_column->addWidget(options());
}

// Chooses the buttons from the plugin's state. With nothing installed there is only "Install";
// with "1.0" installed and "1.2" listed there are "Update", "Uninstall" and the enable or disable
// button; with "1.2" installed, "Update" is left out.
QWidget* DesktopSettingsCard::header() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* title = plainLabel(m_plugin->meta.name, "pluginName", kNamePixels);
    title->setWordWrap(false);
    row->addWidget(title);
    auto* version = plainLabel(m_plugin->meta.version, "pluginVersion", kVersionPixels);
    version->setWordWrap(false);
    row->addWidget(version, 0, Qt::AlignBottom);
    row->addStretch(1);
    common::ShellContext& context = common::ShellWindow::of(m_instance).context();
    auto addButton = [&context, row](const char* text, const char* name, bool outlined, std::function<void()> action) {
        QPushButton* button =
            widgets::dialogButton(context, QLatin1String(text), std::move(action), std::nullopt, outlined);
        button->setObjectName(QLatin1String(name));
        // Inside a dialog, Enter could otherwise press an auto-default button and start an install
        // or uninstall unasked.
        button->setAutoDefault(false);
        row->addWidget(button);
    };
    if (!m_plugin->installed()) {
        addButton("Install", "pluginInstall", false, [this] { install(true); });
        return header;
    }
    // "Update" asks for the listed version: an install, which replaces the installed one.
    if (m_plugin->needUpdate()) addButton("Update", "pluginUpdate", false, [this] { install(true); });
    addButton("Uninstall", "pluginUninstall", true, [this] { install(false); });
    addButton(m_enabled ? "Disable" : "Enable", "pluginEnable", true, [this] { toggleEnabled(); });
    return header;
}

// Builds a toggle above a collapsible body. The section is made anew at every rebuild, so its
// first look is taken from m_optionsOpen.
QWidget* DesktopSettingsCard::options() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("pluginOptions"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 6, 0, 0);
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("pluginOptionsToggle"));
    toggle->setText(QStringLiteral("Options"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(m_optionsOpen ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    column->addWidget(toggle);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 0, 0, 0);
    body->setVisible(m_optionsOpen);
    column->addWidget(body);
    QObject::connect(toggle, &QToolButton::clicked, body, [this, toggle, body] {
        m_optionsOpen = !m_optionsOpen;
        body->setVisible(m_optionsOpen);
        toggle->setArrowType(m_optionsOpen ? Qt::DownArrow : Qt::RightArrow);
    });
    // The controls follow the settings location: they go as soon as the plugin leaves it (a
    // disable), and come when its descriptions arrive after the card was built.
    auto fill = [this, bodyColumn] {
        // Emptying the column first keeps a repeated run from adding the controls twice. When no
        // model is found the body stays empty, though the toggle remains.
        takeOutWidgets(bodyColumn);
        if (std::shared_ptr<PluginModel> descriptors = model::getPluginModel(m_instance, m_plugin->meta.id)) {
            bodyColumn->addWidget(new PluginItem(m_instance, m_plugin->meta.id,
                                                 ItemPlace{.location = QString::fromLatin1(kLocationSettings),
                                                           .peerId = {},
                                                           .ffi = {},
                                                           .form = ItemForm::plain,
                                                           .host = nullptr},
                                                 std::move(descriptors)));
        }
    };
    // The body, not the card, is passed as the binding's owner, because fill writes into the
    // body's column and each rebuild of the card makes a new body.
    model::locationModel(m_instance, QString::fromLatin1(kLocationSettings))->bind(body, fill);
    fill();
    return section;
}

// Serves both directions, with the flag telling the core which one is meant. A failure can show up
// in two ways, as an exception from the call itself or as an error once the future settles, and
// each is logged.
void DesktopSettingsCard::install(bool install) {
    try {
        const async::Future<void> sent =
            native_model::PlatformFFI::of(m_instance).ffiBind().pluginInstall(m_plugin->meta.id, install);
        // The callback holds copies of the future and the id, not the card, so it can still run
        // after the card is gone.
        sent.onSettled([sent, id = m_plugin->meta.id] {
            if (sent.error()) VORN_DEBUG(kTarget, "plugin_install of '{}' failed", id.toStdString());
        });
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "plugin_install of '{}' failed: {}", m_plugin->meta.id.toStdString(), e.what());
    }
}

void DesktopSettingsCard::toggleEnabled() {
    const QString id = m_plugin->meta.id;
    // The plugin's controls go from every location before the core is told, so none can act on a
    // plugin that is being disabled.
    if (m_enabled) model::clearPlugin(m_instance, id);
    try {
        native_model::PlatformFFI::of(m_instance).ffiBind().pluginEnable(id, !m_enabled);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "plugin_enable of '{}' failed: {}", id.toStdString(), e.what());
    }
    // PluginInfo holds no enabled flag, so the card is rebuilt directly here. rebuild() reads the
    // flag again, so if the core refused the change the button keeps its former text.
    rebuild();
}

}  // namespace quillmar::plugin
