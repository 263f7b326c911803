#pragma once

#include <QString>

#include "ui/common/generated/shell_core.h"

namespace quillmar::common {

// The text of a translation key in the user's language (`locale` as "en_US"). An error text that
// begins with "Failed to" is translated piece by piece between its ": " separators.
QString translate(ShellCore& core, const QString& locale, const QString& text);

// The text of a key that names the application as "{}" ("Install {} Printer"), with `appName` in
// its place.
QString translateNamingApp(ShellCore& core, const QString& locale, const QString& key, const QString& appName);

}  // namespace quillmar::common
