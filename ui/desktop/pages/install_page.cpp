/*
 * Shows the installer window: a page with a tab frame and, as its only tab, a body with the
 * install path, three options and the action buttons. The body reads its defaults from the core,
 * keeps the choices in observables that the check boxes follow, and passes them back as one
 * options text when the user accepts. One flag, m_buttonsEnabled, locks the controls while an
 * installation runs. Cancel and the window's close event share one path, which closes the global
 * session before the window. Since the body may vanish during a wait, its coroutines check the
 * instance and the widget before they use members again.
 */
#include "ui/desktop/pages/install_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <exception>
#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/directory_picker.h"
#include "ui/common/maker_info.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/translate.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/link_button.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::install";
// Serves as both the key and the label of the one tab.
constexpr const char* kInstallKey = "install";

QLabel* textLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // Plain text keeps Qt from reading a translated or core-supplied text as rich text if it
    // happens to contain markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

InstallPageBody::InstallPageBody(UiInstance& instance, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_instanceToken(instance.lifetime()) {
    setObjectName(QStringLiteral("installPageBody"));
    common::ShellContext& context = m_context;
    bridge::QuillmarImpl& bind = native_model::PlatformFFI::of(instance).ffiBind();

    QString path;
    QString options;
    // Starts as true, so the "Run without install" button stays hidden if the core cannot be
    // asked.
    bool hideRunWithoutInstall = true;
    try {
        // The three reads share one try block: the first failure skips the rest, and values read
        // before it are kept. If the options call throws, for instance, the path is still shown
        // and the button stays hidden.
        path = bind.installInstallPath();
        options = bind.installInstallOptions();
        hideRunWithoutInstall = bind.installShowRunWithoutInstall();
    } catch (const std::exception& e) {
        VORN_WARN(kLogTarget, "reading the install defaults failed: {}", e.what());
    }
    const InstallChoices initial = readInstallOptions(options);
    // The observables get their values before optionRow() is called, which takes the initial check
    // mark from them.
    m_startMenuShortcuts.set(initial.startMenuShortcuts);
    m_desktopIcon.set(initial.desktopIcon);
    m_printer.set(initial.printer);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(14);

    QLabel* title = textLabel(context.translate(QStringLiteral("Installation")), QStringLiteral("installTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    column->addWidget(title);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(textLabel(context.translate(QStringLiteral("Installation Path")) + QLatin1Char(':'),
                                 QStringLiteral("installPathLabel")));
    m_path = new QLineEdit(path);
    m_path->setObjectName(QStringLiteral("installPath"));
    // The field cannot be typed in; its text changes only through selectInstallPath(). install()
    // reads the path back from here, so the field is also where the choice is stored.
    m_path->setReadOnly(true);
    pathRow->addWidget(m_path, 1);
    QPushButton* changePath = widgets::dialogButton(
        context, QStringLiteral("Change Path"), [this] { utils::spawn(selectInstallPath(), "install change path"); },
        widgets::Icon::folder, true);
    changePath->setObjectName(QStringLiteral("installChangePath"));
    pathRow->addWidget(changePath);
    column->addLayout(pathRow);

    const QString appName = context.core.mainGetAppNameSync();
    // A row is its box and its label, so a tap beside them changes nothing.
    column->addWidget(optionRow(QStringLiteral("installStartMenu"),
                                context.translate(QStringLiteral("Create start menu shortcuts")), m_startMenuShortcuts),
                      0, Qt::AlignLeft);
    column->addWidget(optionRow(QStringLiteral("installDesktopIcon"),
                                context.translate(QStringLiteral("Create desktop icon")), m_desktopIcon),
                      0, Qt::AlignLeft);
    const QString printerText =
        common::translateNamingApp(context.core, context.locale, QStringLiteral("Install {} Printer"), appName);
    column->addWidget(optionRow(QStringLiteral("installPrinter"), printerText, m_printer), 0, Qt::AlignLeft);

    auto* agreement = new QFrame;
    agreement->setObjectName(QStringLiteral("installAgreement"));
    agreement->setFrameShape(QFrame::StyledPanel);
    auto* agreementRow = new QHBoxLayout(agreement);
    agreementRow->addWidget(new widgets::IconView(widgets::Icon::info, 20, theme::toColor(context.themeData().primary)),
                            0, Qt::AlignTop);
    auto* agreementText = new QVBoxLayout;
    QLabel* tip = textLabel(context.translate(QStringLiteral("agreement_tip")), QStringLiteral("installAgreementTip"));
    tip->setWordWrap(true);
    agreementText->addWidget(tip);
    const QUrl privacy(QString::fromUtf8(common::maker::kPrivacyStatementUrl));
    QPushButton* link = widgets::linkButton(context, QStringLiteral("End-user license agreement"), privacy);
    link->setObjectName(QStringLiteral("installLicenseLink"));
    agreementText->addWidget(link, 0, Qt::AlignLeft);
    agreementRow->addLayout(agreementText, 1);
    column->addWidget(agreement);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("installProgress"));
    // A range of 0 to 0 gives a busy indicator, as no progress figures are reported to this page.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(4);
    // Hidden, it keeps its place: the buttons stay at the right.
    QSizePolicy keepsPlace = progress->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    progress->setSizePolicy(keepsPlace);
    buttons->addWidget(progress, 1);
    QPushButton* cancel = widgets::dialogButton(
        context, QStringLiteral("Cancel"), [this] { utils::spawn(onWindowClose(), "install cancel"); },
        widgets::Icon::close, true);
    cancel->setObjectName(QStringLiteral("installCancel"));
    QPushButton* accept = widgets::dialogButton(
        context, QStringLiteral("Accept and Install"), [this] { utils::spawn(install(), "install"); },
        widgets::Icon::done);
    accept->setObjectName(QStringLiteral("installAccept"));
    QPushButton* runWithout = widgets::dialogButton(
        context, QStringLiteral("Run without install"),
        [this] { utils::spawn(runWithoutInstall(), "install run without install"); }, widgets::Icon::desktop, true);
    runWithout->setObjectName(QStringLiteral("installRunWithoutInstall"));
    // The flag is inverted here: true hides the button.
    runWithout->setVisible(!hideRunWithoutInstall);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    buttons->addWidget(runWithout);
    column->addLayout(buttons);

    m_showProgress.bind(progress, [progress](bool shown) { progress->setVisible(shown); });
    // Sets the starting state explicitly, so the bar does not depend on a first change of the flag
    // to become hidden.
    progress->setVisible(m_showProgress());
    // Together with the check boxes, which optionRow() binds to the same flag, this locks each
    // control that could change or repeat a running installation. Cancel is locked too, but the
    // close event below does not look at the flag.
    for (QPushButton* button : {changePath, cancel, accept, runWithout}) {
        m_buttonsEnabled.bind(button, [button](bool enabled) { button->setEnabled(enabled); });
    }

    // InstallPage has told the host not to close this window by itself, so the event is a request
    // that onWindowClose() has to carry out. The registration is kept in a member because the
    // callback uses this.
    m_windowEvents = instance.host().windows().addEventListener(instance.windowId(), [this](host_api::WindowEvent e) {
        if (e == host_api::WindowEvent::Close) {
            utils::spawn(onWindowClose(), "install window closes");
        }
    });
}

InstallPageBody::~InstallPageBody() = default;

// Ties a check box to its flag in both directions: a click sets the flag, and a change of the flag
// sets the box. This does not run in circles, because Qt emits toggled() only when the state
// really changes.
QCheckBox* InstallPageBody::optionRow(const QString& name, const QString& text, utils::Observable<bool>& flag) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(flag());
    connect(box, &QCheckBox::toggled, this, [&flag](bool checked) { flag.set(checked); });
    flag.bind(box, [box](bool on) { box->setChecked(on); });
    m_buttonsEnabled.bind(box, [box](bool enabled) { box->setEnabled(enabled); });
    return box;
}

InstallChoices InstallPageBody::choices() const {
    return InstallChoices{
        .startMenuShortcuts = m_startMenuShortcuts(), .desktopIcon = m_desktopIcon(), .printer = m_printer()};
}

// Starts the installation with the current choices. The controls stay locked and the progress bar
// stays visible after a successful return; only a refusal, reported as an exception, brings the
// page back to a usable state.
QCoro::Task<> InstallPageBody::install() {
    // Guards against a second start, for example from a click that was already queued when the
    // first one locked the buttons.
    if (!m_buttonsEnabled()) {
        co_return;
    }
    m_buttonsEnabled.set(false);
    m_showProgress.set(true);
    // Options and path are taken before the wait, so the call works with the values shown at the
    // moment of the click.
    const QString options = installOptionsText(choices());
    const QString path = m_path->text();
    const std::weak_ptr<void> instance = m_instanceToken;
    const QPointer<InstallPageBody> self(this);
    try {
        co_await native_model::PlatformFFI::of(m_instance).ffiBind().installInstallMe(options, path);
    } catch (const std::exception& e) {
        // The coroutine continues through a bare this, so both the instance and the page must
        // still be there before a member function is called. If either is gone, the error is
        // dropped.
        if (!instance.expired() && self) {
            onInstallRefused(QString::fromUtf8(e.what()));
        }
    }
}

// The user sees a fixed message, while the actual error text goes only to the log. Afterwards the
// bar is hidden and the controls are released, so another path or a new attempt is possible.
void InstallPageBody::onInstallRefused(const QString& error) {
    VORN_WARN(kLogTarget, "the installation was refused: {}", error.toStdString());
    widgets::msgBox(QUuid(), QStringLiteral("custom-nocancel-info"), QStringLiteral("Installation"),
                    QStringLiteral("install-not-available-tip"), QString(),
                    common::ShellWindow::of(m_instance).dialogs());
    m_showProgress.set(false);
    m_buttonsEnabled.set(true);
}

// A failure is only logged; the page stays as it was and the button can be pressed again.
QCoro::Task<> InstallPageBody::runWithoutInstall() {
    try {
        co_await native_model::PlatformFFI::of(m_instance).ffiBind().installRunWithoutInstall();
    } catch (const std::exception& e) {
        VORN_WARN(kLogTarget, "running without installing failed: {}", e.what());
    }
}

// Lets the user pick a directory and puts the path derived from it into the read-only field. A
// missing picker, a cancelled dialog or a failed name lookup leaves the old path in place.
QCoro::Task<> InstallPageBody::selectInstallPath() {
    if (!m_context.directoryPicker) {
        VORN_WARN(kLogTarget, "no directory picker in this window");
        co_return;
    }
    const std::weak_ptr<void> instance = m_instanceToken;
    const QPointer<InstallPageBody> self(this);
    // The shared pointer in the coroutine frame keeps the picker alive while its dialog is open,
    // even if the window's context lets go of it.
    const std::shared_ptr<common::DirectoryPicker> picker = m_context.directoryPicker;
    const QString title = m_context.translate(QStringLiteral("Change Path"));
    QCoro::Task<std::optional<QString>> asked = picker->pickDirectory(this, title, m_path->text());
    const std::optional<QString> directory = co_await asked;
    if (!directory || instance.expired() || !self) {
        co_return;
    }
    QString appName;
    try {
        appName = co_await native_model::PlatformFFI::of(m_instance).ffiBind().mainGetAppName();
    } catch (const std::exception& e) {
        VORN_WARN(kLogTarget, "main_get_app_name failed, the path stays: {}", e.what());
        co_return;
    }
    // Checked a second time because asking for the app name was another wait, during which the
    // page may have gone.
    if (instance.expired() || !self) {
        co_return;
    }
    // The field receives what installPathUnder() makes of the directory and the app name, not the
    // bare directory the user picked.
    m_path->setText(installPathUnder(*directory, appName));
}

// Closes the global session, if there is one, and then the window. Cancel and the close event both
// end up here.
QCoro::Task<> InstallPageBody::onWindowClose() {
    // The flag is never reset, so closing runs once: a close event that arrives after Cancel, or
    // one raised by the final close() below, returns right here.
    if (m_closing) {
        co_return;
    }
    m_closing = true;
    // All that is needed after the wait is copied into locals first, since closing the session may
    // take the body, and with it the members, away.
    UiInstance& instance = m_instance;
    const std::weak_ptr<void> alive = m_instanceToken;
    host_api::WindowService& windows = instance.host().windows();
    const host_api::WindowId id = instance.windowId();
    const std::weak_ptr<void> host = instance.host().lifetime();
    if (std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance)) {
        try {
            co_await ffi->close();
        } catch (const std::exception& e) {
            // A session that fails to close must not keep the window open, so the error is logged
            // and closing goes on.
            VORN_DEBUG(kLogTarget, "closing the global session: {}", e.what());
        }
    }
    // The window service belongs to the host and the window to the instance; if either has ended,
    // the reference or the id can no longer be used.
    if (host.expired() || alive.expired()) {
        co_return;
    }
    // The block set by InstallPage has to be lifted first, or the host would hold back this close
    // as well.
    windows.setPreventClose(id, false);
    windows.close(id);
}

InstallPage::InstallPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_instanceToken(instance.lifetime()) {
    setObjectName(QStringLiteral("installPage"));
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    common::ShellContext& context = shell.context();
    // The window closes through the body, once the global session is closed.
    instance.host().windows().setPreventClose(instance.windowId(), true);
    m_controller = std::make_shared<DesktopTabController>(DesktopTabType::main, false, context.timers);
    instance.component<utils::InstanceRegistry>().put(DesktopTabPage::kControllerTag, m_controller);
    // The context holds a plain pointer, while m_controller and the registry share ownership. The
    // destructor therefore has to take this pointer back.
    context.tabController = m_controller.get();

    DesktopTabOptions options;
    options.showMaximize = false;
    m_frame = new DesktopTab(TabFrameWindow::of(shell), *m_controller, std::move(options), this);
    m_frame->setObjectName(QStringLiteral("desktopTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    m_body = new InstallPageBody(instance);
    m_controller->add(TabInfo{.key = QLatin1String(kInstallKey),
                              .label = QLatin1String(kInstallKey),
                              .selectedIcon = QString(),
                              .unselectedIcon = QString(),
                              .closable = false,
                              .onTabCloseButton = {},
                              .onTap = {},
                              .page = m_body.data()});

    // The color set by paintBackground() is the palette's window color, which a child widget fills
    // in only when this is on.
    setAutoFillBackground(true);
    context.brightness.bind(this, [this](theme::Brightness) { paintBackground(); });
    paintBackground();
}

InstallPage::~InstallPage() {
    // Once the instance has ended, m_instance is a dangling reference, and there is nothing left
    // to unregister from.
    if (m_instanceToken.expired()) {
        return;
    }
    if (common::ShellWindow* shell = m_instance.findComponent<common::ShellWindow>()) {
        // Cleared only if it still points to this page's controller, so that a controller set by
        // another page in the meantime is left alone.
        if (shell->context().tabController == m_controller.get()) {
            shell->context().tabController = nullptr;
        }
    }
    if (utils::InstanceRegistry* registry = m_instance.findComponent<utils::InstanceRegistry>()) {
        registry->remove(DesktopTabPage::kControllerTag);
    }
}

void InstallPage::paintBackground() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window,
                     theme::toColor(common::ShellWindow::of(m_instance).context().themeData().scaffoldBackground));
    setPalette(palette);
}

}  // namespace quillmar::desktop
