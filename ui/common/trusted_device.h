#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"

namespace quillmar::common {

// One device trusted for two-factor login, as the core lists it: {"hwid": [bytes], "time":
// milliseconds since the epoch, "id", "name", "platform"}. The trust lasts 90 days from `time`.
struct TrustedDevice {
    static constexpr qint64 kTrustMs = 7'776'000'000;
    static constexpr qint64 kDayMs = 86'400'000;

    QByteArray hwid{};
    qint64 time = 0;
    QString id{};
    QString name{};
    QString platform{};

    bool operator==(const TrustedDevice&) const = default;

    // None when a key is missing or holds a value of another kind (a hwid element outside 0..255,
    // a time that is not a whole number).
    static std::optional<TrustedDevice> fromJson(const QJsonObject& map);
    // The whole days of trust left at `nowMs`, rounded to the nearest (a half up); "0" once over.
    QString daysRemaining(qint64 nowMs) const;
    // The core's list, newest first. Never fails: what was read before an error (logged) stays.
    static QCoro::Task<QList<TrustedDevice>> get(ShellCore& core);
};

// The hwids as the core takes them: a JSON array of arrays of byte values, in the given order.
QString hwidsJson(const QList<QByteArray>& hwids);

}  // namespace quillmar::common
