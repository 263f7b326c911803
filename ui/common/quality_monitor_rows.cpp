/*
 * Turns a session's optional readings into a fixed list of labelled rows, so the monitor keeps its
 * shape while values come and go.
 */
#include "ui/common/quality_monitor_rows.h"

#include <algorithm>

namespace quillmar::common {

namespace {

QString orDash(const std::optional<QString>& value) { return value.value_or(QStringLiteral("-")); }

bool onlyZeros(const QString& text) {
    // An empty text counts as zeros too, as does "0 0"; "0 30" does not.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'0' || c == u' '; });
}

}  // namespace

QString qualityDelayText(const QualityMonitorData& data) {
    if (!data.delay) {
        return QStringLiteral("-");
    }
    if (!data.fps || onlyZeros(*data.fps)) {
        return QStringLiteral("0");
    }
    return *data.delay;
}

// Units are added after the placeholder, so an absent delay reads "-ms" and an absent bitrate
// "-kb".
std::vector<QualityMonitorRow> qualityMonitorRows(const QualityMonitorData& data) {
    return {
        {QStringLiteral("Speed"), orDash(data.speed), false},
        {QStringLiteral("FPS"), orDash(data.fps), false},
        {QStringLiteral("Delay"), qualityDelayText(data) + QStringLiteral("ms"), true},
        {QStringLiteral("Target Bitrate"), orDash(data.targetBitrate) + QStringLiteral("kb"), false},
        {QStringLiteral("Codec"), orDash(data.codecFormat), false},
        {QStringLiteral("Chroma"), orDash(data.chroma), false},
    };
}

}  // namespace quillmar::common
