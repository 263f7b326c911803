#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "ui/common/generated/shell_core.h"
#include "ui/utils/observable.h"
#include "ui/utils/window_type.h"

// Window titles and the labels of session tabs.
namespace quillmar::common {

// "Remote Desktop - " + the application name and so on; the main window and unknown kinds show
// the name alone. The kind is `overrideType`, else this window's own kind.
QString getWindowName(ShellCore& core, utils::WindowType ownType,
                      std::optional<utils::WindowType> overrideType = std::nullopt);
// The peer's tab label, " - " and the window name.
QString getWindowNameWithId(ShellCore& core, const QString& peerId, utils::WindowType ownType,
                            std::optional<utils::WindowType> overrideType = std::nullopt);

// The alias (or the id) followed by "@" and the stored hostname, unless the label already holds
// the hostname in any letter case.
QString getDesktopTabLabel(ShellCore& core, const QString& peerId, const QString& alias);
// A label of the peer as an observable text, from its stored "alias" option.
std::shared_ptr<utils::Observable<QString>> tablabelGetter(ShellCore& core, const QString& peerId);

}  // namespace quillmar::common
