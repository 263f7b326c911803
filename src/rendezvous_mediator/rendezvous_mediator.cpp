/*
 * Keeps one process-wide pair of atomic flags, created on first use. A restart request raises both
 * before it logs, and repeating the request leaves them raised.
 */
#include "src/rendezvous_mediator/rendezvous_mediator.h"

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::rendezvous_mediator {

MediatorRestartFlags& mediator_restart_flags() {
    static MediatorRestartFlags flags;
    return flags;
}

void rendezvous_mediator_restart() {
    auto& flags = mediator_restart_flags();
    flags.first.store(true, std::memory_order_seq_cst);
    flags.second.store(true, std::memory_order_seq_cst);
    VORN_INFO("libquillmar::rendezvous_mediator", "server restart");
}

}  // namespace quillmar::rendezvous_mediator
