/*
 * Serves a JSON object from memory and goes back to disk when the file's stamp differs from the
 * one remembered with the cached copy. read() and update() both take m_mutex and then call
 * loadLocked(), the single place that parses the file. update() also holds the lock file from
 * before the load until after the replacement, which makes load, change and store one step among
 * the processes that use the same lock. m_cached, m_stamp and m_loaded belong together and are
 * touched only under m_mutex.
 */
#include "host/core/state/stores/shared_json_file.h"

#include <utility>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {

// m_lockPath is built from m_path, not from the parameter, which has been moved from by then. This
// relies on m_path being declared before m_lockPath in the class. A path "a.json" gives the lock
// file "a.json.lock".
SharedJsonFile::SharedJsonFile(std::filesystem::path path)
    : m_path(std::move(path)), m_lockPath(m_path.string() + ".lock") {}

// The caller must already hold m_mutex, which is not recursive. The result is a copy, so callers
// may edit it without touching m_cached.
nlohmann::json SharedJsonFile::loadLocked() {
    // The stamp is taken before the read on purpose. If another process replaces the file between
    // the two, newer content is remembered under the older stamp, and the next call merely loads
    // once more. Taken after the read, old content could be filed under the new stamp and be
    // served until the file changes again.
    auto stamp = stampOf(m_path);
    // m_loaded forces the first load even if the file's stamp happens to equal the default
    // m_stamp.
    if (m_loaded && stamp == m_stamp) return m_cached;
    nlohmann::json value = nlohmann::json::object();
    auto text = readWholeFile(m_path);
    if (!text.ok()) {
        VORN_WARN("quillmar_core::state", "{}", text.error().text);
    } else if (text.value()) {
        // The last argument turns exceptions off: malformed text yields a discarded value, for
        // which is_object() is false. Broken text and valid JSON of another kind, such as [1, 2],
        // thus take the same warning branch.
        auto parsed = nlohmann::json::parse(*text.value(), nullptr, false);
        if (parsed.is_object())
            value = std::move(parsed);
        else
            VORN_WARN("quillmar_core::state", "ignoring {}: not a JSON object", m_path.filename().string());
    }
    m_cached = value;
    m_stamp = stamp;
    m_loaded = true;
    return value;
}

nlohmann::json SharedJsonFile::read() {
    std::lock_guard lock(m_mutex);
    // No lock file is taken here, so a reader does not wait for a change that another process is
    // making.
    return loadLocked();
}

// The callback runs with m_mutex and the lock file held, so it must not call read() or update() on
// the same object, and it should be short, since other users of the file wait for it.
vorn_common::Status SharedJsonFile::update(const std::function<void(nlohmann::json&)>& change) {
    std::lock_guard lock(m_mutex);
    auto fileLock = FileLock::acquire(m_lockPath);
    if (!fileLock.ok()) return fileLock.error();
    // This load must come after the lock file is acquired: loaded earlier, the object could miss a
    // change that another process stored while this one was waiting, and the write below would
    // drop it.
    auto before = loadLocked();
    auto after = before;
    change(after);
    // Compares values, not text, so setting a key to what it already holds writes nothing and
    // leaves the stamp alone, which spares the other processes a reload.
    if (after == before) return {};
    // The cache is updated only after the file was replaced. On failure m_cached and m_stamp still
    // describe what was loaded, and the caller gets the error.
    if (auto stored = replaceFile(m_path, after.dump()); !stored.ok()) return stored;
    m_cached = std::move(after);
    // Remembers the stamp of the file just written, so the next read() answers from memory. The
    // lock file is still held here, so another update() cannot replace the file between the write
    // and this line.
    m_stamp = stampOf(m_path);
    return {};
}

}  // namespace quillmar::core::state
