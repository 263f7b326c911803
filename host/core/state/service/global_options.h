#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

using OptionMap = std::map<std::string, std::string>;

// What the core needs of the running service for its option map. The IPC client backs it; each
// call is bounded by the client's own time-out.
class OptionsLink {
  public:
    virtual ~OptionsLink() = default;
    virtual vorn_common::Result<OptionMap> readOptions() = 0;
    // The read that starts a write: it may wait as long as a write does.
    virtual vorn_common::Result<OptionMap> readOptionsToWrite() { return readOptions(); }
    // The service replaces its whole map by `options`; done once the service has stored it.
    virtual vorn_common::Status writeOptions(const OptionMap& options) = 0;
};

// The service's option map as the core's synchronous reads see it: a cache refreshed after every
// write the core makes and on a short interval, so a value set from any window is what the next
// read of any window sees, and a value set elsewhere arrives within one interval.
//
// Because the service takes only whole maps, a write is read-modify-write: under the in-process
// mutex and an advisory lock file shared by the core processes of the user, the map is read
// from the service again, the key changed and the map written back. Writes of the core processes
// never lose each other's keys; a key that the service changes by itself between the read and the
// write can still be overwritten with the value read just before.
class GlobalOptions {
  public:
    GlobalOptions(OptionsLink& link, std::filesystem::path lockPath);
    ~GlobalOptions();

    // Loads the cache; false when the service did not answer.
    bool load();
    // Takes `options`, just read from the service, as the cache.
    void adopt(OptionMap options);
    // Whether a load or refresh has succeeded.
    bool synced() const;

    std::string get(const std::string& key) const;
    OptionMap all() const;

    // Sets `key`; the empty value removes it.
    vorn_common::Status set(const std::string& key, const std::string& value);

    // Keeps the cache current from a thread of its own until destruction; `alsoRefresh` runs
    // after each refresh (the other values the core mirrors from the service).
    void startRefreshing(std::chrono::milliseconds interval, std::function<void()> alsoRefresh = {});
    void refresh();

  private:
    OptionsLink& m_link;
    std::filesystem::path m_lockPath;
    mutable std::mutex m_cacheMutex;
    OptionMap m_cache;
    bool m_synced = false;
    uint64_t m_writes = 0;  // a refresh that started before a write must not undo it
    std::mutex m_writeMutex;

    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    std::thread m_refresher;
};

}  // namespace quillmar::core::state
