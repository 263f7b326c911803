#include "ui/models/user_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

QCoro::Task<> UserModel::logOut(std::optional<QString>) {
    logUnbuilt("UserModel::logOut");
    co_return;
}

QCoro::Task<> UserModel::reset(bool) {
    logUnbuilt("UserModel::reset");
    co_return;
}

void UserModel::refreshCurrentUser() { logUnbuilt("UserModel::refreshCurrentUser"); }

}  // namespace quillmar::model
