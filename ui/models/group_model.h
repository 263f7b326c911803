#pragma once

#include <qcoro/qcorotask.h>

namespace quillmar::model {

// The device groups of the account.
class GroupModel {
  public:
    QCoro::Task<> loadCache();
};

}  // namespace quillmar::model
