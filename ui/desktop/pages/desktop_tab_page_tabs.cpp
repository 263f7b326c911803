// The parts of DesktopTabPage that work on the window's tabs alone (no view): the Settings tab and
// whether the Home tab is selected.

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"

namespace quillmar::desktop {

const QString DesktopTabPage::kControllerTag = QStringLiteral("DesktopTabController");

void DesktopTabPage::onAddSetting(common::ShellContext& context, const SettingsFactory& makeSettings,
                                  const QString& initialPage) {
    // A window without a controller takes the same way out as a failing factory: the exception
    // ends in the log and the caller sees nothing.
    try {
        DesktopTabController* tabs = context.tabController;
        if (tabs == nullptr) {
            throw std::runtime_error("the window has no tab controller");
        }
        const QString key = QStringLiteral("Settings");
        const auto& existing = tabs->state.value().tabs;
        // Looked up before the page is built, because a page made for a tab that is already open
        // would have no tab to take it.
        const bool open = std::any_of(existing.begin(), existing.end(), [&](const TabInfo& t) { return t.key == key; });
        TabInfo tab{key, key, QStringLiteral("settings_sharp"), QStringLiteral("settings_outlined"), true, {}, {}, {}};
        if (!open && makeSettings) {
            tab.page = makeSettings(initialPage);
        }
        // Called in both cases. With Settings open the tab passed here has no page and its key
        // stands for the existing tab.
        tabs->add(std::move(tab));
    } catch (const std::exception& e) {
        VORN_DEBUG("ui::tabs", "{}", e.what());
    }
}

bool isInHomePage(const common::ShellContext& context) {
    // A window without a controller counts as not being on the home page.
    return context.tabController != nullptr && context.tabController->state.value().selected == 0;
}

}  // namespace quillmar::desktop
