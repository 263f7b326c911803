/*
 * Formats sizes, durations and names for display, and gathers small helpers around the core, the
 * timers and the window's state. The functions keep nothing between calls except the locale list,
 * which is built once. Those that need the core or the timers take them as parameters.
 */
#include "ui/common/common_utils.h"

#include <cmath>

#include "ui/utils/spawn.h"

namespace quillmar::common {

QString readableFileSize(double size) {
    constexpr double kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
    // The unit is chosen before rounding, so 1048575 bytes is still below kMb and reads "1024.00
    // KB". A negative size also ends up here, as bytes.
    if (size < kKb) {
        return QString::number(size, 'f', 2) + QStringLiteral(" B");
    }
    if (size < kMb) {
        return QString::number(size / kKb, 'f', 2) + QStringLiteral(" KB");
    }
    if (size < kGb) {
        return QString::number(size / kMb, 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(size / kGb, 'f', 2) + QStringLiteral(" GB");
}

qint64 versionCmp(ShellCore& core, const QString& left, const QString& right) {
    return core.versionToNumber(left) - core.versionToNumber(right);
}

QString formatDurationToTime(double seconds) {
    // Rounds down first, so 3725.9 becomes 3725: s is 5, minutes is 62 % 60 = 2, hours is 3600 /
    // 3600 = 1, giving "01:02:05".
    const qint64 whole = static_cast<qint64>(std::floor(seconds));
    const qint64 s = whole % 60;
    const qint64 minutes = ((whole - s) / 60) % 60;
    const qint64 hours = (whole - s - 60 * minutes) / 3600;
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(s);
}

QString toCapitalized(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // The first character may be a surrogate pair, and its upper case may be longer ("ß" -> "SS").
    const qsizetype first = text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

utils::Timers::Id periodicImmediate(utils::Timers& timers, int intervalMs, std::function<QCoro::Task<>()> callback) {
    // Both lambdas hold their own copy of the callback. Neither waits for the task it starts, so a
    // callback that takes longer than the interval can overlap its next run.
    timers.singleShot(0, [callback] { utils::spawn(callback(), "periodic callback"); });
    return timers.periodic(intervalMs, [callback] { utils::spawn(callback(), "periodic callback"); });
}

bool isInputSourceUi(state_model::StateGlobal& state, ShellCore& core) {
    return state.getInputSource(core) == QLatin1String("Input source 2");
}

const QStringList& supportedLocales() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList locales = {
        QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("zh_SG"),
        QStringLiteral("fr"),    QStringLiteral("de"),    QStringLiteral("it"),    QStringLiteral("ja"),
        QStringLiteral("cs"),    QStringLiteral("pl"),    QStringLiteral("ko"),    QStringLiteral("hu"),
        QStringLiteral("pt"),    QStringLiteral("ru"),    QStringLiteral("sk"),    QStringLiteral("id"),
        QStringLiteral("da"),    QStringLiteral("eo"),    QStringLiteral("tr"),    QStringLiteral("kz"),
        QStringLiteral("es"),    QStringLiteral("nl"),    QStringLiteral("nb"),    QStringLiteral("et"),
        QStringLiteral("eu"),    QStringLiteral("bg"),    QStringLiteral("be"),    QStringLiteral("vn"),
        QStringLiteral("uk"),    QStringLiteral("fa"),    QStringLiteral("ca"),    QStringLiteral("el"),
        QStringLiteral("sv"),    QStringLiteral("sq"),    QStringLiteral("sr"),    QStringLiteral("th"),
        QStringLiteral("sl"),    QStringLiteral("ro"),    QStringLiteral("lt"),    QStringLiteral("lv"),
        QStringLiteral("ar"),    QStringLiteral("he"),    QStringLiteral("hr")};
    return locales;
}

}  // namespace quillmar::common
