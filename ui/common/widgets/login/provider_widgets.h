#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "ui/common/widgets/login/login_state.h"
#include "ui/models/provider_login.h"
#include "ui/utils/timer.h"

class QLabel;

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::login {

// Hands a finished provider login's body to the login dialog.
using ProviderBodyHandler = std::function<void(nlohmann::json body)>;

// One provider login: its button, its progress while it runs and its Cancel. A tap asks the core
// to start the login and polls its result every second (through the window's timers) until a
// body or a failure text arrives, Cancel is pressed or the entry goes.
class WidgetOP : public QWidget {
  public:
    WidgetOP(common::ShellContext& context, std::weak_ptr<model::FFI> global, std::shared_ptr<LoginState> state,
             model::OidcProvider provider, ProviderBodyHandler onBody, QWidget* parent = nullptr);

  private:
    friend struct ProviderLoginRun;
    void start();
    void cancel();
    void poll();
    void apply(const model::ProviderLoginReport& report);
    void refresh();
    bool running() const;

    common::ShellContext& m_context;
    std::weak_ptr<model::FFI> m_global;
    std::shared_ptr<LoginState> m_state;
    model::OidcProvider m_provider;
    ProviderBodyHandler m_onBody;
    model::ProviderLoginProgress m_progress;
    utils::ScopedTimer m_poll;
    bool m_polling = false;
    QPushButton* m_button;
    QWidget* m_status;
    QLabel* m_stateText;
    QLabel* m_failedText;
    QWidget* m_cancelRow;
    utils::Observable<QString>::Subscription m_active;
};

// The column of provider entries, 200 wide, separated by dividers; rebuilt when the list changes.
QWidget* loginWidgetOP(common::ShellContext& context, std::weak_ptr<model::FFI> global,
                       std::shared_ptr<LoginState> state, ProviderBodyHandler onBody);

}  // namespace quillmar::login
