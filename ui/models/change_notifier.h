#pragma once

#include <QObject>

#include <functional>
#include <utility>

#include "ui/utils/observable.h"

namespace quillmar::model {

// The base of an observable model: views subscribe and rebuild when the model notifies.
// Listeners run synchronously, in the order they subscribed.
class ChangeNotifier {
  public:
    using Subscription = utils::Observable<int>::Subscription;

    [[nodiscard]] Subscription addListener(std::function<void()> listener) const {
        return m_changes.subscribe([listener = std::move(listener)](const int&) { listener(); });
    }
    // Calls `listener` on each notification for as long as `context` lives.
    void bind(QObject* context, std::function<void()> listener) const {
        m_changes.bind(context, [listener = std::move(listener)](const int&) { listener(); });
    }
    void notifyListeners() {
        m_changes.update([](int& count) { ++count; });
    }
    // How many times the model notified (diagnostics for tests).
    int notifications() const { return m_changes.value(); }

  private:
    utils::Observable<int> m_changes{0};
};

}  // namespace quillmar::model
