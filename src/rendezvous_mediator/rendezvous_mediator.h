#pragma once

#include <atomic>

namespace quillmar::rendezvous_mediator {

// The mediator's two restart flags: only ever raised, never read or lowered in the service.
struct MediatorRestartFlags {
    std::atomic<bool> first{false};
    std::atomic<bool> second{false};
};

MediatorRestartFlags& mediator_restart_flags();

// Raises both flags (first, then second) and logs "server restart".
void rendezvous_mediator_restart();

}  // namespace quillmar::rendezvous_mediator
