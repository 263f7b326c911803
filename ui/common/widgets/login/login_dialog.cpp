/*
 * Runs the login, verification-code and log-out dialogs. loginDialog shows the form and loads the
 * providers beside it; passwordLogin or providerLoginDone then gets a reply, and
 * handleLoginResponse either finishes or opens the code dialog, where verifyCode sends a second
 * request. The LoginState shared by form and coroutines lets one login run at a time. Dialogs can
 * close and the session can end during any wait, so the coroutines hold guarded and weak pointers
 * and check them again afterwards.
 */
#include "ui/common/widgets/login/login_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/login/login_state.h"
#include "ui/common/widgets/login/provider_widgets.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/window_session_shell.h"
#include "ui/models/ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::login {

namespace {

constexpr const char* kTarget = "ui::login";
constexpr int kFocusAgainMs = 100;
// Values compared with a reply's type and tfa_type. The email value is used for both fields, the
// access token value only for type and the 2FA value only for tfa_type.
const QString kAccessTokenType = QStringLiteral("access_token");
const QString kEmailCheckType = QStringLiteral("email_check");
const QString kTfaCheckType = QStringLiteral("tfa_check");
const QString kBadResponse = QStringLiteral("Failed, bad response from server");

using CloseWith = std::function<void(bool)>;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

widgets::DialogTextFieldOptions fieldOptions(QString title, widgets::Icon icon, bool autofocus) {
    widgets::DialogTextFieldOptions options;
    options.title = std::move(title);
    options.prefixIcon = icon;
    options.autofocus = autofocus;
    return options;
}

// The user name and password form: its fields with their errors, its progress and "Login". The
// button is disabled while a provider login runs.
class LoginWidgetUserPass : public QWidget {
  public:
    LoginWidgetUserPass(common::ShellContext& context, const std::shared_ptr<LoginState>& state,
                        const QString& userName)
        : m_context(context),
          m_userName(new widgets::DialogTextField(
              context, fieldOptions(context.translate(QStringLiteral("Username")), widgets::Icon::account, true))),
          m_password(new widgets::PasswordWidget(context, false)),
          m_progress(widgets::busyBar(QStringLiteral("loginProgress"), 2, false)) {
        // The child widgets are made without a parent and become children of this form when they
        // are added to its layout.
        setObjectName(QStringLiteral("loginWidgetUserPass"));
        m_userName->setObjectName(QStringLiteral("loginUserName"));
        m_userName->edit()->setText(userName);
        m_password->setObjectName(QStringLiteral("loginPassword"));
        // The handler is looked up at the click, because setOnLogin is called only after
        // construction.
        m_login = widgets::dialogButton(context, QStringLiteral("Login"), [this] {
            if (m_onLogin) m_onLogin();
        });
        m_login->setFixedSize(200, 38);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_userName);
        column->addWidget(m_password);
        column->addWidget(m_progress);
        column->addWidget(m_login, 0, Qt::AlignHCenter);
        // textEdited is emitted for typing but not for setText, so an error stays until the user
        // changes the field it belongs to.
        connect(m_userName->edit(), &QLineEdit::textEdited, this, [this] {
            if (m_userName->errorText()) m_userName->setErrorText(std::nullopt);
        });
        connect(m_password->edit(), &QLineEdit::textEdited, this, [this] {
            if (m_password->field()->errorText()) m_password->field()->setErrorText(std::nullopt);
        });
        state->activeLogin.bind(this, [this](const QString& active) { refreshButton(active); });
        // Sets the button for the value already in place; the binding above follows later changes.
        refreshButton(state->activeLogin.value());
    }

    common::ShellContext& context() { return m_context; }
    void setOnLogin(std::function<void()> onLogin) { m_onLogin = std::move(onLogin); }
    QString userName() const { return m_userName->text(); }
    QString password() const { return m_password->edit()->text(); }
    void setUserNameError(const QString& error) { m_userName->setErrorText(error); }
    void setPasswordError(const QString& error) { m_password->field()->setErrorText(error); }
    void setInProgress(bool inProgress) { m_progress->setVisible(inProgress); }
    void focusUserName() { m_userName->edit()->setFocus(Qt::OtherFocusReason); }

  private:
    // A running password login leaves the button enabled; a second press is turned away by the
    // activeLogin check in passwordLogin.
    void refreshButton(const QString& active) { m_login->setEnabled(active.isEmpty() || active == kPasswordLogin); }

    // Held by reference: the context must outlive the form.
    common::ShellContext& m_context;
    widgets::DialogTextField* m_userName;
    widgets::PasswordWidget* m_password;
    QProgressBar* m_progress;
    QPushButton* m_login = nullptr;
    std::function<void()> m_onLogin;
};

// Shows `error` under the password, or logs it once the form is gone.
void showLoginError(const QPointer<LoginWidgetUserPass>& form, const QString& error) {
    // The guarded pointer is null once the form is deleted. The provider path passes an empty one,
    // so its errors go to the log.
    if (form) {
        form->setPasswordError(error);
    } else {
        VORN_WARN(kTarget, "login failed after its dialog closed: {}", error.toStdString());
    }
}

// A login reply: a token is stored (when storing is allowed) and closes the dialog with true; a
// request for a code opens the verification-code dialog, whose success closes it with false.
QCoro::Task<> handleLoginResponse(std::weak_ptr<model::FFI> weak, vorns::LoginResponse reply, bool storing,
                                  QPointer<LoginWidgetUserPass> form, CloseWith close) {
    // A reply without a type matches neither known value and is reported as a bad response.
    const QString type = reply.type.value_or(QString());
    if (type == kAccessTokenType) {
        if (!reply.access_token) co_return;
        if (storing) {
            // The strong reference keeps the session and its user model alive while the sign-in is
            // stored. If the session has gone, nothing is stored and the dialog is not closed from
            // here.
            std::shared_ptr<model::FFI> global = weak.lock();
            if (!global || !global->userModel) co_return;
            // The user's data is stored as JSON text; a reply without a user is stored as an empty
            // object, {}.
            const QString info =
                QString::fromStdString(reply.user ? reply.user->toJson().dump() : nlohmann::json::object().dump());
            QCoro::Task<> stored = global->userModel->storeSignIn(*reply.access_token, info);
            co_await std::move(stored);
        }
        // The provider path passes no close function, because it has closed its dialog already.
        if (close) close(true);
        co_return;
    }
    if (type != kEmailCheckType) {
        showLoginError(form, kBadResponse);
        co_return;
    }
    bool isEmailCode = true;
    // A missing tfa_type or email_check means a code sent by email, tfa_check means a 2FA code,
    // and any other value is an error.
    if (reply.tfa_type && *reply.tfa_type == kTfaCheckType) {
        isEmailCode = false;
    } else if (reply.tfa_type && *reply.tfa_type != kEmailCheckType) {
        showLoginError(form, QStringLiteral("Failed, bad tfa type from server"));
        co_return;
    }
    // The bar is hidden while the user types the code, but activeLogin remains set, so
    // passwordLogin starts no second login meanwhile.
    if (form) form->setInProgress(false);
    std::shared_ptr<model::FFI> global = weak.lock();
    if (!global) co_return;
    // QCoro tasks start at once, so verificationCodeDialog has finished with the session reference
    // when it first suspends. The strong pointer can therefore be dropped before the wait, and an
    // open dialog does not keep the session alive.
    QCoro::Task<std::optional<bool>> asked = verificationCodeDialog(*global, reply.user, reply.secret, isEmailCode);
    global.reset();
    const std::optional<bool> verified = co_await std::move(asked);
    // A cancelled code dialog returns no value, which leaves the login dialog open for another
    // try. After a success verifyCode has already stored the sign-in, so nothing is stored here.
    if (verified == true && close) close(false);
}

QCoro::Task<> passwordLogin(std::weak_ptr<model::FFI> weak, QPointer<LoginWidgetUserPass> form,
                            std::shared_ptr<LoginState> state, CloseWith close) {
    if (!form) co_return;
    const QString name = form->userName();
    const QString password = form->password();
    // One missing field is reported at a time, the name first. Both checks come before activeLogin
    // is touched, so these early returns have nothing to undo.
    if (name.isEmpty()) {
        form->setUserNameError(form->context().translate(QStringLiteral("Username missed")));
        co_return;
    }
    if (password.isEmpty()) {
        form->setPasswordError(form->context().translate(QStringLiteral("Password missed")));
        co_return;
    }
    // Needed besides the disabled button, because the same handler is also given to the dialog
    // itself. It refuses while a password or a provider login runs.
    if (!state->activeLogin.value().isEmpty()) co_return;
    std::shared_ptr<model::FFI> global = weak.lock();
    if (!global || !global->userModel) co_return;
    // Set before the first wait, so that a second call made during it sees a login in progress.
    state->activeLogin.set(kPasswordLogin);
    form->setInProgress(true);
    std::optional<QString> error;
    try {
        QCoro::Task<vorns::LoginRequest> prepared = global->userModel->deviceLoginRequest();
        vorns::LoginRequest request = co_await std::move(prepared);
        // deviceLoginRequest supplies the base request; the account fields are added to it here.
        request.username = name;
        request.password = password;
        request.type = vorns::LoginType::account;
        QCoro::Task<vorns::LoginResponse> sent = global->userModel->login(std::move(request));
        vorns::LoginResponse reply = co_await std::move(sent);
        // Released before the reply is handled, since that may wait for the user in the code
        // dialog.
        global.reset();
        QCoro::Task<> handled = handleLoginResponse(weak, std::move(reply), true, form, close);
        // Awaited inside the try block, so a failure while storing the sign-in is shown in the
        // same way as a failed request.
        co_await std::move(handled);
    } catch (const vorns::RequestException& e) {
        // The translations are reached through the form, so without it the error text stays as the
        // server request gave it.
        error = form ? form->context().translate(e.error()) : e.error();
    } catch (const std::exception& e) {
        error = QStringLiteral("Unknown Error: ") + errorText(e);
    }
    if (error) showLoginError(form, *error);
    // Success and failure both come through here. The shared state is still valid after the dialog
    // has closed, but the form may be gone and is checked again.
    state->activeLogin.set(QString());
    if (form) form->setInProgress(false);
}

// A provider login's body: the dialog closes with true whatever it holds; a reply that asks for a
// code still opens the code dialog on its own. The core stored the token itself.
QCoro::Task<> providerLoginDone(std::weak_ptr<model::FFI> weak, nlohmann::json body, CloseWith close) {
    std::shared_ptr<model::FFI> global = weak.lock();
    if (!global || !global->userModel) co_return;
    QCoro::Task<std::optional<vorns::LoginResponse>> decoded =
        global->userModel->providerLoginResponse(std::move(body));
    global.reset();
    std::optional<vorns::LoginResponse> reply = co_await std::move(decoded);
    // Closes after decoding but before the reply is handled, so a code dialog does not open on top
    // of the login dialog. A reply that could not be decoded ends after this step.
    close(true);
    if (!reply) co_return;
    // Storing is off, and with no form or close function errors are only logged and the result of
    // the code dialog changes nothing here.
    QCoro::Task<> handled = handleLoginResponse(weak, std::move(*reply), false, {}, {});
    co_await std::move(handled);
}

QCoro::Task<std::vector<model::OidcProvider>> providersOf(std::weak_ptr<model::FFI> weak) {
    // This frame owns the session until the query has finished, so the user model cannot disappear
    // during it.
    std::shared_ptr<model::FFI> global = weak.lock();
    if (!global || !global->userModel) co_return {};
    QCoro::Task<std::vector<model::OidcProvider>> asked = global->userModel->queryOidcLoginOptions();
    co_return co_await std::move(asked);
}

QCoro::Task<> loadProviders(std::weak_ptr<model::FFI> weak, std::shared_ptr<LoginState> state) {
    QCoro::Task<std::vector<model::OidcProvider>> asked = providersOf(std::move(weak));
    std::vector<model::OidcProvider> providers = co_await std::move(asked);
    // Setting the list triggers the binding in buildLoginDialog, which shows the provider section
    // if the list is not empty. After the dialog has closed this only changes the shared state.
    state->providers.set(std::move(providers));
}

QString storedUserName(model::FFI& global) {
    if (!global.userModel) return QString();
    const std::optional<nlohmann::json> info = global.userModel->getLocalUserInfo();
    // Missing data, a missing name and a name that is not a string all give an empty user name
    // field instead of an exception.
    if (!info || !info->contains("name") || !(*info)["name"].is_string()) return QString();
    return QString::fromStdString((*info)["name"].get<std::string>());
}

QWidget* loginTitle(common::ShellContext& context, std::function<void()> onClose) {
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(context.translate(QStringLiteral("Login")));
    text->setObjectName(QStringLiteral("loginTitle"));
    // The stretch factor gives the label all spare width and keeps the cross at the right edge.
    row->addWidget(text, 1);
    auto* cross = new QToolButton;
    cross->setObjectName(QStringLiteral("loginClose"));
    cross->setIcon(widgets::iconPixmap(widgets::Icon::close, 18, theme::toColor(context.themeData().textColor)));
    cross->setAutoRaise(true);
    QObject::connect(cross, &QToolButton::clicked, cross, std::move(onClose));
    row->addWidget(cross);
    return title;
}

QWidget* buildLoginDialog(widgets::DialogScope<bool>& scope, std::weak_ptr<model::FFI> weak,
                          std::shared_ptr<LoginState> state, const QString& userName) {
    common::ShellContext& ctx = scope.context;
    // Copies the close function, so the handlers do not depend on the scope object, which is
    // passed by reference.
    const CloseWith close = [closeDialog = scope.close](bool result) { closeDialog(result); };
    auto* form = new LoginWidgetUserPass(ctx, state, userName);
    const QPointer<LoginWidgetUserPass> formGuard(form);
    // Used by both the Login button and the dialog. It holds the session weakly and the form
    // guarded, so a late call starts a coroutine that returns without doing anything.
    auto onLogin = [weak, formGuard, state, close] {
        utils::spawn(passwordLogin(weak, formGuard, state, close), "login");
    };
    form->setOnLogin(onLogin);
    // Shared by the title's cross and the dialog's own cancel action.
    auto onCancel = [formGuard, close] {
        if (formGuard) formGuard->setInProgress(false);
        close(false);
    };
    auto onBody = [weak, close](nlohmann::json body) {
        utils::spawn(providerLoginDone(weak, std::move(body), close), "provider login body");
    };

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("loginDialog"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(form);
    auto* thirdAuth = new QWidget;
    thirdAuth->setObjectName(QStringLiteral("thirdAuthWidget"));
    auto* thirdColumn = new QVBoxLayout(thirdAuth);
    thirdColumn->setContentsMargins(0, 8, 0, 0);
    auto* orLabel = new QLabel(ctx.translate(QStringLiteral("or")));
    orLabel->setAlignment(Qt::AlignCenter);
    thirdColumn->addWidget(orLabel);
    thirdColumn->addWidget(loginWidgetOP(ctx, weak, state, onBody), 0, Qt::AlignHCenter);
    // The section stays hidden while no provider is known, so the "or" label does not stand alone
    // under the form.
    thirdAuth->setVisible(!state->providers.value().empty());
    state->providers.bind(thirdAuth, [thirdAuth](const std::vector<model::OidcProvider>& providers) {
        thirdAuth->setVisible(!providers.empty());
    });
    column->addWidget(thirdAuth);

    // The list of dialog buttons is empty because the Login button belongs to the form.
    auto* dialog = new widgets::CustomAlertDialog(ctx, loginTitle(ctx, onCancel), content, {}, onLogin, onCancel);
    dialog->setMinimumWidth(400);
    form->focusUserName();
    // The call above runs before the dialog is returned to be shown, so the focus is requested
    // again 100 ms later, when the form may already have gone.
    ctx.timers.singleShot(kFocusAgainMs, [formGuard] {
        if (formGuard) formGuard->focusUserName();
    });
    return dialog;
}

// One open verification-code dialog.
struct CodeState {
    // The handlers and the running verification share this state. It points at the widgets without
    // owning them, so handlers stored in those widgets can hold it without an ownership cycle. The
    // context is used only while the field still exists.
    common::ShellContext* context = nullptr;
    QPointer<widgets::DialogVerificationCodeField> field;
    QPointer<QPushButton> verify;
    QPointer<QProgressBar> progress;
    bool isEmailCode = true;
    bool inProgress = false;

    // With the field gone the code is empty, which never counts as complete.
    QString code() const { return field ? field->edit()->text().trimmed() : QString(); }
    // Button and progress bar are both derived here, so this must be called after a change of the
    // text or of inProgress.
    void refresh() {
        if (verify) verify->setEnabled(!inProgress && isCodeComplete(code(), isEmailCode));
        if (progress) progress->setVisible(inProgress);
    }
};

QCoro::Task<> verifyCode(std::weak_ptr<model::FFI> weak, std::shared_ptr<CodeState> code,
                         std::optional<vorns::UserPayload> user, std::optional<QString> secret,
                         std::function<void(std::optional<bool>)> close) {
    // The same handler serves the field, the button and the dialog, so it can be called with an
    // incomplete code or during a running check.
    if (!code->field || code->inProgress || !isCodeComplete(code->code(), code->isEmailCode)) co_return;
    std::shared_ptr<model::FFI> global = weak.lock();
    if (!global || !global->userModel) co_return;
    // Copied before the wait, so later typing does not change what is sent.
    const QString entered = code->code();
    code->inProgress = true;
    code->refresh();
    std::optional<QString> error;
    try {
        QCoro::Task<vorns::LoginRequest> prepared = global->userModel->deviceLoginRequest();
        vorns::LoginRequest request = co_await std::move(prepared);
        if (user) request.username = user->name;
        // Both kinds of code use this request type and verificationCode; a 2FA code is sent in
        // tfaCode as well.
        request.type = vorns::LoginType::emailCode;
        request.verificationCode = entered;
        if (!code->isEmailCode) request.tfaCode = entered;
        // The secret that came with the request for a code is sent back unchanged.
        request.secret = secret;
        QCoro::Task<vorns::LoginResponse> sent = global->userModel->login(std::move(request));
        const vorns::LoginResponse reply = co_await std::move(sent);
        if (reply.type == kAccessTokenType && reply.access_token) {
            // No user data is passed with the token here, unlike in handleLoginResponse.
            QCoro::Task<> stored = global->userModel->storeSignIn(*reply.access_token, std::nullopt);
            co_await std::move(stored);
            // inProgress remains set on this path, so the button cannot start another check while
            // the dialog closes.
            close(true);
            co_return;
        }
        if (reply.type != kAccessTokenType) error = kBadResponse;
    } catch (const vorns::RequestException& e) {
        error = code->field ? code->context->translate(e.error()) : e.error();
    } catch (const std::exception& e) {
        error = QStringLiteral("Unknown Error: ") + errorText(e);
    }
    // The dialog may have been closed during the request, and then there is nothing left to
    // update.
    if (!code->field) co_return;
    // An empty error clears the message of an earlier attempt.
    code->field->setErrorText(error);
    code->inProgress = false;
    code->refresh();
}

QWidget* buildCodeDialog(widgets::DialogScope<bool>& scope, std::weak_ptr<model::FFI> weak,
                         std::optional<vorns::UserPayload> user, std::optional<QString> secret, bool isEmailCode) {
    common::ShellContext& ctx = scope.context;
    auto close = scope.close;
    auto code = std::make_shared<CodeState>();
    code->context = &ctx;
    code->isEmailCode = isEmailCode;
    auto onVerify = [weak, code, user, secret, close] {
        utils::spawn(verifyCode(weak, code, user, secret, close), "verification code");
    };
    auto onChanged = [code] {
        if (code->field) code->field->setErrorText(std::nullopt);
        code->refresh();
    };
    // Cancelling gives no value rather than false; handleLoginResponse goes on only for true.
    auto onCancel = [close] { close(std::nullopt); };

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The address is shown read-only, and only when the code went by email and the reply named a
    // user.
    if (isEmailCode && user) {
        auto* email = new widgets::DialogTextField(
            ctx, fieldOptions(QStringLiteral("Email"), widgets::Icon::chatBubbleOutline, false));
        email->setObjectName(QStringLiteral("codeEmail"));
        email->edit()->setText(user->email);
        email->edit()->setReadOnly(true);
        column->addWidget(email);
        column->addSpacing(8);
    }
    widgets::DialogVerificationCodeField* field = nullptr;
    if (isEmailCode) {
        field = new widgets::DialogEmailCodeField(ctx, onChanged, onVerify);
    } else {
        field = new widgets::Dialog2FaField(ctx, std::nullopt, onChanged, onVerify);
    }
    field->setObjectName(QStringLiteral("verificationCode"));
    code->field = field;
    column->addWidget(field);
    code->progress = widgets::busyBar(QStringLiteral("verifyProgress"), 2, false);
    column->addWidget(code->progress);
    code->verify = widgets::dialogButton(ctx, QStringLiteral("Verify"), onVerify, widgets::Icon::done);
    // Connected after the button exists, because the button is the connection's context and ends
    // it when deleted. textChanged also covers text set by code, which textEdited would miss.
    QObject::connect(field->edit(), &QLineEdit::textChanged, code->verify, [code] { code->refresh(); });
    // The field is still empty, so the button starts disabled.
    code->refresh();
    auto* title = new QLabel(ctx.translate(QStringLiteral("Verification code")));
    return new widgets::CustomAlertDialog(
        ctx, title, content,
        {widgets::dialogButton(ctx, QStringLiteral("Cancel"), onCancel, widgets::Icon::close, true),
         code->verify.data()},
        onVerify, onCancel, 300);
}

// Takes the session by value, so it stays alive until the log-out has finished.
QCoro::Task<> logOutOf(std::shared_ptr<model::FFI> global) {
    if (!global->userModel) co_return;
    QCoro::Task<> loggedOut = global->userModel->logOut();
    co_await std::move(loggedOut);
}

}  // namespace

// "12345" is too short for either kind, and "ABC123" passes as an email code but not as a 2FA
// code. Only the digits 0 to 9 count for 2FA, not the digits of other scripts.
bool isCodeComplete(const QString& code, bool isEmailCode) {
    if (code.size() != 6) return false;
    if (isEmailCode) return true;
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QCoro::Task<std::optional<bool>> loginDialog(model::FFI& global) {
    const std::weak_ptr<model::FFI> weak = global.weak_from_this();
    widgets::OverlayDialogManager& dialogs = common::sessionDialogs(global);
    // The record belongs to the window's instance, so each window can have its own login dialog.
    LoginDialogs& windowLogin = global.instance().component<LoginDialogs>();
    if (!windowLogin.open.expired()) {
        VORN_INFO(kTarget, "a login dialog is open in this window already");
        co_return std::nullopt;
    }
    auto state = std::make_shared<LoginState>();
    // Recorded before the dialog is shown, so a second call from then on finds it and returns
    // without a value.
    windowLogin.open = state;
    const QString userName = storedUserName(global);
    widgets::OverlayDialogManager::Result<bool> result =
        dialogs.show<bool>([weak, state, userName](widgets::DialogScope<bool>& scope) -> QWidget* {
            return buildLoginDialog(scope, weak, state, userName);
        });
    // Started before the wait below, which lasts until the dialog closes. The form can be used
    // while the provider list is still on its way.
    utils::spawn(loadProviders(weak, state), "queryOidcLoginOptions");
    const std::optional<bool> outcome = co_await result;
    std::shared_ptr<model::FFI> live = weak.lock();
    // Cleared by hand because a login or provider query still running may hold the state, and the
    // window would then refuse a new dialog. The session is locked again because it may have ended
    // during the wait.
    if (live) live->instance().component<LoginDialogs>().open.reset();
    // False counts as an outcome too: it is what a login completed with a code returns, and the
    // other models must be updated after that as well.
    if (!outcome || !live || !live->userModel) co_return outcome;
    QCoro::Task<> pulled = live->userModel->updateOtherModels();
    co_await std::move(pulled);
    co_return outcome;
}

QCoro::Task<std::optional<bool>> verificationCodeDialog(model::FFI& global, std::optional<vorns::UserPayload> user,
                                                        std::optional<QString> secret, bool isEmailCode) {
    // The session reference is used only before the wait; the dialog itself gets the weak pointer.
    const std::weak_ptr<model::FFI> weak = global.weak_from_this();
    widgets::OverlayDialogManager& dialogs = common::sessionDialogs(global);
    widgets::OverlayDialogManager::Result<bool> result =
        dialogs.show<bool>([weak, user, secret, isEmailCode](widgets::DialogScope<bool>& scope) -> QWidget* {
            return buildCodeDialog(scope, weak, user, secret, isEmailCode);
        });
    co_return co_await result;
}

void logOutConfirmDialog(model::FFI& global) {
    const std::weak_ptr<model::FFI> weak = global.weak_from_this();
    (void)common::sessionDialogs(global).show<bool>([weak](widgets::DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto close = scope.close;
        auto onOk = [weak, close] {
            // The dialog closes first and the log-out runs on its own, so the user does not wait
            // for it. If the session has gone, nothing is started.
            close(true);
            if (std::shared_ptr<model::FFI> live = weak.lock()) utils::spawn(logOutOf(std::move(live)), "log out");
        };
        auto onCancel = [close] { close(false); };
        return new widgets::CustomAlertDialog(
            ctx, nullptr, widgets::createDialogContent(ctx, ctx.translate(QStringLiteral("logout_tip"))),
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), onCancel, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), onOk, widgets::Icon::done)},
            onOk, onCancel, 500);
    });
}

}  // namespace quillmar::login
