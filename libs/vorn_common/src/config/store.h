#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vorn_common/src/config/file_calls.h"
#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/system_facts.h"

// The process-wide state of the configuration store, gathered in one `Store` object. The service
// uses `Store::global()`; every operation of the store takes a `Store&` as its last argument,
// which defaults to the global one, so tests can run several stores (two "processes" over one
// home directory) side by side.
namespace vorn_common::config {

// A text behind a read-write lock: readers copy it, the service start-up replaces it.
class SharedText {
  public:
    explicit SharedText(std::string text) : text_(std::move(text)) {}
    std::string get() const {
        std::shared_lock lock(mu_);
        return text_;
    }
    void set(std::string text) {
        std::unique_lock lock(mu_);
        text_ = std::move(text);
    }
    // Runs `f` on the text while the read lock is held.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(mu_);
        return std::forward<F>(f)(std::as_const(text_));
    }

  private:
    mutable std::shared_mutex mu_;
    std::string text_;
};

// An option layer of a customised client: filled once during start-up, only read afterwards.
class LayerMap {
  public:
    void replace(OptionMap map) {
        std::unique_lock lock(mu_);
        map_ = std::move(map);
    }
    OptionMap copy() const {
        std::shared_lock lock(mu_);
        return map_;
    }
    std::optional<std::string> find(std::string_view key) const {
        std::shared_lock lock(mu_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    bool contains(std::string_view key) const {
        std::shared_lock lock(mu_);
        return map_.find(key) != map_.end();
    }
    // True when the layer holds `key` with exactly `value`.
    bool holds(std::string_view key, std::string_view value) const {
        std::shared_lock lock(mu_);
        auto it = map_.find(key);
        return it != map_.end() && it->second == value;
    }
    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(mu_);
        return std::forward<F>(f)(std::as_const(map_));
    }

  private:
    mutable std::shared_mutex mu_;
    OptionMap map_;
};

// A value made by its initialiser on first use (a second thread waits for the first) and then
// guarded by a read-write lock. The initialiser runs before any lock is taken, so it may store
// files and start threads that wait for the holder.
template <class T>
class Holder {
  public:
    explicit Holder(std::function<T()> init) : init_(std::move(init)) {}

    template <class F>
    decltype(auto) read(F&& f) const {
        ensure();
        std::shared_lock lock(mu_);
        return std::forward<F>(f)(std::as_const(*value_));
    }
    template <class F>
    decltype(auto) write(F&& f) {
        ensure();
        std::unique_lock lock(mu_);
        return std::forward<F>(f)(*value_);
    }
    T copy() const {
        return read([](const T& v) { return v; });
    }
    // Drops the value, so the next use runs the initialiser again.
    void reset() {
        std::lock_guard init(init_mu_);
        std::unique_lock lock(mu_);
        value_.reset();
        ready_.store(false, std::memory_order_release);
    }

  private:
    void ensure() const {
        if (ready_.load(std::memory_order_acquire)) return;
        std::lock_guard init(init_mu_);
        if (ready_.load(std::memory_order_relaxed)) return;
        T made = init_();
        std::unique_lock lock(mu_);
        value_.emplace(std::move(made));
        ready_.store(true, std::memory_order_release);
    }

    mutable std::atomic<bool> ready_{false};
    mutable std::mutex init_mu_;
    mutable std::optional<T> value_;
    mutable std::shared_mutex mu_;
    std::function<T()> init_;
};

struct KeyPairCache {
    std::mutex mu;
    std::optional<KeyPair> pair;
};

struct LatencyTable {
    std::mutex mu;
    std::map<std::string, int64_t, std::less<>> latencies;
};

struct TrustedDeviceCache {
    std::shared_mutex mu;
    std::vector<TrustedDevice> devices;
    bool loaded = false;
};

// The organisation id of this build (the organisation part of the configuration directory).
std::string default_org_id();
inline constexpr std::string_view kDefaultAppName = "Quillmar";

struct StoreSetup {
    std::shared_ptr<const SystemFacts> facts;     // the real facts when null
    std::shared_ptr<const FileCalls> file_calls;  // the system's calls when null
    std::string app_name = std::string(kDefaultAppName);
    std::string org_id = default_org_id();
};

class Store {
  public:
    explicit Store(StoreSetup setup = {});
    // Waits for the key-pair stores still running (see wait_for_pending_stores).
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The store of the process, created on first use and never destroyed.
    static Store& global();

    std::shared_ptr<const SystemFacts> facts() const;
    void set_facts(std::shared_ptr<const SystemFacts> facts);
    // The calls that store the settings files; null puts back the system's.
    std::shared_ptr<const FileCalls> file_calls() const;
    void set_file_calls(std::shared_ptr<const FileCalls> calls);

    SharedText& app_name() { return app_name_; }
    const std::string& org_id() const { return org_id_; }

    Holder<Config>& config() { return config_; }
    Holder<Config2>& config2() { return config2_; }
    Holder<LocalConfig>& local_config() { return local_config_; }
    Holder<std::string>& temporary_password() { return temporary_password_; }

    LayerMap& default_settings() { return default_settings_; }
    LayerMap& override_settings() { return override_settings_; }
    LayerMap& local_default_settings() { return local_default_settings_; }
    LayerMap& local_override_settings() { return local_override_settings_; }
    LayerMap& builtin_settings() { return builtin_settings_; }
    LayerMap& builtin_options() { return builtin_options_; }

    KeyPairCache& key_pair_cache() { return key_pair_cache_; }
    LatencyTable& latency_table() { return latency_table_; }
    TrustedDeviceCache& trusted_device_cache() { return trusted_device_cache_; }

    // Runs `work` on a detached thread that the caller never waits for.
    void start_detached_store(std::function<void()> work);
    // The join point for short-lived programs: returns once every thread started by
    // start_detached_store has finished. The service itself never waits.
    void wait_for_pending_stores();

    // Forgets everything the store holds in memory (records, layers, caches, counts), as in a
    // new process; the facts and the application name stay. Only while nothing else uses the
    // store: tests call it between two tests.
    void reset_state();

    // What ipc_path found for the socket directory `dir`.
    void record_ipc_dir(const std::string& dir, bool passed);
    bool ipc_dir_passed(std::string_view dir) const;

    // Every call of the settings store, by suffix, whether it succeeded or not.
    void count_store(std::string_view suffix);
    uint64_t stores_of(std::string_view suffix) const;

  private:
    mutable std::mutex facts_mu_;  // guards facts_ and file_calls_
    std::shared_ptr<const SystemFacts> facts_;
    std::shared_ptr<const FileCalls> file_calls_;
    SharedText app_name_;
    const std::string org_id_;

    LayerMap default_settings_, override_settings_;
    LayerMap local_default_settings_, local_override_settings_;
    LayerMap builtin_settings_, builtin_options_;

    Holder<Config> config_;
    Holder<Config2> config2_;
    Holder<LocalConfig> local_config_;
    Holder<std::string> temporary_password_;

    KeyPairCache key_pair_cache_;
    LatencyTable latency_table_;
    TrustedDeviceCache trusted_device_cache_;

    std::mutex pending_mu_;
    std::condition_variable pending_done_;
    size_t pending_ = 0;

    mutable std::mutex ipc_dirs_mu_;
    std::map<std::string, bool, std::less<>> ipc_dirs_;

    mutable std::mutex stores_mu_;
    std::map<std::string, uint64_t, std::less<>> stores_;
};

}  // namespace vorn_common::config
