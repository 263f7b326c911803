#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace quillmar::model {

// Listeners registered under keys, run in the order they were first added. Adding under a key
// that is there replaces that listener in its place.
class KeyedListeners {
  public:
    using Listener = std::function<void()>;

    void add(const QString& key, Listener listener) {
        const auto held = std::find_if(m_listeners.begin(), m_listeners.end(),
                                       [&key](const auto& entry) { return entry.first == key; });
        if (held != m_listeners.end()) {
            held->second = std::move(listener);
        } else {
            m_listeners.emplace_back(key, std::move(listener));
        }
    }
    void remove(const QString& key) {
        std::erase_if(m_listeners, [&key](const auto& entry) { return entry.first == key; });
    }
    // Runs every listener. A listener may add or remove listeners: a copy runs.
    void notify() const {
        const auto listeners = m_listeners;
        for (const auto& [key, listener] : listeners) listener();
    }

  private:
    std::vector<std::pair<QString, Listener>> m_listeners;
};

}  // namespace quillmar::model
