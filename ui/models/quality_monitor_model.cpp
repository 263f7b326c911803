/*
 * Feeds a session's quality monitor and its recording switch. Events are merged into the stored
 * figures, so a figure missing from one leaves the last value in place, while the two coroutines
 * ask the core. Both drop their own hold on the session object before they wait, and check that it
 * is still there before they use it again.
 */
#include "ui/models/quality_monitor_model.h"

#include <QJsonDocument>

#include <stdexcept>

#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/session_refresh.h"

namespace quillmar::model {

namespace {

// A figure of the event: a non-empty text, none for a missing key or an empty text; a value of
// another kind is an error.
std::optional<QString> figure(const QJsonObject& evt, const char* key) {
    const QJsonValue value = evt.value(QLatin1String(key));
    if (value.isUndefined()) return std::nullopt;
    if (!value.isString()) throw std::runtime_error(std::string(key) + " is not a text");
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString fpsText(const QJsonValue& value) {
    if (!value.isDouble()) throw std::runtime_error("a frame rate is not a number");
    // Whole rates lose their fraction: 30.0 gives "30", while 29.97 stays "29.97".
    return QString::number(value.toDouble(), 'g', 15);
}

}  // namespace

QCoro::Task<> QualityMonitorModel::checkShowQualityMonitor(QUuid sessionId) {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetToggleOption(sessionId, QStringLiteral("show-quality-monitor"));
    ffi.reset();
    const std::optional<bool> answer = co_await reading;
    if (!alive) co_return;
    // No answer counts as off.
    const bool next = answer == true;
    if (next == show) co_return;
    show = next;
    notifyListeners();
}

void QualityMonitorModel::updateQualityStatus(const QJsonObject& evt) {
    try {
        if (auto speed = figure(evt, "speed")) data.speed = speed;
        if (auto fps = figure(evt, "fps")) {
            auto ffi = m_parent.lock();
            if (!ffi) {
                // The rate to show depends on the session's current display, so without a session
                // the old text is dropped.
                data.fps.reset();
            } else {
                const QJsonDocument document = QJsonDocument::fromJson(fps->toUtf8());
                if (!document.isObject()) throw std::runtime_error("fps is not a JSON object");
                const QJsonObject rates = document.object();
                const PeerInfo& pi = *ffi->ffiModel->pi;
                // With -1 the rates of all displays are joined in display order, a missing one as
                // 0: {"0": 30, "2": 24} on three displays gives "30 0 24". An empty object leaves
                // the last text.
                if (pi.currentDisplay == -1) {
                    if (!rates.isEmpty()) {
                        QStringList all;
                        for (int i = 0; i < pi.displays.value().size(); ++i) {
                            const QJsonValue rate = rates.value(QString::number(i));
                            all << (rate.isUndefined() ? QStringLiteral("0") : fpsText(rate));
                        }
                        data.fps = all.join(u' ');
                    }
                } else {
                    const QJsonValue rate = rates.value(QString::number(pi.currentDisplay));
                    if (!rate.isUndefined()) data.fps = fpsText(rate);
                }
            }
        }
        if (auto delay = figure(evt, "delay")) data.delay = delay;
        if (auto bitrate = figure(evt, "target_bitrate")) data.targetBitrate = bitrate;
        if (auto codec = figure(evt, "codec_format")) data.codecFormat = codec;
        if (auto chroma = figure(evt, "chroma")) data.chroma = chroma;
        notifyListeners();
    } catch (const std::exception&) {
        // A malformed figure ends the update; those read before it stay.
    }
}

QCoro::Task<> RecordingModel::toggle() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    // The new state is not stored here: start follows through updateStatus(), so a second call
    // before that asks for the same state again.
    const bool next = !start;
    const QUuid sessionId = ffi->sessionId;
    if (next) {
        // Read while the session object is held, since it is released before the refresh.
        const int current = ffi->ffiModel->pi->currentDisplay;
        const int count = static_cast<int>(ffi->ffiModel->pi->displays.value().size());
        ffi.reset();
        co_await sessionRefreshVideo(alive.lock(), sessionId, current, count);
        ffi = alive.lock();
        // The session may have gone during the refresh; then no recording is asked for.
        if (!ffi) co_return;
    }
    auto recorded = ffi->bridge().sessionRecordScreen(sessionId, next);
    ffi.reset();
    co_await recorded;
}

}  // namespace quillmar::model
