/*
 * Builds the main window's home view and keeps the shell pointed at its tab controller. The
 * constructor makes the controller, publishes it in the instance registry and the shell context,
 * lays the tabbed frame over it and adds the Home tab last. The Settings action finds the
 * controller again through the shell context, so that pointer has to be set while the page lives.
 * The destructor takes the pointer back, provided the instance is still there.
 */
#include "ui/desktop/pages/desktop_tab_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/common/platform_flags.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/connection_page.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/desktop/widgets/action_icon.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kHomeKey = "Home";

// The content of the Home tab: the home page's row, which holds the connection page.
QWidget* homePage(UiInstance& instance) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("desktopHomePage"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ConnectionPage(instance, page), 1);
    return page;
}

}  // namespace

// The weak lifetime handle tells whether the raw instance pointer beside it may still be used; the
// destructor checks the handle before it follows the pointer.
DesktopTabPage::DesktopTabPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent), m_instance(instance.lifetime()), m_instanceRef(&instance) {
    setObjectName(QStringLiteral("desktopTabPage"));
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    common::ShellContext& context = shell.context();
    common::ShellCore& core = shell.core();
    const bool incomingOnly = core.isIncomingOnly();
    // The flag is true for a build restricted to either direction, incoming or outgoing.
    m_controller = std::make_shared<DesktopTabController>(DesktopTabType::main, incomingOnly || core.isOutgoingOnly(),
                                                          context.timers);
    shared_state::RemoteCountState::init(instance);
    // The registry gets a shared pointer, while the shell context on the next line gets a raw one
    // that owns nothing. That is why the destructor must clear the context's pointer.
    instance.component<utils::InstanceRegistry>().put(kControllerTag, m_controller);
    context.tabController = m_controller.get();
    if (incomingOnly) {
        host_api::WindowService& windows = instance.host().windows();
        const host_api::WindowId id = instance.windowId();
        // Set before the Home tab is added below, so the callback is in place for the first tab as
        // well.
        m_controller->onSelected = [&windows, id, this](const QString& key) {
            const bool home = key == QLatin1String(kHomeKey);
            const QSizeF size = home ? common::getIncomingOnlyHomeSize() : kIncomingOnlySettingsSize;
            // The window's top left corner stays where it is and the size alone changes: any tab
            // but Home makes the frame 768 by 600 from the same corner.
            windows.setFrame(id, QRectF(window()->geometry().topLeft(), size));
            windows.setResizable(id, !home);
        };
    }

    ActionIconOptions settings;
    settings.message = QStringLiteral("Settings");
    settings.icon = tabbarIcon(TabbarGlyph::settings);
    // The factory is made once and kept by the action. No page name is passed on, so a newly
    // opened Settings tab starts on "general".
    settings.onTap = [&context, factory = DesktopSettingPage::factory(instance)] { onAddSetting(context, factory); };
    settings.iconSize = 12;
    settings.boxSize = 27;
    m_settings = new ActionIcon(context, std::move(settings));
    m_settings->setObjectName(QStringLiteral("settingsAction"));
    m_settings->setVisible(!incomingOnly && !core.isDisableSettings());

    DesktopTabOptions options;
    options.tail = m_settings;
    m_frame = new DesktopTab(TabFrameWindow::of(shell), *m_controller, std::move(options), this);
    m_frame->setObjectName(QStringLiteral("desktopTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // Home goes in first and cannot be closed, which gives it position 0, the position
    // isInHomePage tests for.
    m_controller->add(TabInfo{.key = QLatin1String(kHomeKey),
                              .label = QLatin1String(kHomeKey),
                              .selectedIcon = QStringLiteral("home_sharp"),
                              .unselectedIcon = QStringLiteral("home_outlined"),
                              .closable = false,
                              .onTabCloseButton = {},
                              .onTap = {},
                              .page = homePage(instance)});
}

DesktopTabPage::~DesktopTabPage() {
    // The window's views may outlive its instance.
    if (m_instance.expired()) {
        return;
    }
    // The shell is looked up again and may be gone already, in which case there is no pointer to
    // clear.
    if (common::ShellWindow* shell = m_instanceRef->findComponent<common::ShellWindow>()) {
        // A pointer to some other controller is left alone; clearing it would cut that
        // controller's tabs off from the Settings action.
        if (shell->context().tabController == m_controller.get()) {
            shell->context().tabController = nullptr;
        }
    }
}

}  // namespace quillmar::desktop
