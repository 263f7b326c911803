#include "ui/common/widgets/session_dialogs.h"

#include <QPushButton>

#include <optional>
#include <vector>

#include "ui/common/widgets/dialog.h"

namespace quillmar::dialog {

namespace {

QString sessionTag(const QUuid& sessionId, const QString& suffix) {
    return sessionId.toString(QUuid::WithoutBraces) + u'-' + suffix;
}

}  // namespace

void showRelayHintDialog(widgets::OverlayDialogManager& dialogManager, const QUuid& sessionId, const QString& type,
                         const QString& title, const QString& text, std::function<void(bool forceRelay)> reconnect) {
    common::ShellContext* context = &dialogManager.context();
    const bool noTip = text.contains(QLatin1String("10054")) || text.contains(QLatin1String("104"));
    const QString tip =
        noTip ? QString() : QStringLiteral("\n\n") + context->translate(QStringLiteral("relay_hint_tip"));
    const QString body = context->translate(text) + tip;
    (void)dialogManager.show<bool>(
        [=](widgets::DialogScope<bool>& scope) -> QWidget* {
            auto closeDialog = [close = scope.close] { close(std::nullopt); };
            auto closeSession = [context, closeDialog] {
                widgets::closeConnection(*context);
                closeDialog();
            };
            auto greenRelay = [&](bool outlined) {
                QPushButton* button = widgets::dialogButton(
                    *context, QStringLiteral("Connect via relay"), [reconnect] { reconnect(true); }, std::nullopt,
                    outlined);
                button->setObjectName(QStringLiteral("connectViaRelay"));
                button->setStyleSheet(outlined ? QStringLiteral("color: #4CAF50; border-color: #4CAF50;")
                                               : QStringLiteral("background: #4CAF50; color: white;"));
                return button;
            };
            std::vector<QWidget*> buttons{
                widgets::dialogButton(*context, QStringLiteral("Close"), closeSession, std::nullopt, true)};
            if (type == QLatin1String("relay-hint")) buttons.push_back(greenRelay(true));
            buttons.push_back(
                widgets::dialogButton(*context, QStringLiteral("Retry"), [reconnect] { reconnect(false); }));
            if (type == QLatin1String("relay-hint2")) buttons.push_back(greenRelay(false));
            return new widgets::CustomAlertDialog(
                *context, nullptr, widgets::msgboxContent(*context, type, title, body), buttons, {}, closeSession);
        },
        sessionTag(sessionId, type));
}

void showWaitingForImageDialog(widgets::OverlayDialogManager& dialogManager, const QUuid& sessionId,
                               const QString& type, const QString& title, const QString& text) {
    common::ShellContext* context = &dialogManager.context();
    (void)dialogManager.show<bool>(
        [=](widgets::DialogScope<bool>&) -> QWidget* {
            auto cancel = [context] { widgets::closeConnection(*context); };
            QPushButton* button = widgets::dialogButton(*context, QStringLiteral("Cancel"), cancel, std::nullopt, true);
            return new widgets::CustomAlertDialog(
                *context, nullptr, widgets::msgboxContent(*context, type, title, text), {button}, {}, cancel);
        },
        sessionTag(sessionId, QStringLiteral("waiting-for-image")));
}

void showScreenshotDialog(widgets::OverlayDialogManager& dialogManager, const QString& type, const QString& title,
                          std::function<void()> saveAs, std::function<void()> copy, std::function<void()> cancel) {
    common::ShellContext* context = &dialogManager.context();
    (void)dialogManager.show<bool>(
        [=](widgets::DialogScope<bool>&) -> QWidget* {
            QPushButton* save = widgets::dialogButton(*context, QStringLiteral("Save as"), saveAs);
            save->setText(context->translate(QStringLiteral("Save as")) + QStringLiteral("..."));
            std::vector<QWidget*> buttons{save,
                                          widgets::dialogButton(*context, QStringLiteral("Copy to clipboard"), copy),
                                          widgets::dialogButton(*context, QStringLiteral("Cancel"), cancel)};
            return new widgets::CustomAlertDialog(
                *context, nullptr,
                widgets::msgboxContent(*context, type, title, QStringLiteral("screenshot-action-tip")), buttons);
        },
        type + u'-' + title + u'-' + title);
}

}  // namespace quillmar::dialog
