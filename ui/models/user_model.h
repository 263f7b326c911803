#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/utils/observable.h"

namespace quillmar::model {

// The window's login state with the account server.
class UserModel {
  public:
    virtual ~UserModel() = default;

    virtual QCoro::Task<> logOut(std::optional<QString> apiServer = std::nullopt);
    virtual void refreshCurrentUser();
    // Signs out: the stored token and user, and with `clearOtherModels` the books and groups too.
    virtual QCoro::Task<> reset(bool clearOtherModels);

    bool isLogin() const { return !userName().isEmpty(); }

    // Empty while nobody is logged in.
    utils::Observable<QString> userName{QString()};
    // Why the last current-user request got no usable answer; empty when it did.
    utils::Observable<QString> networkError{QString()};
};

}  // namespace quillmar::model
