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

    // Empty while nobody is logged in.
    utils::Observable<QString> userName{QString()};
};

}  // namespace quillmar::model
