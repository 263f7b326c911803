#pragma once

#include "src/ipc/service_hooks.h"

namespace quillmar {

// What the service program hands the IPC dispatcher besides the hooks' defaults: the NAT-type
// test and the rendezvous-server latency test, each on a thread of its own.
class ServicePlatformHooks final : public ipc::ServiceHooks {
public:
    void test_nat_type_if_mode_changed(bool was_direct) override;
    void test_rendezvous_server() override;
};

}  // namespace quillmar
