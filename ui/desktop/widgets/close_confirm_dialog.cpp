/*
 * Decides whether a window of session tabs may close, asking the user first where needed.
 * closeTabsWithConfirmation() checks the tab count, then the stored option, and awaits
 * closeConfirmDialog() if both call for it; on approval it clears the controller's tabs. The
 * dialog's buttons finish it through the scope's close function, whose value resumes the waiting
 * coroutine.
 */
#include "ui/desktop/widgets/close_confirm_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/options.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::tabbar_widget {

namespace {

constexpr QRgb kWarningColor = 0xFFFF5252;

QWidget* warningTitle(common::ShellContext& context) {
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new widgets::IconView(widgets::Icon::warning, 28, QColor::fromRgba(kWarningColor)));
    auto* text = new QLabel(context.translate(QStringLiteral("Warning")));
    text->setObjectName(QStringLiteral("dialogTitle"));
    row->addWidget(text);
    row->addStretch();
    return title;
}

}  // namespace

QCoro::Task<bool> closeConfirmDialog(widgets::OverlayDialogManager& dialogs) {
    // Shared by the box and the submit action, which run long after the builder has returned. It
    // starts as true because the dialog is shown while the option is on.
    auto confirm = std::make_shared<bool>(true);
    auto result = dialogs.show<bool>([confirm](widgets::DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& context = scope.context;
        auto close = scope.close;
        // Closing without a value counts as a refusal: value_or(false) at the end turns it into
        // false.
        auto cancel = [close] { close(std::nullopt); };
        // `core` is bound to the object that the context refers to, not to the builder's local
        // names, which are gone when OK is pressed.
        auto submit = [&core = context.core, confirm, close] {
            const QString key = QString::fromLatin1(kConfirmClosingTabsOption);
            utils::spawn(core.mainSetLocalOption(key, common::bool2option(key, *confirm, core.isCustomClient())),
                         "store enable-confirm-closing-tabs");
            close(true);
        };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(context.translate(QStringLiteral("Disconnect all devices?"))));
        auto* box = new QCheckBox(context.translate(QStringLiteral("Confirm before closing multiple tabs")));
        box->setObjectName(QStringLiteral("confirmClosingTabs"));
        box->setChecked(*confirm);
        // Ticking changes just the shared flag; the option is written on OK, so Cancel drops the
        // change.
        QObject::connect(box, &QCheckBox::toggled, box, [confirm](bool on) { *confirm = on; });
        column->addWidget(box);
        return new widgets::CustomAlertDialog(
            context, warningTitle(context), content,
            {widgets::dialogButton(context, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(context, QStringLiteral("OK"), submit)},
            submit, cancel, 500);
    });
    const std::optional<bool> answer = co_await result;
    co_return answer.value_or(false);
}

QCoro::Task<bool> closeTabsWithConfirmation(DesktopTabController& controller, widgets::OverlayDialogManager& dialogs) {
    // With no tab or one tab there is nothing to confirm, whatever the option says.
    if (controller.length() < 2) {
        controller.clear();
        co_return true;
    }
    common::ShellCore& core = dialogs.context().core;
    if (common::mainGetLocalBoolOptionSync(core, QString::fromLatin1(kConfirmClosingTabsOption))) {
        // Taken before the wait, while the controller surely exists. Afterwards the token alone
        // may be asked, as `controller` could be a dangling reference.
        const std::weak_ptr<const void> alive = controller.lifetime();
        const bool confirmed = co_await closeConfirmDialog(dialogs);
        // The window's page, and its tabs with it, may have gone while the dialog was open.
        if (!confirmed || alive.expired()) {
            co_return false;
        }
    }
    controller.clear();
    co_return true;
}

}  // namespace quillmar::desktop::tabbar_widget
