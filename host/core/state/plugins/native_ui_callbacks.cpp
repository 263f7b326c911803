#include "host/core/state/plugins/native_ui_callbacks.h"

#include <sodium.h>

#include <cstdlib>
#include <utility>

namespace quillmar::core::state {
namespace {

// A handle that cannot be guessed from the ones seen before: 63 random bits, so that it is a
// positive number in every signed 64-bit form the event may pass through.
int64_t randomHandle() {
    uint64_t bits = 0;
    if (sodium_init() < 0) std::abort();  // the process has no randomness at all
    randombytes_buf(&bits, sizeof bits);
    return static_cast<int64_t>(bits & 0x7fff'ffff'ffff'ffffULL);
}

}  // namespace

int64_t NativeUiCallbacks::add(Callback callback, Shots shots) {
    std::lock_guard lock(m_mutex);
    int64_t handle = 0;
    while (handle == 0 || m_entries.contains(handle)) handle = randomHandle();
    m_entries.emplace(handle, Entry{std::move(callback), shots});
    return handle;
}

bool NativeUiCallbacks::invoke(int64_t handle, int32_t code, const std::string& text, int64_t userData) {
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) return false;
        if (it->second.shots == Shots::Once) {
            callback = std::move(it->second.callback);
            m_entries.erase(it);
        } else {
            callback = it->second.callback;
        }
    }
    if (callback) callback(code, text, userData);
    return true;
}

}  // namespace quillmar::core::state
