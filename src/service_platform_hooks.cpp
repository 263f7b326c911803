/*
 * Connects the service's two network-test hooks to the functions in common; it keeps no state
 * between calls.
 */
#include "src/service_platform_hooks.h"

#include "src/common/rendezvous_latency.h"
#include "src/common/nat_type.h"

namespace quillmar {

void ServicePlatformHooks::test_nat_type_if_mode_changed(bool was_direct) {
    common::test_nat_type_if_mode_changed(was_direct);
}

void ServicePlatformHooks::test_rendezvous_server() { common::test_rendezvous_server(); }

}  // namespace quillmar
