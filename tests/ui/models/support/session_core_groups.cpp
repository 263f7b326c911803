// The recording core's group cache, kept as the text it was given.

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

void SessionCore::mainSaveGroup(core::Reply<void> reply, std::string json) {
    record("main_save_group", {json});
    s.groupCache = std::move(json);
    reply.ok();
}

void SessionCore::mainLoadGroup(core::Reply<std::string> reply) {
    record("main_load_group", {});
    if (s.groupLoadError) {
        reply.error("failed", *s.groupLoadError);
        return;
    }
    reply.ok(s.groupCache);
}

void SessionCore::mainClearGroup(core::Reply<void> reply) {
    record("main_clear_group", {});
    s.groupCache.clear();
    reply.ok();
}

}  // namespace quillmar::testing
