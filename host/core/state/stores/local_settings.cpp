/*
 * Keeps the store's in-memory record in step with its file. Reads and writes first pass through
 * reloadIfChangedLocked, which compares file stamps and needs m_mutex held. Writes also take the
 * file lock and clear m_loaded, which forces a reload before the change is applied.
 */
#include "host/core/state/stores/local_settings.h"

#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {

namespace config = vorn_common::config;

LocalSettings::LocalSettings(config::Store& store)
    : m_store(store),
      m_path(config::config_file_path(config::kLocalConfigSuffix, store)),
      m_lockPath(m_path.string() + ".lock") {}

void LocalSettings::reloadIfChangedLocked() {
    // Taken before loading: if the file changes in between, the older stamp is kept and the next
    // call loads again.
    auto stamp = stampOf(m_path);
    if (m_loaded && stamp == m_stamp) return;
    auto fresh = config::load_local_config(m_store);
    m_store.local_config().write([&](config::LocalConfig& c) { c = std::move(fresh); });
    m_stamp = stamp;
    m_loaded = true;
}

std::string LocalSettings::option(const std::string& key) {
    std::lock_guard lock(m_mutex);
    reloadIfChangedLocked();
    return config::get_local_option(key, m_store);
}

config::LocalConfig LocalSettings::record() {
    std::lock_guard lock(m_mutex);
    reloadIfChangedLocked();
    return m_store.local_config().copy();
}

void LocalSettings::setOption(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    auto fileLock = FileLock::acquire(m_lockPath);
    // A failed lock is only logged; the setting is still stored.
    if (!fileLock.ok()) VORN_WARN("quillmar_core::local", "storing without the lock: {}", fileLock.error().text);
    m_loaded = false;  // another process may have written since the last read
    reloadIfChangedLocked();
    config::set_local_option(key, value, m_store);
    // Remembers the stamp after our own write, so the next read does not load it again.
    m_stamp = stampOf(m_path);
}

void LocalSettings::update(const std::function<void(config::LocalConfig&)>& change) {
    std::lock_guard lock(m_mutex);
    auto fileLock = FileLock::acquire(m_lockPath);
    if (!fileLock.ok()) VORN_WARN("quillmar_core::local", "storing without the lock: {}", fileLock.error().text);
    m_loaded = false;
    reloadIfChangedLocked();
    m_store.local_config().write([&](config::LocalConfig& c) {
        auto before = c;
        change(c);
        // A change that leaves the record equal to its copy does not touch the file.
        if (!(c == before)) config::store_local_config(c, m_store);
    });
    m_stamp = stampOf(m_path);
}

}  // namespace quillmar::core::state
