#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"

namespace quillmar::model {

class FFI;

struct QualityMonitorData {
    std::optional<QString> speed;
    std::optional<QString> fps;
    std::optional<QString> delay;
    std::optional<QString> targetBitrate;
    std::optional<QString> codecFormat;
    std::optional<QString> chroma;
};

// The figures of a session's quality monitor and whether it is shown.
class QualityMonitorModel : public ChangeNotifier {
  public:
    explicit QualityMonitorModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {}

    bool show = false;
    QualityMonitorData data;

    // Reads the session toggle "show-quality-monitor"; notifies only on a change.
    QCoro::Task<> checkShowQualityMonitor(QUuid sessionId);
    // The figures of an "update_quality_status" event; a malformed value stops the rest.
    void updateQualityStatus(const QJsonObject& evt);

  private:
    std::weak_ptr<FFI> m_parent;
};

// Whether the session's screen is being recorded.
class RecordingModel : public ChangeNotifier {
  public:
    explicit RecordingModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {}

    bool start = false;

    void updateStatus(bool value) {
        start = value;
        notifyListeners();
    }
    // Asks the core to start (with a full picture first) or stop recording; the core reports the
    // state with "record_status".
    QCoro::Task<> toggle();

  private:
    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
