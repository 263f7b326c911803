/*
 * Hands out increasing numbers by reading the last one from a file, adding one and storing the
 * result, all under a file lock that is held until the call returns.
 */
#include "host/core/state/stores/job_counter.h"

#include <charconv>
#include <string>
#include <utility>

#include "host/core/state/stores/locked_file.h"

namespace quillmar::core::state {

JobCounter::JobCounter(std::filesystem::path path) : m_path(std::move(path)), m_lockPath(m_path.string() + ".lock") {}

vorn_common::Result<int64_t> JobCounter::next() {
    auto lock = FileLock::acquire(m_lockPath);
    if (!lock.ok()) return lock.error();
    auto text = readWholeFile(m_path);
    if (!text.ok()) return text.error();
    // A missing file leaves this at 0, so the first number is 1.
    int64_t last = 0;
    if (text.value()) {
        const std::string& t = *text.value();
        // The whole text must be one number: "41" leads to 42, while "41x" or an empty file is
        // refused.
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), last);
        // A damaged counter must not make numbers repeat: refuse it rather than start again at 1.
        if (ec != std::errc{} || end != t.data() + t.size() || last < 0)
            return vorn_common::Error{vorn_common::ErrorKind::InvalidData, "the job counter file is damaged"};
    }
    int64_t number = last + 1;
    // Stored before it is returned, so a number that could not be saved is not handed out.
    if (auto stored = replaceFile(m_path, std::to_string(number)); !stored.ok()) return stored.error();
    return number;
}

}  // namespace quillmar::core::state
