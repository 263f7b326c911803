#include "ui/common/global_ffi.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/main/ui_instance.h"
#include "ui/models/ffi.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::common {

void initGlobalFFI(UiInstance& instance) {
    VORN_DEBUG("ui::global_ffi", "_globalFFI init");
    std::shared_ptr<model::FFI> ffi = model::FFI::create(instance);
    VORN_DEBUG("ui::global_ffi", "_globalFFI init end");
    instance.component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, std::move(ffi));
}

}  // namespace quillmar::common
