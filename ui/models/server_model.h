#pragma once

#include <QJsonObject>

#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"

namespace quillmar::model {

class FFI;

// The incoming connections of the connection manager.
class ServerModel : public ChangeNotifier {
  public:
    explicit ServerModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {}

    void addConnection(const QJsonObject& evt);
    void onClientRemove(const QJsonObject& evt);
    // Whether the connection manager offers elevation; notifies only on a change.
    void setShowElevation(bool show);
    bool showElevation() const { return m_showElevation; }
    void updateVoiceCallState(const QJsonObject& evt);
    // Starts the service for incoming connections. Its first step makes the owner's dispatcher
    // (session ID, no peer) the window's fallback for global events.
    QCoro::Task<> startService();

    // The connection-manager window stays hidden ("hide_cm").
    bool hideCm = false;

  private:
    std::weak_ptr<FFI> m_parent;
    bool m_showElevation = false;
};

}  // namespace quillmar::model
