/*
 * Keeps one text at rest as a sealed file: save() seals the text and replaces the file, load()
 * reads the file and opens it, clear() removes it. Each of the three holds m_mutex for its whole
 * run, so threads that share one SealedCache never interleave their file operations; other
 * processes are not held back by it. An absent cache and the empty text are the same state to a
 * caller of load(). Failures of sealing and writing come back as a status, while load() turns its
 * failures into the empty text.
 */
#include "host/core/state/stores/sealed_cache.h"

#include <system_error>
#include <utility>

#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {

// The codec is held by reference, so it must outlive the cache. No file is touched here; the first
// access happens in save(), load() or clear().
SealedCache::SealedCache(std::filesystem::path path, SecretCodec& secrets)
    : m_path(std::move(path)), m_secrets(secrets) {}

vorn_common::Status SealedCache::save(std::string_view text) {
    std::lock_guard lock(m_mutex);
    // The empty text is kept as no file at all instead of a sealed empty blob, and load() answers
    // the empty text when it finds nothing, so the round trip still holds.
    if (text.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        return {};
    }
    // Sealing comes before the file is touched: when it fails, the previous cache stays on disk
    // and load() still returns the older text.
    auto sealed = m_secrets.sealBlob(text);
    if (!sealed) return vorn_common::Error{vorn_common::ErrorKind::Other, "cannot seal the cache"};
    return replaceFile(m_path, *sealed);
}

std::string SealedCache::load() {
    std::lock_guard lock(m_mutex);
    auto content = readWholeFile(m_path);
    // Two different cases end here, a failed read and a read that succeeded but has no content to
    // give. Both look like an empty cache to the caller, so a caller that must tell them apart
    // cannot use load().
    if (!content.ok() || !content.value()) return {};
    auto opened = m_secrets.openBlob(*content.value());
    if (!opened) {
        // Unlike a missing cache, one that exists but does not open leaves a warning. The file
        // itself stays in place until the next save() or clear().
        VORN_WARN("quillmar_core::state", "the cache {} does not open on this machine", m_path.filename().string());
        return {};
    }
    return *opened;
}

vorn_common::Status SealedCache::clear() {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    // With an error_code, remove() does not throw, and a file that is already gone is not an
    // error: ec stays clear, so clearing twice succeeds both times.
    std::filesystem::remove(m_path, ec);
    if (ec) return vorn_common::Error{vorn_common::ErrorKind::Other, "cannot remove the cache: " + ec.message()};
    return {};
}

}  // namespace quillmar::core::state
