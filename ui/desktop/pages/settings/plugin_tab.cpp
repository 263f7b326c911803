/*
 * Builds a scrolling column of plugin cards and refills it through a callback bound to the plugin
 * manager. The request to list the plugins again is started first and not awaited, so the first
 * fill shows what the manager holds at that moment.
 */
#include "ui/desktop/pages/settings/plugin_tab.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/plugin/desktop_settings_card.h"
#include "ui/plugin/location_item.h"
#include "ui/plugin/manager.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop::settings {
namespace {

constexpr const char* kTarget = "ui::settings::plugin";
constexpr int kBottomMargin = 15;

// A throw while the call is made and a failure that arrives later take separate paths, the catch
// block and onSettled. Both are only logged, so the page is built either way.
void reloadList(UiInstance& instance) {
    try {
        const async::Future<void> asked = native_model::PlatformFFI::of(instance).ffiBind().pluginListReload();
        asked.onSettled([asked] {
            if (asked.error()) VORN_DEBUG(kTarget, "plugin_list_reload failed");
        });
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "plugin_list_reload failed: {}", e.what());
    }
}

}  // namespace

QWidget* makePluginTab(SettingsContext& context) {
    UiInstance& instance = context.instance();
    reloadList(instance);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsPage:plugin"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's background shows through.
    scroll->viewport()->setObjectName(QStringLiteral("pluginViewport"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#pluginViewport, QWidget#pluginContent { background: %1; }")
            .arg(theme::cssColor(context.shell().themeData().scaffoldBackground)));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("pluginContent"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(15, 15, 15, kBottomMargin);
    column->setSpacing(12);
    scroll->setWidget(list);
    plugin::PluginManager& manager = plugin::PluginManager::of(instance);
    UiInstance* target = &instance;
    auto fill = [target, column] {
        // Each fill starts by taking the earlier cards out, because the loop adds a card for every
        // plugin again.
        plugin::takeOutWidgets(column);
        for (const auto& info : plugin::PluginManager::of(*target).plugins())
            column->addWidget(new plugin::DesktopSettingsCard(*target, info));
        column->addStretch(1);
    };
    // The callback keeps a plain pointer to the column, which lives only as long as `list`, the
    // widget it is bound with. The direct call then fills the page without waiting for a change.
    manager.bind(list, fill);
    fill();
    return scroll;
}

}  // namespace quillmar::desktop::settings
