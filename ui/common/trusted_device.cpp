/*
 * Reads the trusted devices that the core delivers as JSON text, and writes hardware ids back as
 * JSON. TrustedDevice::get fetches and parses the text, has fromJson check each entry, and sorts
 * the result by time. Bytes of a hardware id travel as numbers from 0 to 255 in both directions.
 * Failures are logged and leave a shorter or empty list.
 */
#include "ui/common/trusted_device.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <exception>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::trusted_devices";

// JSON numbers arrive as doubles, so 3.0 passes and 3.5 is refused. The size limit also keeps the
// cast to qint64 within range.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Exact integers only: doubles hold them up to 2^53.
    if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

}  // namespace

std::optional<TrustedDevice> TrustedDevice::fromJson(const QJsonObject& map) {
    const QJsonValue hwid = map.value(QStringLiteral("hwid"));
    const std::optional<qint64> time = wholeNumber(map.value(QStringLiteral("time")));
    const QJsonValue id = map.value(QStringLiteral("id"));
    const QJsonValue name = map.value(QStringLiteral("name"));
    const QJsonValue platform = map.value(QStringLiteral("platform"));
    // All five fields must be present with the right type, as a missing key yields an undefined
    // value that fails these tests. An empty hwid array is accepted.
    if (!hwid.isArray() || !time || !id.isString() || !name.isString() || !platform.isString()) {
        return std::nullopt;
    }
    TrustedDevice device{
        .hwid = {}, .time = *time, .id = id.toString(), .name = name.toString(), .platform = platform.toString()};
    for (const QJsonValue& element : hwid.toArray()) {
        const std::optional<qint64> byte = wholeNumber(element);
        if (!byte || *byte < 0 || *byte > 255) {
            return std::nullopt;
        }
        device.hwid.append(static_cast<char>(*byte));
    }
    return device;
}

// Rounds to the nearest day by adding half a day before the integer division: 1.5 days left gives
// "2", 1.4 gives "1" and 0.4 gives "0". Time that has run out is caught first, since three days
// past the end would otherwise give "-2".
QString TrustedDevice::daysRemaining(qint64 nowMs) const {
    const qint64 left = time + kTrustMs - nowMs;
    if (left < 0) {
        return QStringLiteral("0");
    }
    return QString::number((left + kDayMs / 2) / kDayMs);
}

QCoro::Task<QList<TrustedDevice>> TrustedDevice::get(ShellCore& core) {
    QList<TrustedDevice> devices;
    try {
        const QString text = co_await core.mainGetTrustedDevices();
        if (!text.isEmpty()) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                VORN_WARN(kLogTarget, "Failed to read the trusted devices: {}", error.errorString().toStdString());
            }
            // After a parse error the document is null and its array empty, so the loop doesn't
            // run.
            for (const QJsonValue& element : document.array()) {
                const std::optional<TrustedDevice> device = TrustedDevice::fromJson(element.toObject());
                if (!element.isObject() || !device) {
                    VORN_WARN(kLogTarget, "Failed to read the trusted devices: an entry is not a device");
                    // The first bad entry ends the reading; devices before it are kept, those
                    // after it are dropped.
                    break;
                }
                devices.append(*device);
            }
        }
    } catch (const std::exception& e) {
        VORN_WARN(kLogTarget, "Failed to get the trusted devices: {}", e.what());
    }
    // Latest time first. Being stable, the sort leaves devices with equal times in the order the
    // core gave them.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const TrustedDevice& a, const TrustedDevice& b) { return a.time > b.time; });
    co_return devices;
}

QString hwidsJson(const QList<QByteArray>& hwids) {
    QJsonArray list;
    for (const QByteArray& hwid : hwids) {
        QJsonArray bytes;
        for (const char byte : hwid) {
            // The step through unsigned char matters where char is signed: the byte 200 would
            // otherwise be written as -56, which fromJson refuses.
            bytes.append(static_cast<int>(static_cast<unsigned char>(byte)));
        }
        list.append(bytes);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace quillmar::common
