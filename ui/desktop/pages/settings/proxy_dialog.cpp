/*
 * Lets the user edit the proxy in a dialog and stores it once the core has accepted a non-empty
 * address. changeSocks5Proxy reads the stored values and opens the dialog, buildDialog creates the
 * fields and connects the buttons, and submitProxy runs on OK: test, store, close. The last two
 * share a ProxyDialogState that the dialog's content keeps alive. A running submit holds it as
 * well, so after a wait it must check that the shell and the fields still exist before it touches
 * them.
 */
#include "ui/desktop/pages/settings/proxy_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/overlay.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop_setting_page {

namespace {

using widgets::DialogScope;

constexpr const char* kLogTarget = "ui::settings::proxy";
constexpr int kDialogWidth = 500;
constexpr int kLabelColumnWidth = 140;
constexpr int kLabelGap = 10;
constexpr int kFieldMargin = 4;       // above and below a dialog field's input line
constexpr int kInputLineHeight = 32;  // the themed input line, taller than its unstyled hint
constexpr int kHelpIconSize = 16;
constexpr int kEyeIconSize = 18;
constexpr int kProgressGap = 8;
constexpr int kProgressHeight = 3;

// One proxy dialog while it is open. The fields are guarded: the dialog may close while a test or
// a write is awaited.
struct ProxyDialogState {
    QPointer<QWidget> content;
    QPointer<widgets::DialogTextField> server;
    QPointer<widgets::DialogTextField> username;
    QPointer<widgets::DialogTextField> password;
    QPointer<QToolButton> eye;
    QPointer<QProgressBar> progress;
    bool passwordHidden = true;
    std::function<void()> close;

    // Covers the widgets a submit reads. The eye and the progress bar are left out because the
    // functions that use them check them on their own.
    bool open() const { return content && server && username && password; }
    // An empty text removes the error line: the field then gets no value instead of an empty
    // message.
    void setError(const QString& error) {
        if (server) {
            server->setErrorText(error.isEmpty() ? std::nullopt : std::optional(error));
        }
    }
    void setInProgress(bool on) {
        if (progress) {
            progress->setVisible(on);
        }
    }
};

// Brings the field, its input hints and the eye icon in line with passwordHidden. It only reads
// the flag, so a toggle has to change the flag before calling it.
void showPasswordHidden(common::ShellContext& ctx, ProxyDialogState& state) {
    if (!state.password || !state.eye) {
        return;
    }
    state.password->setObscured(state.passwordHidden);
    // No input-method help (predictions, smart punctuation) while the password is hidden.
    state.password->edit()->setInputMethodHints(
        state.passwordHidden ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText : Qt::ImhNone);
    const widgets::Icon icon = state.passwordHidden ? widgets::Icon::visibilityOff : widgets::Icon::visibility;
    state.eye->setIcon(QIcon(widgets::iconPixmap(icon, kEyeIconSize, theme::toColor(ctx.themeData().hintColor))));
    state.eye->setProperty("iconName",
                           state.passwordHidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));
}

// The state is taken by value, so the coroutine keeps it alive even when the content is destroyed
// during a wait; the guarded pointers inside are then null. `ctx` is a plain reference and may be
// used only while its lifetime token has not expired.
QCoro::Task<> submitProxy(common::ShellContext& ctx, std::shared_ptr<ProxyDialogState> state) {
    if (!state->open()) {
        co_return;
    }
    state->setError(QString());
    state->setInProgress(true);
    // Copied before the first wait, so the address that is tested is also the one that is stored,
    // even if the user goes on typing meanwhile.
    const ProxySettings typed{
        .server = state->server->text().trimmed(),
        .username = state->username->text().trimmed(),
        .password = state->password->text().trimmed(),
    };
    // Taken now because `ctx` itself must not be read to find out whether it still exists.
    const std::weak_ptr<const int> alive = ctx.alive;
    // An empty server has nothing to test and goes straight to the store.
    if (!typed.server.isEmpty()) {
        QString answer;
        try {
            QCoro::Task<QString> test = ctx.core.mainTestIfValidServer(proxyTestAddress(typed.server), false);
            answer = co_await test;
        } catch (const std::exception& e) {
            VORN_WARN(kLogTarget, "Failed to test the proxy server: {}", e.what());
            if (!alive.expired()) {
                state->setInProgress(false);
            }
            co_return;
        }
        // The window or the dialog can go away during the test, for example through Cancel. Once
        // the fields are gone, nothing is stored.
        if (alive.expired() || !state->open()) {
            co_return;
        }
        // Only an answer whose translation is empty passes. Any other text is shown as the error
        // and ends the submit before the store, so the earlier settings stay.
        const QString error = ctx.translate(answer);
        if (!error.isEmpty()) {
            state->setInProgress(false);
            state->setError(error);
            co_return;
        }
    }
    try {
        QCoro::Task<> store = ctx.core.mainSetSocks(typed.server, typed.username, typed.password);
        co_await store;
    } catch (const std::exception& e) {
        // The dialog stays open with its progress: the user may try again or cancel.
        VORN_WARN(kLogTarget, "Failed to store the proxy settings: {}", e.what());
        co_return;
    }
    // The write may end after the user has cancelled; close is called only while the fields still
    // exist.
    if (!alive.expired() && state->open()) {
        state->close();
    }
}

// A right-aligned label as high as its field's input line, so both stay level when the field shows
// an error below.
QWidget* rowLabel(widgets::DialogTextField* field, const QString& text, QWidget* trailing = nullptr) {
    auto* label = new QWidget;
    // With a size hint of 24 the height is max(24, 32) + 2 * 4 = 40; a hint of 36 gives 44.
    label->setFixedHeight(std::max(field->edit()->sizeHint().height(), kInputLineHeight) + 2 * kFieldMargin);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, kLabelGap, 0);
    row->addStretch(1);
    row->addWidget(new QLabel(text));
    if (trailing != nullptr) {
        row->addWidget(trailing);
    }
    // A minimum rather than a fixed width, so a longer translation can widen the column.
    label->setMinimumWidth(kLabelColumnWidth);
    return label;
}

QWidget* buildDialog(DialogScope<bool>& scope, const ProxySettings& stored, bool fixed, int maxLength) {
    common::ShellContext& ctx = scope.context;
    auto state = std::make_shared<ProxyDialogState>();
    // Copies the close function, because the handlers run after this function has returned and
    // `scope` is only a reference. Cancel and a finished store both close with true;
    // changeSocks5Proxy ignores the result.
    state->close = [closeDialog = scope.close] { closeDialog(true); };

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("proxyDialogContent"));
    content->setMinimumWidth(kDialogWidth);
    state->content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnMinimumWidth(0, kLabelColumnWidth);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* help = new widgets::IconView(widgets::Icon::info, kHelpIconSize, theme::toColor(ctx.themeData().hintColor));
    help->setObjectName(QStringLiteral("proxyHelp"));
    const QString tip = ctx.translate(QStringLiteral("default_proxy_tip"));
    new desktop::DelayedTooltip(help, ctx.timers, 0, [tip] { return desktop::plainTooltip(tip); });

    widgets::DialogTextFieldOptions serverOptions;
    state->server = new widgets::DialogTextField(ctx, serverOptions);
    state->server->setObjectName(QStringLiteral("proxyServer"));
    state->server->edit()->setText(stored.server);

    widgets::DialogTextFieldOptions otherOptions;
    otherOptions.autofocus = false;
    state->username = new widgets::DialogTextField(ctx, otherOptions);
    state->username->setObjectName(QStringLiteral("proxyUsername"));
    state->username->edit()->setText(stored.username);

    // Made before the password field, which takes it as its suffix icon. It gets its picture from
    // showPasswordHidden, which needs both widgets.
    state->eye = new QToolButton;
    state->eye->setObjectName(QStringLiteral("proxyPasswordEye"));
    state->eye->setAutoRaise(true);
    widgets::DialogTextFieldOptions passwordOptions = otherOptions;
    passwordOptions.obscureText = true;
    passwordOptions.maxLength = maxLength;
    passwordOptions.suffixIcon = state->eye;
    state->password = new widgets::DialogTextField(ctx, passwordOptions);
    state->password->setObjectName(QStringLiteral("proxyPassword"));
    state->password->edit()->setText(stored.password);
    showPasswordHidden(ctx, *state);

    grid->addWidget(rowLabel(state->server, ctx.translate(QStringLiteral("Server")), help), 0, 0, Qt::AlignTop);
    grid->addWidget(state->server, 0, 1);
    grid->addWidget(rowLabel(state->username, ctx.translate(QStringLiteral("Username")) + QStringLiteral(":")), 1, 0,
                    Qt::AlignTop);
    grid->addWidget(state->username, 1, 1);
    grid->addWidget(rowLabel(state->password, ctx.translate(QStringLiteral("Password")) + QStringLiteral(":")), 2, 0,
                    Qt::AlignTop);
    grid->addWidget(state->password, 2, 1);
    for (widgets::DialogTextField* field : {state->server.data(), state->username.data(), state->password.data()}) {
        field->setEnabled(!fixed);
    }

    state->progress = widgets::busyBar(QStringLiteral("proxyProgress"), kProgressHeight, false);
    column->addSpacing(kProgressGap);
    column->addWidget(state->progress);

    // The state goes with the content; the handlers hold it weakly.
    QObject::connect(content, &QObject::destroyed, [state]() mutable { state.reset(); });
    std::weak_ptr<ProxyDialogState> weak = state;
    // A strong reference is taken only for the duration of a click. If the lambda owned the state,
    // the state would live as long as the connection instead of depending on the content alone.
    QObject::connect(state->eye, &QToolButton::clicked, content, [&ctx, weak] {
        if (auto s = weak.lock()) {
            s->passwordHidden = !s->passwordHidden;
            showPasswordHidden(ctx, *s);
        }
    });

    auto onCancel = [close = state->close] { close(); };
    std::vector<QWidget*> buttons{widgets::dialogButton(ctx, QStringLiteral("Cancel"), onCancel, std::nullopt, true)};
    // Stays empty when the proxy is fixed. The dialog receives this same function for its own
    // submit action, so leaving out the OK button alone would not be enough.
    std::function<void()> onSubmit;
    if (!fixed) {
        onSubmit = [&ctx, weak] {
            if (auto s = weak.lock()) {
                utils::spawn(submitProxy(ctx, s), "proxy dialog");
            }
        };
        buttons.push_back(widgets::dialogButton(ctx, QStringLiteral("OK"), onSubmit));
    }
    auto* title = new QLabel(ctx.translate(QStringLiteral("Socks5/Http(s) Proxy")));
    return new widgets::CustomAlertDialog(ctx, title, content, buttons, onSubmit, onCancel, kDialogWidth);
}

}  // namespace

// The order is address, user name, password. A list of two or four texts gives three empty fields
// rather than a partly filled dialog.
ProxySettings proxyFromStored(const QStringList& stored) {
    if (stored.size() != 3) {
        return {};
    }
    return {.server = stored[0], .username = stored[1], .password = stored[2]};
}

QString proxyTestAddress(const QString& server) {
    const qsizetype separator = server.indexOf(QStringLiteral("://"));
    return separator < 0 ? server : server.mid(separator + 3);
}

QCoro::Task<> changeSocks5Proxy(widgets::OverlayDialogManager& dialogManager) {
    common::ShellContext& ctx = dialogManager.context();
    // Taken before the read is awaited, since the manager may be gone when it completes; the check
    // below comes before the manager or `ctx` is used again. A read that throws is not caught here
    // and no dialog opens.
    const std::weak_ptr<void> managerAlive = dialogManager.lifetime();
    QCoro::Task<QStringList> read = ctx.core.mainGetSocks();
    const QStringList socks = co_await read;
    const ProxySettings stored = proxyFromStored(socks);
    if (managerAlive.expired()) {
        co_return;
    }
    const bool fixed = common::isOptionFixed(ctx.core, QStringLiteral("proxy-url"));
    // The limit is compared as an unsigned 64-bit number before the cast: 5000000000 becomes
    // 2147483647 instead of a value that does not fit an int.
    const int maxLength = static_cast<int>(
        std::min<quint64>(ctx.core.mainMaxEncryptLen(), static_cast<quint64>(std::numeric_limits<int>::max())));
    (void)dialogManager.show<bool>([stored, fixed, maxLength](DialogScope<bool>& scope) -> QWidget* {
        return buildDialog(scope, stored, fixed, maxLength);
    });
}

}  // namespace quillmar::desktop_setting_page
