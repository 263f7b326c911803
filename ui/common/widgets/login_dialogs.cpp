/*
 * Builds the boxes a session shows while it logs in or waits on the peer, and turns the answers
 * into core calls for that session. The login, code, wrong-password, waiting and Windows-session
 * boxes first clear the manager's other dialogs. Button handlers run after the opening function
 * has returned, so they capture a manager or core pointer, copies of the texts and shared state.
 * The three password and account variants share one coroutine and differ only in the fields they
 * ask for. Sending a login or a code closes the box and puts up a progress box whose Cancel closes
 * the connection.
 */
#include "ui/common/widgets/login_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/combo_box.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/elevation_dialogs.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

constexpr const char* kLogTarget = "ui::dialog";
constexpr quint32 kPasswordIconColor = 0xFF0071FF;

// Dialog tags begin with this form of the id, so it has to stay the same wherever tags are built
// and compared.
QString sessionText(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces); }

// A description above a block of fields: size 16, at most three lines.
QLabel* blockTip(common::ShellContext& ctx, const QString& key) {
    auto* label = new QLabel(ctx.translate(key));
    label->setObjectName(QStringLiteral("tip:") + key);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 16px;"));
    // The height is measured on a copy of the font at the style sheet's 16 pixels; the two sizes
    // must change together or the cap is no longer three lines. With a line spacing of 19 the
    // limit is 19 * 3 + 8 = 65 pixels, the 8 being the bottom margin.
    QFont font = label->font();
    font.setPixelSize(16);
    constexpr int kBelow = 8;
    label->setContentsMargins(0, 0, 0, kBelow);
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * 3 + kBelow);
    return label;
}

// Returns the box and hands its layout out through the reference. Margins and spacing are zero, so
// gaps come only from what a caller adds, such as the bottom margin of blockTip.
QWidget* column(QVBoxLayout*& layout) {
    auto* box = new QWidget;
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

// Closes this dialog, then shows the progress box whose Cancel closes the session.
void showLoggingIn(widgets::OverlayDialogManager& manager) {
    // Both callers have already closed their own dialog; showLoading adds a box and clears nothing
    // until its Cancel runs. The callback keeps a pointer to the context, which must outlive the
    // box.
    common::ShellContext* ctx = &manager.context();
    manager.showLoading(QStringLiteral("Logging in..."), [ctx] { widgets::closeConnection(*ctx); });
}

// Which fields a login dialog asks for.
struct LoginFieldsWanted {
    // Both start false, so a caller names only the blocks it wants.
    bool osAccount = false;
    bool password = false;
};

// The state of one login dialog: its fields and the two remembered flags.
struct LoginState {
    // A field stays null when its block was not asked for, and turns null again once its widget is
    // deleted, so submit tests each one before reading it.
    QPointer<widgets::DialogTextField> osUsername;
    QPointer<widgets::PasswordWidget> osPassword;
    QPointer<widgets::PasswordWidget> password;
    // The check boxes write into these two flags by reference, and submit reads them.
    bool rememberPassword = false;
    bool rememberAccount = false;
};

// The flag is captured by reference and must outlive the box. The dialog comes as a shared slot
// because the check box is made before the dialog that will hold it; a toggle while the slot is
// null changes the flag and skips the rebuild mark.
QCheckBox* rememberBox(common::ShellContext& ctx, const QString& key, bool& flag,
                       std::shared_ptr<QPointer<widgets::CustomAlertDialog>> dialog) {
    auto* box = new QCheckBox(ctx.translate(key));
    box->setObjectName(QStringLiteral("check:") + key);
    // Set before the signal is connected, so the starting value does not count as a toggle.
    box->setChecked(flag);
    QObject::connect(box, &QCheckBox::toggled, box, [&flag, dialog](bool on) {
        flag = on;
        if (*dialog) {
            (*dialog)->markRebuilt();
        }
    });
    return box;
}

QCoro::Task<> connectDialog(QUuid sessionId, widgets::OverlayDialogManager& manager, LoginFieldsWanted wanted) {
    // The manager is held by reference across the co_await and may be destroyed meanwhile. The
    // token is taken beforehand, so that afterwards its expiry can be tested without touching the
    // manager.
    const std::weak_ptr<void> alive = manager.lifetime();
    // Shared, because the submit handler still needs it after this coroutine has finished.
    auto state = std::make_shared<LoginState>();
    if (wanted.password || wanted.osAccount) {
        // One remembered flag of the session starts both boxes.
        const bool remembered = (co_await manager.context().core.sessionGetRemember(sessionId)).value_or(false);
        if (alive.expired()) {
            co_return;
        }
        // Each flag is set only if its block is shown. With a remembered session and only the
        // password wanted, rememberPassword starts true and rememberAccount stays false, which
        // keeps submit from storing empty account options.
        state->rememberPassword = wanted.password && remembered;
        state->rememberAccount = wanted.osAccount && remembered;
    }
    // Done after the wait, so a dialog that appeared in the meantime is cleared too, and the
    // earlier ones stay up until the flag is known.
    manager.dismissAll();
    widgets::OverlayDialogManager* mgr = &manager;
    (void)manager.show<bool>([mgr, sessionId, wanted, state](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        // An empty slot for the check boxes to capture; it is filled at the end, once the dialog
        // around the content exists.
        auto dialog = std::make_shared<QPointer<widgets::CustomAlertDialog>>();
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        if (wanted.osAccount) {
            layout->addWidget(blockTip(ctx, QStringLiteral("login_linux_tip")));
            widgets::DialogTextFieldOptions username;
            username.title = ctx.translate(QStringLiteral("Username"));
            username.prefixIcon = widgets::Icon::account;
            state->osUsername = new widgets::DialogTextField(ctx, username);
            state->osUsername->setObjectName(QStringLiteral("osUsername"));
            layout->addWidget(state->osUsername);
            state->osPassword = new widgets::PasswordWidget(ctx, false);
            state->osPassword->setObjectName(QStringLiteral("osPassword"));
            layout->addWidget(state->osPassword);
            layout->addWidget(rememberBox(ctx, QStringLiteral("remember_account_tip"), state->rememberAccount, dialog));
        }
        // The gap is needed only when the account block stands above the password block.
        if (wanted.osAccount && wanted.password) {
            layout->addSpacing(12);
        }
        if (wanted.password) {
            layout->addWidget(blockTip(ctx, QStringLiteral("verify_quillmar_password_tip")));
            state->password = new widgets::PasswordWidget(ctx, !wanted.osAccount);
            state->password->setObjectName(QStringLiteral("password"));
            layout->addWidget(state->password);
            layout->addWidget(rememberBox(ctx, QStringLiteral("Remember password"), state->rememberPassword, dialog));
        }

        auto close = scope.close;
        // Reads the fields first, while their widgets still exist, then sends the login, closes
        // the dialog and shows the progress box. The texts are passed on as values, so nothing
        // depends on the widgets after the close.
        auto submit = [mgr, sessionId, wanted, state, close] {
            // A block that was not shown yields an empty text, so the password-only dialog logs in
            // with an empty account. Passwords are trimmed as well: " abc " is sent as "abc".
            auto text = [](QLineEdit* edit) { return edit != nullptr ? edit->text().trimmed() : QString(); };
            const QString osUsername = text(state->osUsername ? state->osUsername->edit() : nullptr);
            const QString osPassword = text(state->osPassword ? state->osPassword->edit() : nullptr);
            const QString password = text(state->password ? state->password->edit() : nullptr);
            // Only an empty connection password keeps the dialog open, and after trimming that
            // includes one made of spaces. Blank account fields are sent as they are.
            if (wanted.password && password.isEmpty()) {
                return;
            }
            common::ShellCore& core = mgr->context().core;
            // With the box unticked nothing is written here: the two options are neither stored
            // nor cleared.
            if (state->rememberAccount) {
                utils::spawn(core.sessionPeerOption(sessionId, QStringLiteral("os-username"), osUsername),
                             "store os-username");
                utils::spawn(core.sessionPeerOption(sessionId, QStringLiteral("os-password"), osPassword),
                             "store os-password");
            }
            // Spawned, not awaited: the dialog closes at once and the outcome of the login is not
            // looked at here.
            utils::spawn(core.sessionLogin(sessionId, osUsername, osPassword, password, state->rememberPassword),
                         "session_login");
            close(true);
            showLoggingIn(*mgr);
        };
        // An empty result stands for cancelling, where submit gives true. The result of show is
        // discarded, so it is these handlers that do the work.
        auto cancel = [mgr, close] {
            close(std::nullopt);
            widgets::closeConnection(mgr->context());
        };
        // The two handlers are passed to the buttons and again to the dialog itself, so its own
        // submit and cancel do the same as a click.
        auto* view = new widgets::CustomAlertDialog(
            ctx,
            widgets::iconTitle(ctx, widgets::Icon::password, kPasswordIconColor, QStringLiteral("Password Required")),
            content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit, widgets::Icon::done)},
            submit, cancel);
        *dialog = view;
        return view;
    });
}

}  // namespace

// The id is taken by value because the coroutine can outlive the call that started it:
// wrongPasswordDialog spawns this one without waiting for it.
QCoro::Task<> enterPasswordDialog(QUuid sessionId, widgets::OverlayDialogManager& dialogManager) {
    co_await connectDialog(sessionId, dialogManager, {.password = true});
}

QCoro::Task<> enterUserLoginDialog(QUuid sessionId, widgets::OverlayDialogManager& dialogManager) {
    co_await connectDialog(sessionId, dialogManager, {.osAccount = true});
}

QCoro::Task<> enterUserLoginAndPasswordDialog(QUuid sessionId, widgets::OverlayDialogManager& dialogManager) {
    co_await connectDialog(sessionId, dialogManager, {.osAccount = true, .password = true});
}

void enter2FaDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager) {
    dialogManager.dismissAll();
    widgets::OverlayDialogManager* mgr = &dialogManager;
    (void)dialogManager.show<bool>([mgr, sessionId](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        // Built before the code field, whose change callback enables it, and therefore with an
        // empty handler; the real one is connected below, once submit exists.
        auto* ok = widgets::dialogButton(ctx, QStringLiteral("OK"), [] {});
        ok->setEnabled(false);
        // Lets the change callback reach a field that is still being constructed; a call that
        // comes before the slot is filled does nothing.
        auto field = std::make_shared<QPointer<widgets::Dialog2FaField>>();
        auto* code = new widgets::Dialog2FaField(ctx, ctx.translate(QStringLiteral("Verification code")),
                                                 [field, ok] {
                                                     if (*field) {
                                                         ok->setEnabled((*field)->isReady());
                                                     }
                                                 },
                                                 {});
        *field = code;
        layout->addWidget(code);
        // Stays false when the check box is not offered, so the code is then sent without trusting
        // the device.
        auto trust = std::make_shared<bool>(false);
        if (ctx.core.sessionGetEnableTrustedDevices(sessionId)) {
            auto* box = new QCheckBox(ctx.translate(QStringLiteral("Trust this device")));
            box->setObjectName(QStringLiteral("check:Trust this device"));
            QObject::connect(box, &QCheckBox::toggled, box, [trust](bool on) { *trust = on; });
            layout->addWidget(box);
        }
        auto close = scope.close;
        // Keeps the order of the login dialog: read the text, send it, close, then show the
        // progress box.
        auto submit = [mgr, sessionId, field, trust, close] {
            const QString typed = *field ? (*field)->edit()->text().trimmed() : QString();
            utils::spawn(mgr->context().core.sessionSend2Fa(sessionId, typed, *trust), "session_send2fa");
            close(true);
            showLoggingIn(*mgr);
        };
        auto cancel = [mgr, close] {
            close(std::nullopt);
            widgets::closeConnection(mgr->context());
        };
        // Connected last because submit needs the field, the trust flag and the close function,
        // which all come after the button.
        QObject::connect(ok, &QPushButton::clicked, ok, submit);
        auto* cancelButton = widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true);
        cancelButton->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(ctx.themeData().textColor)));
        return new widgets::CustomAlertDialog(ctx, new QLabel(ctx.translate(QStringLiteral("enter-2fa-title"))),
                                              content, {cancelButton, ok}, submit, cancel);
    });
}

void wrongPasswordDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager, const QString& type,
                         const QString& title, const QString& text) {
    dialogManager.dismissAll();
    widgets::OverlayDialogManager* mgr = &dialogManager;
    (void)dialogManager.show<bool>([mgr, sessionId, type, title, text](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto close = scope.close;
        auto cancel = [mgr, close] {
            close(std::nullopt);
            widgets::closeConnection(mgr->context());
        };
        // Does not close this box itself: enterPasswordDialog dismisses all dialogs once it has
        // read the remembered flag, so the box stays visible until the login dialog is due.
        auto retry = [mgr, sessionId] { utils::spawn(enterPasswordDialog(sessionId, *mgr), "enter password"); };
        return new widgets::CustomAlertDialog(
            ctx, nullptr, widgets::msgboxContent(ctx, type, title, text),
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("Retry"), retry)},
            retry, cancel);
    });
}

void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text,
                          widgets::OverlayDialogManager& dialogManager) {
    dialogManager.dismissAll();
    widgets::OverlayDialogManager* mgr = &dialogManager;
    (void)dialogManager.show<bool>([mgr, type, title, text](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        // Closing the tab takes the dialog with it.
        auto cancel = [mgr] { widgets::closeConnection(mgr->context()); };
        // The submit callback is empty, as there is nothing to confirm. The box goes when Cancel
        // closes the connection or when another dialog clears the manager.
        return new widgets::CustomAlertDialog(
            ctx, nullptr, widgets::msgboxContent(ctx, type, title, text),
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true)}, {}, cancel);
    });
}

// Leaves the manager's other dialogs open, unlike the login boxes. Its tag is the session id, a
// dash and the type, so boxes of different types or sessions do not share a registry entry.
void showOnBlockDialog(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                       widgets::OverlayDialogManager& dialogManager) {
    const QString id = sessionText(sessionId);
    // A repeated block message must not cover an elevation already under way. Tags are compared as
    // plain strings, so both suffixes have to match the ones those dialogs are shown with.
    if (dialogManager.existing(id + QStringLiteral("-wait-uac")) ||
        dialogManager.existing(id + QStringLiteral("-request-elevation"))) {
        return;
    }
    common::ShellContext& ctx = dialogManager.context();
    // The tip follows on the next line for a type containing "uac", matched case-sensitively, and
    // after an empty line for other types.
    const QString body = ctx.translate(text) +
                         (type.contains(QLatin1String("uac")) ? QStringLiteral("\n") : QStringLiteral("\n\n")) +
                         ctx.translate(QStringLiteral("request_elevation_tip"));
    widgets::OverlayDialogManager* mgr = &dialogManager;
    (void)dialogManager.show<bool>(
        [mgr, sessionId, type, title, body](DialogScope<bool>& scope) -> QWidget* {
            common::ShellContext& c = scope.context;
            auto close = scope.close;
            // Only dismisses this box; the connection stays open, unlike with Cancel in the login
            // dialogs.
            auto wait = [close] { close(std::nullopt); };
            // Closes this box first, so that it does not stay up beside the elevation dialog.
            auto request = [mgr, sessionId, close] {
                close(true);
                showRequestElevationDialog(sessionId, *mgr);
            };
            return new widgets::CustomAlertDialog(
                c, nullptr, widgets::msgboxContent(c, type, title, body),
                {widgets::dialogButton(c, QStringLiteral("Wait"), wait, std::nullopt, true),
                 widgets::dialogButton(c, QStringLiteral("Request Elevation"), request)},
                request, wait);
        },
        id + u'-' + type);
}

void showWindowsSessionsDialog(const QString& title, const QString& text, widgets::OverlayDialogManager& dialogManager,
                               const QUuid& sessionId, const QString& sessionsJson) {
    // The whole list is decoded and checked before anything is dismissed, so a bad list leaves the
    // dialogs on screen as they were.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(sessionsJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        VORN_WARN(kLogTarget, "Failed to decode windows sessions: {}",
                  error.error != QJsonParseError::NoError ? error.errorString().toStdString() : "not a list");
    }
    // The two lists run in parallel: the name at an index belongs to the sid at the same index.
    QStringList sids;
    QStringList names;
    for (const QJsonValue& entry : document.array()) {
        const QJsonValue sid = entry.toObject().value(QStringLiteral("sid"));
        const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
        // One bad entry drops the whole list. A missing key or an entry that is no object fails
        // here too, and so does a numeric sid: "1" is accepted, 1 is not.
        if (!sid.isString() || !name.isString()) {
            VORN_WARN(kLogTarget, "A windows session without a text sid and name");
            return;
        }
        sids << sid.toString();
        names << name.toString();
    }
    // Not treated as an error, hence no log line; the calls to first() below need at least one
    // entry.
    if (sids.isEmpty()) {
        return;
    }
    dialogManager.dismissAll();
    // Shared by the chooser, which writes it, and Connect, which reads it. It starts on the first
    // entry, so Connect has an answer even if the chooser is never touched: for sids "1" and "2"
    // it sends "1" until "2" is picked.
    auto selected = std::make_shared<QString>(sids.first());
    (void)dialogManager.show<bool>([sessionId, title, text, sids, names,
                                    selected](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* chooser =
            new widgets::ComboBox(ctx, sids, names, sids.first(), [selected](const QString& sid) { *selected = sid; });
        chooser->setMinimumWidth(220);
        common::ShellCore* core = &ctx.core;
        auto close = scope.close;
        auto connect = [core, sessionId, selected, close] {
            utils::spawn(core->sessionSendSelectedSessionId(sessionId, *selected), "session_send_selected_session_id");
            close(true);
        };
        // No submit or cancel callback is given; Connect is the only button wired here.
        return new widgets::CustomAlertDialog(
            ctx, nullptr, widgets::msgboxContent(ctx, QString(), title, text),
            {chooser, widgets::dialogButton(ctx, QStringLiteral("Connect"), connect)});
    });
}

// Only words the question; the buttons and what they do are left to msgBox, which is given the
// session id.
void clientClose(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager) {
    widgets::msgBox(sessionId, QStringLiteral("info"), QStringLiteral("Close"),
                    QStringLiteral("Are you sure to close the connection?"), QString(), dialogManager);
}

}  // namespace quillmar::dialog
