#include "host/core/core_instance.h"

#include <mutex>

#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {
namespace {

std::mutex& coreMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<CoreApi>& coreSlot() {
    static std::unique_ptr<CoreApi> slot;
    return slot;
}

}  // namespace

std::unique_ptr<CoreApi> makeCore() { return std::make_unique<QuillmarCore>(); }

CoreApi& currentCore() {
    std::lock_guard lock(coreMutex());
    auto& slot = coreSlot();
    if (!slot) slot = makeCore();
    return *slot;
}

void installCore(std::unique_ptr<CoreApi> core) {
    std::lock_guard lock(coreMutex());
    coreSlot() = std::move(core);
}

}  // namespace quillmar::core
