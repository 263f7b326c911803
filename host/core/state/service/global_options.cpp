/*
 * Answers option reads from a mutex-guarded copy and sends changes through the link to the
 * service. Calls on the link run without the cache mutex, so get() and all() do not wait for IPC.
 * set() takes the write mutex, then the lock file, and the cache mutex last, once the service has
 * taken the map. The refresher thread repeats refresh() until the destructor stops it.
 */
#include "host/core/state/service/global_options.h"

#include <utility>

#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {

GlobalOptions::GlobalOptions(OptionsLink& link, std::filesystem::path lockPath)
    : m_link(link), m_lockPath(std::move(lockPath)) {}

GlobalOptions::~GlobalOptions() {
    {
        // The flag changes under the mutex that the refresher checks it with, so the wake-up
        // cannot fall between its check and its sleep. The join below then waits for a refresh
        // that is already running.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_refresher.joinable()) m_refresher.join();
}

bool GlobalOptions::load() {
    refresh();
    return synced();
}

bool GlobalOptions::synced() const {
    std::lock_guard lock(m_cacheMutex);
    return m_synced;
}

// A failed read leaves the cache and m_synced as they were, so reads keep answering the last known
// values.
void GlobalOptions::refresh() {
    uint64_t writesBefore;
    {
        std::lock_guard lock(m_cacheMutex);
        writesBefore = m_writes;
    }
    auto options = m_link.readOptions();
    if (!options.ok()) {
        VORN_DEBUG("quillmar_core::options", "option refresh failed: {}", options.error().text);
        return;
    }
    std::lock_guard lock(m_cacheMutex);
    if (m_writes != writesBefore) return;  // a write landed meanwhile; its own re-read is newer
    m_cache = std::move(options.value());
    m_synced = true;
}

std::string GlobalOptions::get(const std::string& key) const {
    std::lock_guard lock(m_cacheMutex);
    auto it = m_cache.find(key);
    return it == m_cache.end() ? std::string() : it->second;
}

OptionMap GlobalOptions::all() const {
    std::lock_guard lock(m_cacheMutex);
    return m_cache;
}

vorn_common::Status GlobalOptions::set(const std::string& key, const std::string& value) {
    std::lock_guard writeLock(m_writeMutex);
    auto fileLock = FileLock::acquire(m_lockPath);
    if (!fileLock.ok()) return fileLock.error();
    auto options = m_link.readOptionsToWrite();
    if (!options.ok()) return options.error();
    OptionMap map = std::move(options.value());
    if (value.empty())
        map.erase(key);
    else
        map[key] = value;
    // The cache follows only after the service took the map; on failure it keeps the old values.
    if (auto written = m_link.writeOptions(map); !written.ok()) return written;
    std::lock_guard lock(m_cacheMutex);
    m_cache = std::move(map);
    m_synced = true;
    ++m_writes;
    return {};
}

void GlobalOptions::adopt(OptionMap options) {
    std::lock_guard lock(m_cacheMutex);
    m_cache = std::move(options);
    m_synced = true;
}

void GlobalOptions::startRefreshing(std::chrono::milliseconds interval, std::function<void()> alsoRefresh) {
    if (m_refresher.joinable()) return;
    m_refresher = std::thread([this, interval, alsoRefresh = std::move(alsoRefresh)] {
        std::unique_lock lock(m_stopMutex);
        while (!m_stopSignal.wait_for(lock, interval, [this] { return m_stopping; })) {
            // Unlocked during the refresh, so the destructor can set the flag without waiting for
            // the link.
            lock.unlock();
            refresh();
            if (alsoRefresh) alsoRefresh();
            lock.lock();
        }
    });
}

}  // namespace quillmar::core::state
