#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/common/shell_context.h"
#include "ui/common/widgets/icons.h"
#include "ui/utils/observable.h"

// Small views of the "common" helpers: the unread-message badges, the application icon, the
// hard-drive symbol and copying a fingerprint.
namespace quillmar::common {

// Copies a fingerprint to the clipboard and says so; an empty one only says there is none.
void onCopyFingerprint(ShellContext& context, const QString& fingerprint);

// A red circle of `size` with the count in white at `fontSize`, hidden below 1; it follows the
// count. No count reads as 0.
QWidget* unreadMessageCountBuilder(const utils::Observable<int>* count, int size = 16, int fontSize = 10);
// `icon` (the chat icon by default) with the badge of `count` at its top-right corner.
QWidget* unreadTopRightBuilder(ShellContext& context, const utils::Observable<int>* count,
                               std::optional<widgets::Icon> icon = std::nullopt);

// The application icon at `size`: "assets/icon.png", else "assets/icon.svg", of the resources.
QWidget* loadIcon(int size);
// The hard-drive symbol (200 x 200, its shape in its transparency), decoded once.
const QImage& iconHardDrive();
// `child` as it is: only a Windows 10 frame needs a border drawn around it.
inline QWidget* workaroundWindowBorder(QWidget* child) { return child; }

}  // namespace quillmar::common
