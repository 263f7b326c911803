#include "ui/models/group_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

QCoro::Task<> GroupModel::loadCache() {
    logUnbuilt("GroupModel::loadCache");
    co_return;
}

}  // namespace quillmar::model
