/*
 * Hosts the connection manager and ties its window's life to the clients' tabs. The constructor
 * builds a scope around the global session object, and the views work through that scope. Removing
 * the last tab and a Close event from the window both lead to onWindowClose, which closes the
 * clients and the session and then asks the platform to terminate. The tab controller belongs to
 * the server model, not to the page, so the destructor must unhook what the constructor attached.
 */
#include "ui/desktop/pages/server_page.h"

#include <QVBoxLayout>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/common_views.h"
#include "ui/desktop/pages/connection_manager.h"
#include "ui/models/ffi_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::cm";

}  // namespace

DesktopServerPage::DesktopServerPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent), m_instanceToken(instance.lifetime()) {
    setObjectName(QStringLiteral("desktopServerPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) {
        VORN_DEBUG(kLogTarget, "the connection manager has no global session object");
        // The page stays empty and m_scope null, which the destructor and onWindowClose test for.
        return;
    }
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    m_scope.reset(new CmScope{.instance = instance,
                              .context = shell.context(),
                              .dialogs = shell.dialogs(),
                              .ffi = ffi,
                              .closeWindow = [this] { utils::spawn(onWindowClose(), "cm close window"); }});
    ffi->ffiModel->updateEventListener(ffi->sessionId, QString());
    DesktopTabController& tabs = ffi->serverModel->tabController;
    shell.context().tabController = &tabs;
    tabs.onRemoved = [this](int, const QString&) { onRemoveId(); };
    m_windowEvents = instance.host().windows().addEventListener(instance.windowId(), [this](host_api::WindowEvent e) {
        if (e == host_api::WindowEvent::Close) {
            utils::spawn(onWindowClose(), "cm window closes");
        }
    });
    // Built after the scope, which it receives by reference.
    m_manager = new ConnectionManager(*m_scope);
    column->addWidget(common::workaroundWindowBorder(m_manager));
    setAutoFillBackground(true);
    shell.context().brightness.bind(this, [this](theme::Brightness) { paintBackground(); });
    paintBackground();
}

DesktopServerPage::~DesktopServerPage() {
    // Dropped first, so no window event can call into the page while it is being taken down.
    m_windowEvents.reset();
    if (!m_scope) {
        return;
    }
    // The views go before the models they point into.
    delete m_manager;
    DesktopTabController& tabs = m_scope->server().tabController;
    // The callback captures this page, and the controller can live on after it.
    tabs.onRemoved = nullptr;
    if (!m_instanceToken.expired() && m_scope->context.tabController == &tabs) {
        m_scope->context.tabController = nullptr;
    }
}

void DesktopServerPage::paintBackground() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::toColor(m_scope->context.themeData().scaffoldBackground));
    setPalette(palette);
}

void DesktopServerPage::onRemoveId() {
    if (m_scope->server().tabController.length() == 0) {
        m_scope->closeWindow();
    }
}

QCoro::Task<> DesktopServerPage::onWindowClose() {
    // The last tab's removal and the window's Close event can both arrive; the flag lets only the
    // first do the work, and it is never reset.
    if (m_closing || !m_scope) {
        co_return;
    }
    m_closing = true;
    // The page may go while the clients are closed: keep what is needed.
    const std::shared_ptr<model::FFI> ffi = m_scope->ffi;
    UiInstance& instance = m_scope->instance;
    host_api::HostChannel* channel = &instance.host().channel();
    const std::weak_ptr<void> host = instance.host().lifetime();
    // QCoro tasks start at once, so both closings are under way before the first is awaited.
    QCoro::Task<> clients = ffi->serverModel->closeAll();
    QCoro::Task<> session = ffi->close();
    try {
        co_await clients;
        co_await session;
    } catch (const std::exception& e) {
        // A failure is logged and the shutdown goes on, so a client that won't close can't keep
        // the process running by throwing.
        VORN_DEBUG(kLogTarget, "closing the connection manager: {}", e.what());
    }
    // The page's members mustn't be used after the awaits. The channel is a bare pointer into the
    // host, valid only while the host lives.
    if (host.expired()) {
        co_return;
    }
    utils::QmPlatformChannel([channel](const QString& method, const QVariantMap& arguments) {
        return channel->invokeMethod(method, arguments);
    }).terminate();
}

}  // namespace quillmar::desktop
