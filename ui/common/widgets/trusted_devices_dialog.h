#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/common/shell_context.h"
#include "ui/common/trusted_device.h"
#include "ui/common/widgets/overlay.h"
#include "ui/utils/observable.h"

// The list of devices trusted for two-factor login, and the confirmation dialog of the security
// settings.
namespace quillmar::dialog {

// What the trusted-devices dialog shows: the devices, newest first, and the hwids selected, in the
// order they were ticked.
struct TrustedDevicesState {
    utils::Observable<QList<common::TrustedDevice>> devices;
    utils::Observable<QList<QByteArray>> selection;
    utils::Observable<bool> selectAll{false};
};

// Reads the trusted devices and shows them with a check box each; "Delete" removes the ticked ones
// after a confirmation. Escape closes; Enter does nothing.
QCoro::Task<> manageTrustedDeviceDialog(widgets::OverlayDialogManager& dialogManager);

// The table of the devices, rebuilt on every change of the list or the selection: the select-all
// box, then "Platform", "ID", "Username" and "Days remaining".
QWidget* trustedDevicesTable(common::ShellContext& context, std::shared_ptr<TrustedDevicesState> state);

// Asks "Confirm Delete?" and deletes the selection: every device at once only while the core
// lists exactly the devices shown (one trusted meanwhile survives), else the selected ones.
void confrimDeleteTrustedDevicesDialog(widgets::OverlayDialogManager& dialogManager,
                                       std::shared_ptr<TrustedDevicesState> state);

// A question without title: "Cancel" closes, "OK" (and Enter) closes and then runs `onConfirm`
// without waiting for it. The text is shown as given.
void CommonConfirmDialog(widgets::OverlayDialogManager& dialogManager, const QString& text,
                         std::function<QCoro::Task<>()> onConfirm);

// The deletion behind the confirmation (see confrimDeleteTrustedDevicesDialog); a failing core
// call leaves the list and the selection as they were.
QCoro::Task<> deleteSelectedTrustedDevices(common::ShellContext& context, std::shared_ptr<TrustedDevicesState> state);

}  // namespace quillmar::dialog
