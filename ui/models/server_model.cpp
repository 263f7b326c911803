#include "ui/models/server_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

void ServerModel::addConnection(const QJsonObject&) { logUnbuilt("ServerModel::addConnection"); }
void ServerModel::onClientRemove(const QJsonObject&) { logUnbuilt("ServerModel::onClientRemove"); }

void ServerModel::setShowElevation(bool show) {
    if (m_showElevation == show) return;
    m_showElevation = show;
    notifyListeners();
}

void ServerModel::updateVoiceCallState(const QJsonObject&) { logUnbuilt("ServerModel::updateVoiceCallState"); }

QCoro::Task<> ServerModel::startService() {
    logUnbuilt("ServerModel::startService");
    co_return;
}

}  // namespace quillmar::model
