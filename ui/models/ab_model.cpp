#include "ui/models/ab_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

bool BaseAb::isPersonal() const {
    logUnbuilt("BaseAb::isPersonal");
    return false;
}

QString BaseAb::name() const {
    logUnbuilt("BaseAb::name");
    return {};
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

quint32 AbModel::getCurrentAbTagColor(const QString&) const {
    logUnbuilt("AbModel::getCurrentAbTagColor");
    return 0;
}

QStringList AbModel::getPeerTags(const QString&) const {
    logUnbuilt("AbModel::getPeerTags");
    return {};
}

QStringList AbModel::currentAbTags() const {
    logUnbuilt("AbModel::currentAbTags");
    return {};
}

std::optional<Peer> AbModel::find(const QString&) const {
    logUnbuilt("AbModel::find");
    return std::nullopt;
}

QStringList AbModel::idExistIn(const QString&) const {
    logUnbuilt("AbModel::idExistIn");
    return {};
}

QStringList AbModel::addressBooksCanWrite() const {
    logUnbuilt("AbModel::addressBooksCanWrite");
    return {};
}

QCoro::Task<bool> AbModel::changeAlias(QString, QString) {
    logUnbuilt("AbModel::changeAlias");
    co_return false;
}

QCoro::Task<bool> AbModel::changeTagForPeers(QStringList, QStringList) {
    logUnbuilt("AbModel::changeTagForPeers");
    co_return false;
}

QCoro::Task<bool> AbModel::deletePeers(QStringList) {
    logUnbuilt("AbModel::deletePeers");
    co_return false;
}

QCoro::Task<> AbModel::loadCache() {
    logUnbuilt("AbModel::loadCache");
    co_return;
}

}  // namespace quillmar::model
