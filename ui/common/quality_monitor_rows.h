#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillmar::common {

// What a session's quality monitor shows; every value may be absent.
struct QualityMonitorData {
    std::optional<QString> speed;
    std::optional<QString> fps;
    std::optional<QString> delay;
    std::optional<QString> targetBitrate;
    std::optional<QString> codecFormat;
    std::optional<QString> chroma;

    bool operator==(const QualityMonitorData&) const = default;
};

// One row of the monitor: its label (shown as it is, not translated), its value and, for the
// delay, its own colour.
struct QualityMonitorRow {
    QString label;
    QString value;
    bool highlighted = false;  // drawn green
};

// The delay as shown: "-" without a delay, "0" while the frame rate is absent or holds nothing
// but zeros and blanks, else the delay.
QString qualityDelayText(const QualityMonitorData& data);
// Speed, FPS, Delay (with "ms"), Target Bitrate (with "kb"), Codec and Chroma; "-" for what is absent.
std::vector<QualityMonitorRow> qualityMonitorRows(const QualityMonitorData& data);

}  // namespace quillmar::common
