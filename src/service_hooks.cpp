/*
 * Forwards two hook calls to the functions of the same name in common, passing the mode flag
 * through unchanged.
 */
#include "src/service_hooks.h"

#include "src/common/latency_test.h"
#include "src/common/nat_test.h"

namespace quillmar {

void ServicePlatformHooks::test_nat_type_if_mode_changed(bool was_direct) {
    common::test_nat_type_if_mode_changed(was_direct);
}

void ServicePlatformHooks::test_rendezvous_server() { common::test_rendezvous_server(); }

}  // namespace quillmar
