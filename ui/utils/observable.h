#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quillmar::utils {

// A value that tells its listeners after each change. Setting an equal value notifies nobody.
// Listeners run synchronously, in the order they subscribed; one may unsubscribe itself or
// others while the value notifies.
template <class T>
class Observable {
  public:
    using Listener = std::function<void(const T&)>;

    // Unsubscribes when destroyed; may outlive the observable.
    class Subscription {
      public:
        Subscription() = default;
        Subscription(std::weak_ptr<std::map<int, Listener>> listeners, int id)
            : m_listeners(std::move(listeners)), m_id(id) {}
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                m_listeners = std::move(other.m_listeners);
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        ~Subscription() { reset(); }
        void reset() {
            if (auto listeners = m_listeners.lock()) {
                listeners->erase(m_id);
            }
            m_listeners.reset();
            m_id = 0;
        }

      private:
        std::weak_ptr<std::map<int, Listener>> m_listeners;
        int m_id = 0;
    };

    Observable() : m_value() {}
    explicit Observable(T value) : m_value(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return m_value; }
    const T& operator()() const { return m_value; }

    void set(T value) {
        if (m_value == value) {
            return;
        }
        m_value = std::move(value);
        notify();
    }
    // Changes the value in place and notifies whether or not it changed (for containers).
    template <class F>
    void update(F&& change) {
        change(m_value);
        notify();
    }

    [[nodiscard]] Subscription subscribe(Listener listener) const {
        const int id = ++m_lastId;
        m_listeners->emplace(id, std::move(listener));
        return Subscription(m_listeners, id);
    }

    // Calls `listener` on each change for as long as `context` lives.
    void bind(QObject* context, Listener listener) const {
        auto subscription = std::make_shared<Subscription>();
        QPointer<QObject> guard(context);
        *subscription = subscribe([guard, listener = std::move(listener)](const T& v) {
            if (guard) {
                listener(v);
            }
        });
        QObject::connect(context, &QObject::destroyed, [subscription] { subscription->reset(); });
    }

  private:
    void notify() {
        // Copy the ids first: listeners may subscribe or unsubscribe while being notified.
        std::vector<int> ids;
        for (const auto& [id, listener] : *m_listeners) {
            ids.push_back(id);
        }
        const T snapshot = m_value;
        for (int id : ids) {
            auto it = m_listeners->find(id);
            if (it != m_listeners->end()) {
                Listener listener = it->second;
                listener(snapshot);
            }
        }
    }

    T m_value;
    std::shared_ptr<std::map<int, Listener>> m_listeners = std::make_shared<std::map<int, Listener>>();
    mutable int m_lastId = 0;
};

}  // namespace quillmar::utils
