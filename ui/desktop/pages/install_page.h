#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "ui/desktop/pages/install_rules.h"
#include "ui/utils/observable.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::desktop {

class DesktopTab;
class DesktopTabController;

// The body of the install page ("installPageBody"): the install path and how to change it, the
// three install choices, the agreement and the buttons. Editing, then installing once "Accept and
// Install" is pressed: the choices and every button stop reacting and the progress shows. The
// core refuses to install on this platform; a refusal says so in a message box and brings the
// page back to editing, so the user is not left at a page that seems to install.
class InstallPageBody : public QWidget {
  public:
    explicit InstallPageBody(UiInstance& instance, QWidget* parent = nullptr);
    ~InstallPageBody() override;

    // Sends the choices and the path to the core's installation.
    QCoro::Task<> install();
    // Asks for a directory and makes the path the application's place under it.
    QCoro::Task<> selectInstallPath();
    // Asks the core to run the application as it is.
    QCoro::Task<> runWithoutInstall();
    // Closes the window's global session, then the window.
    QCoro::Task<> onWindowClose();

    const utils::Observable<bool>& buttonsEnabled() const { return m_buttonsEnabled; }
    const utils::Observable<bool>& showProgress() const { return m_showProgress; }
    InstallChoices choices() const;

  private:
    QCheckBox* optionRow(const QString& name, const QString& text, utils::Observable<bool>& flag);
    void onInstallRefused(const QString& error);

    UiInstance& m_instance;
    common::ShellContext& m_context;
    std::weak_ptr<void> m_instanceToken;
    QLineEdit* m_path = nullptr;
    utils::Observable<bool> m_startMenuShortcuts{true};
    utils::Observable<bool> m_desktopIcon{true};
    utils::Observable<bool> m_printer{true};
    utils::Observable<bool> m_showProgress{false};
    utils::Observable<bool> m_buttonsEnabled{true};
    host_api::Subscription m_windowEvents;
    bool m_closing = false;
};

// The root view of a "--install" start ("installPage"): the window's tab controller (registered
// under DesktopTabPage::kControllerTag) with the one tab "install" showing InstallPageBody, on the
// theme's background.
class InstallPage : public QWidget {
  public:
    explicit InstallPage(UiInstance& instance, QWidget* parent = nullptr);
    ~InstallPage() override;

    InstallPageBody* body() const { return m_body; }

  private:
    void paintBackground();

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    QPointer<InstallPageBody> m_body;
};

}  // namespace quillmar::desktop
