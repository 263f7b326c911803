/*
 * Owns the state that the configuration functions share: records, option layers, caches, counters
 * and the replaceable system interfaces. Groups of members have their own mutexes, so unrelated
 * callers do not wait for each other. Background stores run on detached threads that use this
 * object, and a pending count ties their lifetime to it. Both the destructor and reset_state wait
 * for that count to reach zero before they touch anything else.
 */
#include "libs/vorn_common/src/config/store.h"

#include <thread>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/password_security/temporary_password.h"

namespace vorn_common::config {

std::string default_org_id() { return QUILLMAR_ORG_ID; }

// A null pointer in `setup` selects the real implementation. The records are handed functions that
// work on this store, not values computed here.
Store::Store(StoreSetup setup)
    : facts_(setup.facts ? std::move(setup.facts) : real_system_facts()),
      file_calls_(setup.file_calls ? std::move(setup.file_calls) : real_file_calls()),
      app_name_(std::move(setup.app_name)),
      org_id_(std::move(setup.org_id)),
      config_([this] { return init_config(*this); }),
      config2_([this] { return load_config2(*this); }),
      local_config_([this] { return load_local_config(*this); }),
      temporary_password_([this] { return password_security::generate_temporary_password(*this); }) {}

// Detached threads hold a bare `this`, so members may not go away while one is running.
Store::~Store() { wait_for_pending_stores(); }

Store& Store::global() {
    // Never destroyed: detached key-pair stores and late callers may still use it at exit.
    static Store* const store = new Store();
    return *store;
}

std::shared_ptr<const SystemFacts> Store::facts() const {
    std::lock_guard lock(facts_mu_);
    // The copy keeps the object alive for the caller even if set_facts replaces it right
    // afterwards.
    return facts_;
}

void Store::set_facts(std::shared_ptr<const SystemFacts> facts) {
    std::lock_guard lock(facts_mu_);
    facts_ = facts ? std::move(facts) : real_system_facts();
}

std::shared_ptr<const FileCalls> Store::file_calls() const {
    std::lock_guard lock(facts_mu_);
    return file_calls_;
}

void Store::set_file_calls(std::shared_ptr<const FileCalls> calls) {
    std::lock_guard lock(facts_mu_);
    file_calls_ = calls ? std::move(calls) : real_file_calls();
}

void Store::start_detached_store(std::function<void()> work) {
    {
        std::lock_guard lock(pending_mu_);
        // Counted before the thread exists, so a wait that starts right after this call cannot
        // miss it. `work` must not throw: an exception leaving a thread function ends the process.
        ++pending_;
    }
    std::thread([this, work = std::move(work)] {
        work();
        // The lock is held across notify_all so that a waiting destructor cannot go on and destroy
        // the condition variable while it is still in use.
        std::lock_guard lock(pending_mu_);
        --pending_;
        pending_done_.notify_all();
    }).detach();
}

void Store::wait_for_pending_stores() {
    std::unique_lock lock(pending_mu_);
    pending_done_.wait(lock, [this] { return pending_ == 0; });
}

void Store::reset_state() {
    // Comes first, as a store still running could otherwise bring back old state or counts after
    // the clearing. The facts, file calls, application name and organisation id are left as they
    // are.
    wait_for_pending_stores();
    config_.reset();
    config2_.reset();
    local_config_.reset();
    temporary_password_.reset();
    for (LayerMap* layer : {&default_settings_, &override_settings_, &local_default_settings_,
                            &local_override_settings_, &builtin_settings_, &builtin_options_})
        layer->replace({});
    {
        // Each block releases its lock before the next one is taken, so these mutexes need no
        // order among themselves.
        std::lock_guard lock(key_pair_cache_.mu);
        key_pair_cache_.pair.reset();
    }
    {
        std::lock_guard lock(latency_table_.mu);
        latency_table_.latencies.clear();
    }
    {
        std::unique_lock lock(trusted_device_cache_.mu);
        trusted_device_cache_.devices.clear();
        trusted_device_cache_.loaded = false;
    }
    {
        std::lock_guard lock(ipc_dirs_mu_);
        ipc_dirs_.clear();
    }
    std::lock_guard lock(stores_mu_);
    stores_.clear();
}

void Store::record_ipc_dir(const std::string& dir, bool passed) {
    std::lock_guard lock(ipc_dirs_mu_);
    ipc_dirs_.insert_or_assign(dir, passed);
}

bool Store::ipc_dir_passed(std::string_view dir) const {
    std::lock_guard lock(ipc_dirs_mu_);
    auto it = ipc_dirs_.find(dir);
    // A directory that was never recorded counts as not passed; a later record replaces an earlier
    // one.
    return it != ipc_dirs_.end() && it->second;
}

void Store::count_store(std::string_view suffix) {
    std::lock_guard lock(stores_mu_);
    auto it = stores_.find(suffix);
    // The key string is built only for the first store of a suffix; later ones are found by the
    // view.
    if (it == stores_.end()) it = stores_.emplace(std::string(suffix), 0).first;
    ++it->second;
}

uint64_t Store::stores_of(std::string_view suffix) const {
    std::lock_guard lock(stores_mu_);
    auto it = stores_.find(suffix);
    return it == stores_.end() ? 0 : it->second;
}

}  // namespace vorn_common::config
