#pragma once

#include <QString>

#include "ui/common/shell_context.h"

namespace quillmar::widgets {

// A session's toast: `text` as plain text near the bottom of the window for `durationMs`, red
// for errors; a click closes it and a new one replaces it.
void showSessionToast(common::ShellContext& context, const QString& text, int durationMs, bool isError);
// A loading indicator in place of a toast's text, for `durationMs`.
void showLoadingToast(common::ShellContext& context, int durationMs);

}  // namespace quillmar::widgets
