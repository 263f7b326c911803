/*
 * Runs a window of port-forward tabs around one shared tab controller. The constructor publishes
 * the controller, hooks its callbacks, builds the frame, opens the first tab from the start object
 * and only then accepts calls from other windows. Such a call goes through handleMethod to a row
 * of the method table, and a request for a new tab ends in addTab just as the first one did. The
 * controller reports back through onSelected, which sets the title, and onRemoved, which hides the
 * window when no tab is left. The peer id is the key of a tab, so one peer has at most one tab
 * opened by these calls.
 */
#include "ui/desktop/pages/port_forward_tab_page.h"

#include <QLabel>

#include <functional>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_helpers.h"
#include "ui/common/window_names.h"
#include "ui/desktop/pages/port_forward_page.h"
#include "ui/desktop/pages/tab_window_frame.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::port_forward_tab_page";
const QString kLogPrefix = QStringLiteral("[Port Forward]");

}  // namespace

// One window call: its name and what it does.
struct PortForwardTabPage::MethodRow {
    // Compared with the method name of a call as exact, case-sensitive text.
    const char* name;
    std::function<void(PortForwardTabPage&, const QJsonValue&)> run;
};

const std::vector<PortForwardTabPage::MethodRow>& PortForwardTabPage::methodTable() {
    // clang-format off
    static const std::vector<MethodRow> table = {
        {"new_port_forward", [](PortForwardTabPage& w, const QJsonValue& arg) {
             const vorn_common::Result<port_forward::Launch> launch = port_forward::parseLaunch(callObject(arg));
             // The throw leaves through the coroutine handleMethod, so the caller meets it when
             // awaiting the task. It comes before the window is raised or a tab is touched.
             if (!launch) throw std::invalid_argument(launch.error().text);
             // Raised before the check for an existing tab, so a repeated request for an open peer
             // still brings the window forward.
             utils::spawn(common::windowOnTop(w.m_instance, static_cast<int>(w.m_instance.windowId())), "windowOnTop");
             if (w.m_controller->widget(launch->id) != nullptr) {
                 // The tab stays as it is: its own RDP flag and password.
                 VORN_INFO(kTarget, "port forward {} exists", launch->id.toStdString());
                 return;
             }
             w.addTab(*launch);
         }},
        {"onDestroy", [](PortForwardTabPage& w, const QJsonValue&) { w.m_controller->clear(); }},
        {"rebuild", [](PortForwardTabPage& w, const QJsonValue&) { common::reloadCurrentWindow(w.m_instance); }},
    };
    // clang-format on
    return table;
}

// The instance is held by reference, and the weak token beside it tells the destructor whether
// that reference may still be used.
PortForwardTabPage::PortForwardTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_instanceToken(instance.lifetime()) {
    setObjectName(QStringLiteral("portForwardTabPage"));
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    common::ShellContext& context = shell.context();
    m_controller = std::make_shared<DesktopTabController>(DesktopTabType::portForward, false, context.timers);
    instance.component<utils::InstanceRegistry>().put(QStringLiteral("DesktopTabController"), m_controller);
    // The shell context gets a bare pointer that doesn't keep the controller alive, which is why
    // the destructor takes it back.
    context.tabController = m_controller.get();
    // Both callbacks capture this page and are in place before the first tab is added further
    // down.
    m_controller->onSelected = [this](const QString& key) { onSelected(key); };
    m_controller->onRemoved = [this](int, const QString&) { onRemoved(); };

    m_frame =
        addTabWindowFrame(*this, shell, *m_controller,
                          {.tabBuilder = [](const QString&, QWidget*, QWidget* label, const TabThemeConf&) -> QWidget* {
                               // A peer ID is shown as it stands; the strip lays the tab out as usual.
                               if (auto* text = qobject_cast<QLabel*>(label)) text->setTextFormat(Qt::PlainText);
                               return nullptr;
                           },
                           .onWindowCloseButton = [this]() -> QCoro::Task<std::optional<bool>> {
                               // Whatever the number of tabs, the window closes without asking.
                               m_controller->clear();
                               co_return true;
                           }});

    const vorn_common::Result<port_forward::Launch> first = port_forward::parseLaunch(launch);
    if (first) {
        // Set from the start object alone: it stays false when that can't be read, and tabs added
        // later don't change it.
        m_isRDP = first->isRDP;
        addTab(*first);
    } else {
        // A start object that can't be read isn't fatal here: the window stays without a tab, and
        // "new_port_forward" can still fill it.
        VORN_WARN(kTarget, "no first tab: {}", first.error().text);
    }
    // Registered last, so a call finds the controller, the frame and the first tab already set up.
    setWindowCallHandler(instance, this, [this](host_api::WindowId from, QString method, QJsonValue argument) {
        return handleMethod(from, std::move(method), std::move(argument));
    });
}

PortForwardTabPage::~PortForwardTabPage() {
    // With the instance gone, m_instance dangles, so nothing below may run.
    if (m_instanceToken.expired()) return;
    // The shell may have gone before this page, hence the lookup that can give null. The pointer
    // is cleared only while it is still this page's controller, so one set by another page stays.
    if (common::ShellWindow* shell = m_instance.findComponent<common::ShellWindow>())
        if (shell->context().tabController == m_controller.get()) shell->context().tabController = nullptr;
}

PortForwardPage* PortForwardTabPage::page(const QString& key) const {
    // Gives null both for an unknown key and for a tab whose widget is of another type.
    return dynamic_cast<PortForwardPage*>(m_controller->widget(key));
}

QCoro::Task<QJsonValue> PortForwardTabPage::handleMethod(host_api::WindowId fromWindowId, QString method,
                                                         QJsonValue argument) {
    logWindowCall(kLogPrefix, method, argument, fromWindowId);
    // A name without a row runs nothing and still answers the null value, so an unknown call
    // passes with only its log entry. The names in the table differ, so at most one row runs.
    for (const MethodRow& row : methodTable())
        if (method == QLatin1String(row.name)) row.run(*this, argument);
    co_return QJsonValue();
}

void PortForwardTabPage::addTab(const port_forward::Launch& launch) {
    const QString id = launch.id;
    auto* page =
        new PortForwardPage(m_instance, PortForwardPageParams{.launch = launch, .tabController = m_controller.get()});
    // The id serves as key and label alike. The close callback holds its own copy of the id and a
    // bare controller pointer; capturing the shared pointer would let the controller own itself
    // through its tab.
    m_controller->add(TabInfo{.key = id,
                              .label = id,
                              .selectedIcon = QStringLiteral("forward_sharp"),
                              .unselectedIcon = QStringLiteral("forward_outlined"),
                              .closable = true,
                              .onTabCloseButton = [controller = m_controller.get(), id] { controller->closeBy(id); },
                              .onTap = {},
                              .page = page});
}

// The key is the peer id given in addTab, from which the window name is made.
void PortForwardTabPage::onSelected(const QString& key) {
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    m_instance.host().windows().setTitle(
        m_instance.windowId(), common::getWindowNameWithId(shell.core(), key, utils::WindowType::PortForward));
}

void PortForwardTabPage::onRemoved() {
    // Once, without retrying: the window goes with its last tab.
    if (m_controller->length() == 0) hideSessionWindow(m_instance);
}

}  // namespace quillmar::desktop
