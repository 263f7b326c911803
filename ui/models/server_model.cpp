#include "ui/models/server_model.h"

#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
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
    // The global session object's dispatcher takes the window's events no handler registered
    // for: the links the core hands to the main window among them.
    if (std::shared_ptr<FFI> owner = m_parent.lock()) owner->ffiModel->updateEventListener(owner->sessionId, QString());
    logUnbuilt("ServerModel::startService");
    co_return;
}

}  // namespace quillmar::model
