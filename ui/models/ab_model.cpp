#include "ui/models/ab_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

bool BaseAb::isPersonal() const {
    logUnbuilt("BaseAb::isPersonal");
    return false;
}

void AbModel::changePersonalHashPassword(const QString&, const QString&) {
    logUnbuilt("AbModel::changePersonalHashPassword");
}

QCoro::Task<bool> AbModel::changeSharedPassword(QString, QString, QString) {
    logUnbuilt("AbModel::changeSharedPassword");
    co_return false;
}

std::shared_ptr<BaseAb> AbModel::current() const {
    logUnbuilt("AbModel::current");
    return nullptr;
}

QCoro::Task<> AbModel::loadCache() {
    logUnbuilt("AbModel::loadCache");
    co_return;
}

QList<Peer> AbModel::allPeers() const {
    logUnbuilt("AbModel::allPeers");
    return {};
}

quint32 AbModel::getCurrentAbTagColor(const QString&) const {
    logUnbuilt("AbModel::getCurrentAbTagColor");
    return 0;
}

void AbModel::addPeerUpdateListener(const QString&, PeerUpdateListener) {
    logUnbuilt("AbModel::addPeerUpdateListener");
}

void AbModel::removePeerUpdateListener(const QString&) { logUnbuilt("AbModel::removePeerUpdateListener"); }

}  // namespace quillmar::model
