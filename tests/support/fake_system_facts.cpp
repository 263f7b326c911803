/*
 * Setters and getters share one mutex, so a test can change a fact on its own thread while another
 * thread reads it. install() gives the store and the caller the same object, which is why a later
 * set call reaches readers through the installed facts. Getters return copies taken under the
 * lock, so a result stays valid when the fact is replaced afterwards.
 */
#include "tests/support/fake_system_facts.h"

namespace quillmar::testing {

std::shared_ptr<FakeSystemFacts> FakeSystemFacts::install(vorn_common::config::Store& store) {
    auto facts = std::make_shared<FakeSystemFacts>();
    store.set_facts(facts);
    return facts;
}

void FakeSystemFacts::set_account_home(std::optional<std::string> home) {
    std::lock_guard lock(mu_);
    account_home_ = std::move(home);
}

void FakeSystemFacts::set_host_name(vorn_common::Result<std::string> name) {
    std::lock_guard lock(mu_);
    host_name_ = std::move(name);
}

void FakeSystemFacts::set_hardware_addresses(std::optional<std::vector<std::vector<uint8_t>>> addresses) {
    std::lock_guard lock(mu_);
    hardware_addresses_ = std::move(addresses);
}

void FakeSystemFacts::set_machine_id(std::optional<std::string> id) {
    std::lock_guard lock(mu_);
    machine_id_ = std::move(id);
}

void FakeSystemFacts::set_realtime_ns(std::optional<int64_t> ns) {
    std::lock_guard lock(mu_);
    realtime_ns_ = ns;
}

std::optional<std::string> FakeSystemFacts::account_home() const {
    std::lock_guard lock(mu_);
    return account_home_;
}

vorn_common::Result<std::string> FakeSystemFacts::host_name() const {
    std::lock_guard lock(mu_);
    return host_name_;
}

std::optional<std::vector<std::vector<uint8_t>>> FakeSystemFacts::hardware_addresses() const {
    std::lock_guard lock(mu_);
    return hardware_addresses_;
}

std::optional<std::string> FakeSystemFacts::machine_id() const {
    std::lock_guard lock(mu_);
    return machine_id_;
}

int64_t FakeSystemFacts::realtime_ns() const {
    {
        // The inner block releases the mutex before the base class reads the real clock. The test
        // is on the optional and not on the number, so a fixed time of 0 counts as set.
        std::lock_guard lock(mu_);
        if (realtime_ns_) return *realtime_ns_;
    }
    return SystemFacts::realtime_ns();
}

}  // namespace quillmar::testing
