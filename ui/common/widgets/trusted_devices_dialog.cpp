/*
 * Shows the trusted devices in a table with tick boxes and deletes the ticked ones after a
 * confirmation. The device list is read from the core before the dialog opens, then kept in one
 * shared state that the table, the Delete button and the deletion all use. Ticking a box only
 * changes the selection in that state; the bindings on devices and selection then rebuild the
 * rows. Delete opens a second dialog, whose OK starts a coroutine that asks the core to remove the
 * devices and afterwards updates the same state, so the table still open underneath follows.
 */
#include "ui/common/widgets/trusted_devices_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include "ui/common/widgets/dialog.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using common::TrustedDevice;
using widgets::DialogScope;

// Comparing sets makes the check before clearing everything independent of the order in which the
// core lists devices.
QSet<QByteArray> hwidSet(const QList<TrustedDevice>& devices) {
    QSet<QByteArray> set;
    for (const TrustedDevice& device : devices) {
        set.insert(device.hwid);
    }
    return set;
}

// Only counts are compared, so the selection must hold no duplicates and no hwid missing from the
// list. With no devices both counts are 0, and the first test keeps the box unticked.
void setSelectAll(TrustedDevicesState& state) {
    const qsizetype selected = state.selection.value().size();
    state.selectAll.set(selected > 0 && selected == state.devices.value().size());
}

QLabel* cell(const QString& text, bool heading) {
    auto* label = new QLabel(text);
    // Device names and ids are shown literally, even when they look like markup.
    label->setTextFormat(Qt::PlainText);
    if (heading) {
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
    return label;
}

// The rows of the table, made afresh from the state.
void fillTable(common::ShellContext& context, QGridLayout* grid, std::shared_ptr<TrustedDevicesState> state) {
    while (QLayoutItem* item = grid->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A rebuild can start from a click on one of these boxes, so deletion is deferred
            // until the signal has finished with its sender.
            widget->deleteLater();
        }
        delete item;
    }
    auto* all = new QCheckBox;
    all->setObjectName(QStringLiteral("selectAllTrustedDevices"));
    all->setChecked(state->selectAll.value());
    // clicked fires for user action and not for setChecked, so setting boxes from the state cannot
    // loop back into the selection.
    QObject::connect(all, &QCheckBox::clicked, all, [state, all](bool on) {
        QList<QByteArray> selection;
        if (on) {
            for (const TrustedDevice& device : state->devices.value()) {
                selection.append(device.hwid);
            }
        }
        state->selection.set(selection);
        // An unchanged selection (ticking an empty table) rebuilds nothing: the box shows the flag.
        all->setChecked(state->selectAll.value());
    });
    grid->addWidget(all, 0, 0);
    const QString headings[] = {QStringLiteral("Platform"), QStringLiteral("ID"), QStringLiteral("Username"),
                                QStringLiteral("Days remaining")};
    for (int column = 0; column < 4; ++column) {
        grid->addWidget(cell(context.translate(headings[column]), true), 0, column + 1);
    }
    const qint64 now = context.timers.nowMs();
    int row = 1;
    for (const TrustedDevice& device : state->devices.value()) {
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("trustedDevice:") + device.id);
        box->setChecked(state->selection.value().contains(device.hwid));
        // The handler keeps its own copy, because the list that device refers to can be replaced
        // while the box exists.
        const QByteArray hwid = device.hwid;
        QObject::connect(box, &QCheckBox::clicked, box, [state, hwid](bool on) {
            state->selection.update([&](QList<QByteArray>& selection) {
                // Removing first means a hwid is never held twice, which the count test in
                // setSelectAll relies on.
                selection.removeAll(hwid);
                if (on) {
                    selection.append(hwid);
                }
            });
        });
        grid->addWidget(box, row, 0);
        grid->addWidget(cell(device.platform, false), row, 1);
        grid->addWidget(cell(device.id, false), row, 2);
        grid->addWidget(cell(device.name, false), row, 3);
        grid->addWidget(cell(device.daysRemaining(now), false), row, 4);
        ++row;
    }
}

}  // namespace

// The caller takes ownership of the returned widget, and context must outlive it because rebuilds
// use it through a plain pointer.
QWidget* trustedDevicesTable(common::ShellContext& context, std::shared_ptr<TrustedDevicesState> state) {
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("trustedDevicesTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(2, 1);
    common::ShellContext* ctx = &context;
    QPointer<QWidget> guard(table);
    // The state is held weakly since its own bindings carry this callback, and a strong pointer
    // would form a cycle. The grid belongs to the table, so the guard covers both.
    auto rebuild = [ctx, grid, guard, weak = std::weak_ptr(state)](const auto&) {
        const auto held = weak.lock();
        if (!guard || !held) {
            return;
        }
        // The flag must be updated before the rows are made, as fillTable reads it for the top
        // box.
        setSelectAll(*held);
        fillTable(*ctx, grid, held);
    };
    state->devices.bind(table, rebuild);
    state->selection.bind(table, rebuild);
    setSelectAll(*state);
    fillTable(context, grid, state);
    return table;
}

QCoro::Task<> deleteSelectedTrustedDevices(common::ShellContext& context, std::shared_ptr<TrustedDevicesState> state) {
    const std::weak_ptr<const int> alive = context.alive;
    common::ShellCore& core = context.core;
    // This copy fixes what will be deleted, so ticks changed during the waits below have no effect
    // on it.
    const QList<QByteArray> selection = state->selection.value();
    if (selection.isEmpty()) {
        co_return;
    }
    const QList<TrustedDevice> shown = state->devices.value();
    bool clearAll = selection.size() == shown.size();
    if (clearAll) {
        // The list was read when the dialog opened: a device trusted since then was never seen,
        // so everything is cleared only while the core still lists exactly what was shown.
        const QList<TrustedDevice> current = co_await TrustedDevice::get(core);
        // The core is reached through the context, so it must not be used once the context has
        // gone during the wait.
        if (alive.expired()) {
            co_return;
        }
        // If A and B were shown and ticked but the core now lists A, B and C, the sets differ and
        // only A and B are removed.
        clearAll = hwidSet(current) == hwidSet(shown);
    }
    if (clearAll) {
        co_await core.mainClearTrustedDevices();
        state->devices.set({});
    } else {
        co_await core.mainRemoveTrustedDevices(common::hwidsJson(selection));
        state->devices.update([&](QList<TrustedDevice>& devices) {
            devices.removeIf([&](const TrustedDevice& device) { return selection.contains(device.hwid); });
        });
    }
    // Until this runs, deleting two of four devices leaves two listed and two selected, which
    // setSelectAll would count as all selected.
    state->selection.set({});
}

void CommonConfirmDialog(widgets::OverlayDialogManager& dialogManager, const QString& text,
                         std::function<QCoro::Task<>()> onConfirm) {
    (void)dialogManager.show<bool>([text, onConfirm](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* content = new QLabel(text);
        content->setObjectName(QStringLiteral("confirmText"));
        content->setWordWrap(true);
        content->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        content->setStyleSheet(QStringLiteral("font-size: 15px;"));
        auto close = scope.close;
        auto cancel = [close] { close(std::nullopt); };
        auto confirm = [close, onConfirm] {
            // The dialog closes before the action starts, so it does not wait for the result; an
            // empty onConfirm just closes it.
            close(true);
            if (onConfirm) {
                utils::spawn(onConfirm(), "confirmed action");
            }
        };
        return new widgets::CustomAlertDialog(
            ctx, nullptr, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), confirm)},
            confirm, cancel);
    });
}

void confrimDeleteTrustedDevicesDialog(widgets::OverlayDialogManager& dialogManager,
                                       std::shared_ptr<TrustedDevicesState> state) {
    common::ShellContext& ctx = dialogManager.context();
    common::ShellContext* c = &ctx;
    CommonConfirmDialog(dialogManager, ctx.translate(QStringLiteral("Confirm Delete")) + u'?',
                        [c, state] { return deleteSelectedTrustedDevices(*c, state); });
}

QCoro::Task<> manageTrustedDeviceDialog(widgets::OverlayDialogManager& dialogManager) {
    const std::weak_ptr<void> alive = dialogManager.lifetime();
    QList<TrustedDevice> devices = co_await TrustedDevice::get(dialogManager.context().core);
    // The manager may be destroyed while the list is being read, so the reference is not touched
    // again before this check.
    if (alive.expired()) {
        co_return;
    }
    auto state = std::make_shared<TrustedDevicesState>();
    state->devices.set(std::move(devices));
    widgets::OverlayDialogManager* manager = &dialogManager;
    (void)dialogManager.show<bool>([manager, state](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(trustedDevicesTable(ctx, state));
        auto close = scope.close;
        // The manage dialog stays open beneath the confirmation and shares its state with it.
        auto* remove = widgets::dialogButton(ctx, QStringLiteral("Delete"),
                                             [manager, state] { confrimDeleteTrustedDevicesDialog(*manager, state); });
        // The starting state is set directly, and the binding below handles later changes,
        // including the reset after a deletion.
        remove->setEnabled(!state->selection.value().isEmpty());
        state->selection.bind(
            remove, [remove](const QList<QByteArray>& selection) { remove->setEnabled(!selection.isEmpty()); });
        auto* title = new QLabel(ctx.translate(QStringLiteral("Manage trusted devices")));
        return new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(
                 ctx, QStringLiteral("Close"), [close] { close(std::nullopt); }, std::nullopt, true),
             remove},
            {}, [close] { close(std::nullopt); });
    });
}

}  // namespace quillmar::dialog
