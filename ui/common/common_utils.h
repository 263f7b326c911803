#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"
#include "ui/models/state_model.h"
#include "ui/utils/timer.h"

// Small helpers that views all over the user interface use: text formats of sizes, durations,
// versions and names, an immediate periodic timer, the supported locales and fixed sizes.
namespace quillmar::common {

// Two decimals and the largest unit that is reached: "1023.00 B", "1.50 KB", "1.00 MB", up to "GB".
QString readableFileSize(double size);
// Negative, zero or positive as `left` is older than, equal to or newer than `right`, by the
// core's numbers of the two versions.
qint64 versionCmp(ShellCore& core, const QString& left, const QString& right);
// Whole seconds as "hh:mm:ss" with at least two digits each; hours are not wrapped at 24.
QString formatDurationToTime(double seconds);
// The first character upper-cased, the rest unchanged.
QString toCapitalized(const QString& text);
// Runs `callback` at once (in the next turn of the event loop) and then every `intervalMs`; the
// caller stops the returned timer, which does not cancel the first call.
utils::Timers::Id periodicImmediate(utils::Timers& timers, int intervalMs, std::function<QCoro::Task<>()> callback);
// The input source in which the user interface itself captures the keyboard ("Input source 2")
// is the window's, as its StateGlobal caches it.
bool isInputSourceUi(state_model::StateGlobal& state, ShellCore& core);
// The 43 locales the user interface declares, in order.
const QStringList& supportedLocales();
// The fixed window size of the settings of a build that only accepts incoming connections.
inline constexpr QSizeF getIncomingOnlySettingsSize() { return QSizeF(768, 600); }

}  // namespace quillmar::common
