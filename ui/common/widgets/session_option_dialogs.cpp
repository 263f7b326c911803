#include "ui/common/widgets/session_option_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/common_utils.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/setting_widgets.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

constexpr const char* kLogTarget = "ui::dialog";
constexpr quint32 kBlue = 0xFF2196F3;
constexpr quint32 kRed = 0xFFF44336;
constexpr int kAuditNoteMaxLength = 256;

QWidget* column(QVBoxLayout*& layout) {
    auto* box = new QWidget;
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return box;
}

// The values of one custom-quality dialog and what was sent of them. Shared by its reports,
// which may come after the dialog closed: it holds no view, only the session and the core.
struct CustomQualityState {
    QUuid sessionId;
    common::ShellCore* core;
    std::weak_ptr<const int> alive;
    double initQuality = 50;
    double initFps = 30;
    bool fpsHidden = false;
    bool qualitySent = false;
    bool fpsSent = false;
};

using SetValue = QCoro::Task<> (common::ShellCore::*)(const QUuid&, qint32);

// One value, truncated, unless the window went.
QCoro::Task<> sendValue(std::shared_ptr<CustomQualityState> state, SetValue operation, double value) {
    if (state->alive.expired()) {
        co_return;
    }
    co_await (state->core->*operation)(state->sessionId, static_cast<qint32>(value));
}

// Sends the value given and, the first time, the other one's initial value; each flag is set
// before its send, so overlapping reports send an initial value at most once.
QCoro::Task<> setCustomValues(std::shared_ptr<CustomQualityState> state, std::optional<double> fps,
                              std::optional<double> quality) {
    VORN_DEBUG(kLogTarget, "setCustomValues quality:{}, fps:{}",
               quality ? QString::number(*quality).toStdString() : "null",
               fps ? QString::number(*fps).toStdString() : "null");
    if (quality) {
        state->qualitySent = true;
        co_await sendValue(state, &common::ShellCore::sessionSetCustomImageQuality, *quality);
    }
    if (fps) {
        state->fpsSent = true;
        co_await sendValue(state, &common::ShellCore::sessionSetCustomFps, *fps);
    }
    if (!state->qualitySent) {
        state->qualitySent = true;
        co_await sendValue(state, &common::ShellCore::sessionSetCustomImageQuality, state->initQuality);
    }
    if (!state->fpsHidden && !state->fpsSent) {
        state->fpsSent = true;
        co_await sendValue(state, &common::ShellCore::sessionSetCustomFps, state->initFps);
    }
}

}  // namespace

QCoro::Task<> showRestartRemoteDevice(QString username, QString hostname, QString id, QUuid sessionId,
                                      widgets::OverlayDialogManager& dialogManager) {
    common::ShellContext& context = dialogManager.context();
    const std::weak_ptr<const int> alive = context.alive;
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    const widgets::OverlayDialogManager::Builder<bool> builder = [=](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* text = new QLabel(ctx.translate(QStringLiteral("Are you sure you want to restart")) +
                                QStringLiteral(" \n") + username + u'@' + hostname + u'(' + id + QStringLiteral(") ?"));
        text->setObjectName(QStringLiteral("restartText"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        auto close = scope.close;
        auto cancel = [close] { close(std::nullopt); };
        auto ok = [close] { close(true); };
        return new widgets::CustomAlertDialog(
            ctx, widgets::iconTitle(ctx, widgets::Icon::warning, kRed, QStringLiteral("Restart remote device")), text,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), ok, widgets::Icon::done)},
            ok, cancel);
    };
    const auto result = dialogManager.show<bool>(builder);
    const std::optional<bool> confirmed = co_await result;
    if (confirmed.value_or(false) && !alive.expired()) {
        utils::spawn(context.core.sessionRestartRemoteDevice(sessionId), "session_restart_remote_device");
    }
}

QCoro::Task<> customImageQualityDialog(QUuid sessionId, CustomQualityPeer peer,
                                       widgets::OverlayDialogManager& dialogManager) {
    const std::weak_ptr<void> managerAlive = dialogManager.lifetime();
    common::ShellContext& context = dialogManager.context();
    common::ShellCore& core = context.core;
    auto state = std::make_shared<CustomQualityState>();
    state->sessionId = sessionId;
    state->core = &core;
    state->alive = context.alive;
    const bool relayed = !peer.direct.value_or(false);
    // The public server's relays take no custom frame rate, nor a quality above 100.
    const bool publicRelay = (co_await core.mainIsUsingPublicServer()) && relayed;
    if (managerAlive.expired()) {
        co_return;
    }
    state->fpsHidden = publicRelay || common::versionCmp(core, peer.version, QStringLiteral("1.2.0")) < 0;
    const bool publicRelayAgain = (co_await core.mainIsUsingPublicServer()) && relayed;
    if (managerAlive.expired()) {
        co_return;
    }
    const bool largeHidden = publicRelayAgain || common::versionCmp(core, peer.version, QStringLiteral("1.2.2")) < 0;
    const std::optional<QList<qint32>> quality = co_await core.sessionGetCustomImageQuality(sessionId);
    if (managerAlive.expired()) {
        co_return;
    }
    state->initQuality = quality && !quality->isEmpty() ? quality->first() : 50;
    if (state->initQuality < 10 || state->initQuality > (largeHidden ? 100 : 2000)) {
        state->initQuality = 50;
    }
    const std::optional<QString> fpsText = co_await core.sessionGetOption(sessionId, QStringLiteral("custom-fps"));
    if (managerAlive.expired()) {
        co_return;
    }
    bool readable = false;
    const double fps = fpsText ? fpsText->toDouble(&readable) : 0;
    state->initFps = readable && std::isfinite(fps) ? fps : 30;
    if (state->initFps < 5 || state->initFps > 120) {
        state->initFps = 30;
    }

    setting_widgets::CustomImageQualityWidget::Options options;
    options.initQuality = state->initQuality;
    options.initFps = state->initFps;
    options.setQuality = [state](double value) {
        utils::spawn(setCustomValues(state, std::nullopt, value), "custom image quality");
    };
    options.setFps = [state](double value) { utils::spawn(setCustomValues(state, value, std::nullopt), "custom fps"); };
    options.showFps = !state->fpsHidden;
    options.allowMoreQuality = !largeHidden;
    auto* sliders = setting_widgets::customImageQualityWidget(context, std::move(options));
    widgets::OverlayDialogManager* manager = &dialogManager;
    auto close = [state, manager, managerAlive] {
        utils::spawn(
            [](std::shared_ptr<CustomQualityState> s, widgets::OverlayDialogManager* m,
               std::weak_ptr<void> alive) -> QCoro::Task<> {
                co_await setCustomValues(s, std::nullopt, std::nullopt);
                if (!alive.expired()) {
                    m->dismissAll();
                }
            }(state, manager, managerAlive),
            "close custom image quality");
    };
    widgets::msgBoxCommon(dialogManager, QStringLiteral("Custom Image Quality"), sliders,
                          {widgets::dialogButton(context, QStringLiteral("Close"), close)});
}

QCoro::Task<> renameDialog(widgets::OverlayDialogManager& dialogManager, QString oldName,
                           std::function<QCoro::Task<>(QString)> onSubmit, RenameOptions options) {
    (void)dialogManager.show<bool>([oldName, onSubmit, options](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        widgets::DialogTextFieldOptions fieldOptions;
        fieldOptions.title = ctx.translate(QStringLiteral("Name"));
        auto* field = new widgets::DialogTextField(ctx, fieldOptions);
        field->setObjectName(QStringLiteral("renameField"));
        field->edit()->setText(oldName);
        QPointer<widgets::DialogTextField> guard(field);
        auto close = scope.close;
        auto rename = [guard, onSubmit, options, close] {
            if (!guard) {
                return;
            }
            if (options.validator) {
                const std::optional<QString> error = options.validator(guard->text());
                guard->setErrorText(error);
                if (error) {
                    return;
                }
            }
            const QString name = guard->text().trimmed();
            if (onSubmit) {
                utils::spawn(onSubmit(name), "rename");
            }
            close(true);
        };
        auto cancel = [options, close] {
            if (options.onCancel) {
                options.onCancel();
            }
            close(std::nullopt);
        };
        return new widgets::CustomAlertDialog(
            ctx, widgets::iconTitle(ctx, widgets::Icon::edit, kBlue, QStringLiteral("Rename")), field,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), rename, widgets::Icon::done)},
            rename, cancel);
    });
    co_return;
}

QCoro::Task<> showConfirmSwitchSidesDialog(QUuid sessionId, QString id, widgets::OverlayDialogManager& dialogManager) {
    (void)dialogManager.show<bool>([sessionId, id](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto close = scope.close;
        common::ShellContext* c = &ctx;
        auto ok = [c, sessionId, id, close] {
            utils::spawn(
                [](common::ShellContext* context, QUuid session, QString peer,
                   std::function<void(std::optional<bool>)> done) -> QCoro::Task<> {
                    const std::weak_ptr<const int> alive = context->alive;
                    co_await context->core.sessionSwitchSides(session);
                    if (alive.expired()) {
                        co_return;
                    }
                    // Closing the tab takes the dialog with it; without a tab it closes itself.
                    widgets::closeConnection(*context, peer);
                    done(true);
                }(c, sessionId, id, close),
                "session_switch_sides");
        };
        auto cancel = [close] { close(std::nullopt); };
        return new widgets::CustomAlertDialog(
            ctx, nullptr,
            widgets::msgboxContent(ctx, QStringLiteral("info"), QStringLiteral("Switch Sides"),
                                   QStringLiteral("Please confirm if you want to share your desktop?")),
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), ok)},
            ok, cancel);
    });
    co_return;
}

namespace {

// The audit note's field: Enter breaks the line there and goes no further; Escape closes.
class NoteEdit : public QPlainTextEdit {
  public:
    NoteEdit(const QString& text, std::function<void()> onEscape)
        : QPlainTextEdit(text), m_onEscape(std::move(onEscape)) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            m_onEscape();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyReleaseEvent(event);
    }

  private:
    std::function<void()> m_onEscape;
};

}  // namespace

QCoro::Task<> showAuditDialog(QUuid sessionId, QString note, std::function<void(const QString&)> storeNote,
                              widgets::OverlayDialogManager& dialogManager) {
    (void)dialogManager.show<bool>([sessionId, note, storeNote](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto close = scope.close;
        auto cancel = [close] { close(std::nullopt); };
        auto* edit = new NoteEdit(note, cancel);
        edit->setObjectName(QStringLiteral("auditNote"));
        edit->setPlaceholderText(QStringLiteral("input note here"));
        edit->setFixedSize(250, 120);
        edit->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; }"));
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
            const QString text = edit->toPlainText();
            if (text.size() > kAuditNoteMaxLength) {
                const QSignalBlocker quiet(edit);
                edit->setPlainText(text.left(kAuditNoteMaxLength));
                edit->moveCursor(QTextCursor::End);
            }
        });
        edit->setFocus();
        QPointer<NoteEdit> guard(edit);
        common::ShellCore* core = &ctx.core;
        auto send = [core, sessionId, guard, storeNote, close] {
            if (!guard) {
                return;
            }
            const QString text = guard->toPlainText();
            utils::spawn(core->sessionSendNote(sessionId, text), "session_send_note");
            if (storeNote) {
                storeNote(text);
            }
            close(true);
        };
        return new widgets::CustomAlertDialog(
            ctx, new QLabel(ctx.translate(QStringLiteral("Note"))), edit,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), send)},
            {}, cancel);
    });
    co_return;
}

QCoro::Task<> showSetOSPassword(QUuid sessionId, bool login, widgets::OverlayDialogManager& dialogManager,
                                std::optional<QString> osPassword, std::function<void()> closeCallback) {
    const std::weak_ptr<void> alive = dialogManager.lifetime();
    common::ShellCore& core = dialogManager.context().core;
    if (!osPassword) {
        osPassword = (co_await core.sessionGetOption(sessionId, QStringLiteral("os-password"))).value_or(QString());
        if (alive.expired()) {
            co_return;
        }
    }
    // Set unless stored as empty: an absent option leaves it set.
    const bool autoLogin = !(co_await core.sessionGetOption(sessionId, QStringLiteral("auto-login")))
                                .value_or(QStringLiteral("Y"))
                                .isEmpty();
    if (alive.expired()) {
        co_return;
    }
    (void)dialogManager.show<bool>([sessionId, login, password = *osPassword, autoLogin,
                                    closeCallback](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        auto* field = new widgets::PasswordWidget(ctx, true);
        field->setObjectName(QStringLiteral("osPassword"));
        field->edit()->setText(password);
        layout->addWidget(field);
        auto* autoLoginBox = new QCheckBox(ctx.translate(QStringLiteral("Auto Login")));
        autoLoginBox->setObjectName(QStringLiteral("autoLogin"));
        autoLoginBox->setChecked(autoLogin);
        layout->addWidget(autoLoginBox);
        auto close = scope.close;
        auto closeWithCallback = [close, closeCallback] {
            close(true);
            if (closeCallback) {
                closeCallback();
            }
        };
        QPointer<widgets::PasswordWidget> fieldGuard(field);
        QPointer<QCheckBox> boxGuard(autoLoginBox);
        common::ShellCore* c = &ctx.core;
        auto save = [c, sessionId, login, fieldGuard, boxGuard, closeWithCallback] {
            if (!fieldGuard || !boxGuard) {
                return;
            }
            const QString typed = fieldGuard->edit()->text().trimmed();
            utils::spawn(c->sessionPeerOption(sessionId, QStringLiteral("os-password"), typed), "store os-password");
            utils::spawn(c->sessionPeerOption(sessionId, QStringLiteral("auto-login"),
                                              boxGuard->isChecked() ? QStringLiteral("Y") : QString()),
                         "store auto-login");
            if (!typed.isEmpty() && login) {
                utils::spawn(c->sessionInputOsPassword(sessionId, typed), "session_input_os_password");
            }
            closeWithCallback();
        };
        return new widgets::CustomAlertDialog(
            ctx, widgets::iconTitle(ctx, widgets::Icon::password, kBlue, QStringLiteral("OS Password")), content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), closeWithCallback, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), save, widgets::Icon::done)},
            save, closeWithCallback);
    });
}

QCoro::Task<> showSetOSAccount(QUuid sessionId, widgets::OverlayDialogManager& dialogManager) {
    const std::weak_ptr<void> alive = dialogManager.lifetime();
    common::ShellCore& core = dialogManager.context().core;
    const QString username =
        (co_await core.sessionGetOption(sessionId, QStringLiteral("os-username"))).value_or(QString());
    if (alive.expired()) {
        co_return;
    }
    const QString password =
        (co_await core.sessionGetOption(sessionId, QStringLiteral("os-password"))).value_or(QString());
    if (alive.expired()) {
        co_return;
    }
    (void)dialogManager.show<bool>([sessionId, username, password](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        auto* tip = new QLabel(ctx.translate(QStringLiteral("os_account_desk_tip")));
        tip->setWordWrap(true);
        layout->addWidget(tip);
        widgets::DialogTextFieldOptions options;
        options.title = ctx.translate(QStringLiteral("Username"));
        options.prefixIcon = widgets::Icon::account;
        auto* user = new widgets::DialogTextField(ctx, options);
        user->setObjectName(QStringLiteral("osUsername"));
        user->edit()->setText(username);
        layout->addWidget(user);
        auto* pass = new widgets::PasswordWidget(ctx, true);
        pass->setObjectName(QStringLiteral("osPassword"));
        pass->edit()->setText(password);
        layout->addWidget(pass);
        QPointer<widgets::DialogTextField> userGuard(user);
        QPointer<widgets::PasswordWidget> passGuard(pass);
        common::ShellCore* c = &ctx.core;
        auto close = scope.close;
        auto save = [c, sessionId, userGuard, passGuard, close] {
            if (!userGuard || !passGuard) {
                return;
            }
            utils::spawn(c->sessionPeerOption(sessionId, QStringLiteral("os-username"), userGuard->text().trimmed()),
                         "store os-username");
            utils::spawn(
                c->sessionPeerOption(sessionId, QStringLiteral("os-password"), passGuard->edit()->text().trimmed()),
                "store os-password");
            close(true);
        };
        auto cancel = [close] { close(std::nullopt); };
        return new widgets::CustomAlertDialog(
            ctx, widgets::iconTitle(ctx, widgets::Icon::password, kBlue, QStringLiteral("OS Account")), content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), save, widgets::Icon::done)},
            save, cancel);
    });
}

QCoro::Task<> trackpadSpeedDialog(QUuid sessionId, int speed, std::function<QCoro::Task<>()> reload,
                                  widgets::OverlayDialogManager& dialogManager) {
    common::ShellContext& context = dialogManager.context();
    auto value = std::make_shared<widgets::SimpleWrapper<int>>(widgets::SimpleWrapper<int>{speed});
    widgets::OverlayDialogManager* manager = &dialogManager;
    const std::weak_ptr<void> alive = dialogManager.lifetime();
    auto close = [manager, alive, value, speed, sessionId, reload] {
        utils::spawn(
            [](widgets::OverlayDialogManager* m, std::weak_ptr<void> managerAlive, int chosen, int initial,
               QUuid session, std::function<QCoro::Task<>()> reloadSpeed) -> QCoro::Task<> {
                if (chosen >= 10 && chosen <= 1000 && chosen != initial) {
                    co_await m->context().core.sessionSetTrackpadSpeed(session, chosen);
                    if (managerAlive.expired()) {
                        co_return;
                    }
                    if (reloadSpeed) {
                        co_await reloadSpeed();
                    }
                    if (managerAlive.expired()) {
                        co_return;
                    }
                }
                m->dismissAll();
            }(manager, alive, value->value, speed, sessionId, reload),
            "trackpad speed");
    };
    widgets::msgBoxCommon(dialogManager, QStringLiteral("Trackpad speed"),
                          new setting_widgets::TrackpadSpeedWidget(context, value),
                          {widgets::dialogButton(context, QStringLiteral("Close"), close)});
    co_return;
}

}  // namespace quillmar::dialog
