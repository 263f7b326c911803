/*
 * Hands out a copy of one process-wide flag, read under its mutex; the state is built on first
 * use.
 */
#include "src/common/server_sync.h"

#include <mutex>

namespace quillmar::common {
namespace {

struct ServerSync {
    std::mutex mu;
    bool flag = false;
};

ServerSync& server_sync() {
    static ServerSync s;
    return s;
}

}  // namespace

bool server_sync_flag() {
    auto& s = server_sync();
    std::lock_guard lock(s.mu);
    return s.flag;
}

}  // namespace quillmar::common
