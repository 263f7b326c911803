/*
 * Shows who is logged in and offers the one action that fits: login or logout. AccountTab draws
 * itself through show, once at construction and again whenever the user model's name changes, so
 * the name alone decides the button and the user line. The tab holds the window's session object
 * weakly, and each press locks it anew before a dialog opens.
 */
#include "ui/desktop/pages/settings/account_tab.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/widgets/login/login_dialog.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/models/ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::settings {

namespace {

constexpr const char* kLogTarget = "ui::settings";

// The login dialog runs on its own; the tab does not wait for its outcome.
QCoro::Task<> openLogin(std::weak_ptr<model::FFI> global) {
    // The lock is held until the dialog ends, so the session object the dialog refers to cannot be
    // destroyed while this coroutine waits.
    std::shared_ptr<model::FFI> ffi = global.lock();
    if (!ffi) {
        co_return;
    }
    QCoro::Task<std::optional<bool>> dialog = login::loginDialog(*ffi);
    co_await dialog;
}

class AccountTab : public QWidget {
  public:
    AccountTab(SettingsContext& context, std::shared_ptr<model::FFI> global) : m_context(context), m_global(global) {
        setObjectName(QStringLiteral("accountTab"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Card::kInset, Card::kInset, 0, 15);
        m_card = new Card(context.shell(), QStringLiteral("Account"));
        column->addWidget(m_card);
        column->addStretch(1);
        m_action = new QWidget;
        m_actionLayout = new QVBoxLayout(m_action);
        m_actionLayout->setContentsMargins(0, 0, 0, 0);
        m_card->addRow(m_action);
        m_userLine = new QLabel;
        m_userLine->setObjectName(QStringLiteral("accountUserLine"));
        m_userLine->setTextFormat(Qt::PlainText);
        m_userLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_userLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_userLine->setContentsMargins(15, 0, 0, 0);
        m_card->addRow(m_userLine);
        if (global && global->userModel) {
            // The binding covers later changes; the direct call after it draws the present name,
            // so the tab has its button from the start.
            global->userModel->userName.bind(this, [this](const QString& name) { show(name); });
            show(global->userModel->userName());
        } else {
            VORN_WARN(kLogTarget, "the account tab has no user model in this window");
            show(QString());
        }
    }

  private:
    void show(const QString& userName) {
        const bool loggedIn = !userName.isEmpty();
        // Detaching takes the old button out of the layout at once, while deleteLater keeps the
        // object alive until control is back in the event loop, so a click handler still running
        // on it can finish.
        if (m_button) {
            // It may be the button whose press led here.
            m_button->setParent(nullptr);
            m_button->deleteLater();
        }
        const std::weak_ptr<model::FFI> global = m_global;
        // This is sampled when the button is drawn. The session object can still go afterwards,
        // hence the second lock inside the click handler.
        const bool usable = !global.expired();
        m_button = new Button(
            m_context.shell(), loggedIn ? QStringLiteral("Logout") : QStringLiteral("Login"),
            [global, loggedIn] {
                std::shared_ptr<model::FFI> ffi = global.lock();
                if (!ffi) {
                    return;
                }
                if (loggedIn) {
                    login::logOutConfirmDialog(*ffi);
                } else {
                    utils::spawn(openLogin(global), "account login");
                }
            },
            ButtonOptions{.enabled = usable});
        m_actionLayout->addWidget(m_button);
        m_userLine->setText(m_context.translate(QStringLiteral("Username")) + QStringLiteral(": ") + userName);
        m_userLine->setVisible(loggedIn);
    }

    SettingsContext& m_context;
    std::weak_ptr<model::FFI> m_global;
    Card* m_card = nullptr;
    QWidget* m_action = nullptr;
    QVBoxLayout* m_actionLayout = nullptr;
    // The pointer is null before the first show and clears itself if the button is destroyed
    // elsewhere.
    QPointer<Button> m_button;
    QLabel* m_userLine = nullptr;
};

}  // namespace

QWidget* makeAccountTab(SettingsContext& context) {
    return new AccountTab(context, model::findGlobalFFI(context.instance()));
}

}  // namespace quillmar::desktop::settings
