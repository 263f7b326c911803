#pragma once

#include <QString>

#include "ui/common/shell_context.h"

namespace quillmar::widgets {

// Shows `text` near the bottom of the window (centred across, 0.8 down on a -1 to 1 scale) for
// three seconds, over the window's toast layer; without one the toast is dropped. Toasts do not
// replace each other: several stand on top of each other, each ending on its own.
void showToast(common::ShellContext& context, const QString& text);
// The same with the text in `textColor` (ARGB), for errors.
void showToast(common::ShellContext& context, const QString& text, quint32 textColor);

}  // namespace quillmar::widgets
