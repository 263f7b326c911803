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

quint32 AbModel::getCurrentAbTagColor(const QString&) const {
    logUnbuilt("AbModel::getCurrentAbTagColor");
    return 0;
}

QStringList AbModel::getPeerTags(const QString&) const {
    logUnbuilt("AbModel::getPeerTags");
    return {};
}

QCoro::Task<> AbModel::loadCache() {
    logUnbuilt("AbModel::loadCache");
    co_return;
}

}  // namespace quillmar::model
