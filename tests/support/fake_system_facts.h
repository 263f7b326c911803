#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/config/system_facts.h"

namespace quillmar::testing {

// Fixed system facts for tests. HOME still comes from the environment (so TempHome applies);
// everything else is set here, and the values may be changed while installed.
//
//   auto facts = quillmar::testing::FakeSystemFacts::install();   // into the global store
//   facts->set_hardware_addresses({{0x00, 0x11, 0xE0, 0x00, 0x00, 0x05}});
//   facts->set_machine_id(std::nullopt);                           // the public-key fallback
class FakeSystemFacts : public vorn_common::config::SystemFacts {
  public:
    static constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";
    static constexpr const char* kHostName = "test-host";

    // A new fake with the defaults below, installed into `store`.
    static std::shared_ptr<FakeSystemFacts> install(
        vorn_common::config::Store& store = vorn_common::config::Store::global());

    // Defaults: no account record, host name kHostName, one interface 02:00:00:00:30:39 (ID
    // 12345), machine identifier kMachineId, the real clock.
    void set_account_home(std::optional<std::string> home);
    void set_host_name(vorn_common::Result<std::string> name);
    void set_hardware_addresses(std::optional<std::vector<std::vector<uint8_t>>> addresses);
    void set_machine_id(std::optional<std::string> id);
    // A fixed clock (nanoseconds since 1970, negative before); none for the real clock.
    void set_realtime_ns(std::optional<int64_t> ns);

    std::optional<std::string> account_home() const override;
    vorn_common::Result<std::string> host_name() const override;
    std::optional<std::vector<std::vector<uint8_t>>> hardware_addresses() const override;
    std::optional<std::string> machine_id() const override;
    int64_t realtime_ns() const override;

  private:
    mutable std::mutex mu_;
    std::optional<std::string> account_home_;
    vorn_common::Result<std::string> host_name_{std::string(kHostName)};
    std::optional<std::vector<std::vector<uint8_t>>> hardware_addresses_{{{0x02, 0x00, 0x00, 0x00, 0x30, 0x39}}};
    std::optional<std::string> machine_id_{kMachineId};
    std::optional<int64_t> realtime_ns_;
};

}  // namespace quillmar::testing
