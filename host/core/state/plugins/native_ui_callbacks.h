#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace quillmar::core::state {

// The callbacks that the simulated plugins hand to the user interface in "native_ui" events. The
// interface never sees an address: each callback is known by an opaque handle, a random 63-bit
// number (never 0, never reused while the table holds it), and reaches the callback only through
// invoke(). A one-shot callback (a "select_peers" answer) is dropped when it runs, so its handle
// answers once. Thread-safe; callbacks run outside the table's lock and may register others.
class NativeUiCallbacks {
  public:
    using Callback = std::function<void(int32_t code, const std::string& text, int64_t userData)>;
    enum class Shots { Once, Many };

    int64_t add(Callback callback, Shots shots);
    // Runs the callback of `handle`; false (and nothing runs) for a handle the table lacks.
    bool invoke(int64_t handle, int32_t code, const std::string& text, int64_t userData);

  private:
    struct Entry {
        Callback callback;
        Shots shots;
    };

    std::mutex m_mutex;
    std::map<int64_t, Entry> m_entries;
};

}  // namespace quillmar::core::state
