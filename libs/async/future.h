#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillmar::async {

// A single-shot result that a `Promise` settles later on the GUI thread. A `Future` can be
// `co_await`ed by any coroutine (QCoro::Task included) and by several awaiters; callbacks added
// with `onSettled` run once it is settled. Settling resumes the awaiters synchronously, so a
// promise is settled from a queued delivery, never from inside a call its awaiter made.
// Dropping every `Future` is harmless: the state lives until the promise is settled or dropped.
namespace detail {

struct Unit {};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <class T>
class State {
  public:
    bool settled() const { return !std::holds_alternative<std::monostate>(m_result); }

    void settle(std::variant<std::monostate, Stored<T>, std::exception_ptr> result) {
        if (settled()) return;
        m_result = std::move(result);
        auto waiters = std::move(m_waiters);
        auto callbacks = std::move(m_callbacks);
        for (auto& waiter : waiters) waiter.resume();
        for (auto& callback : callbacks) callback();
    }

    void addWaiter(std::coroutine_handle<> handle) { m_waiters.push_back(handle); }
    void addCallback(std::function<void()> callback) {
        if (settled())
            callback();
        else
            m_callbacks.push_back(std::move(callback));
    }

    Stored<T> take() {
        if (auto* error = std::get_if<std::exception_ptr>(&m_result)) std::rethrow_exception(*error);
        if (!settled()) throw std::logic_error("future read before it was settled");
        return std::get<Stored<T>>(m_result);
    }

    std::exception_ptr error() const {
        auto* error = std::get_if<std::exception_ptr>(&m_result);
        return error ? *error : nullptr;
    }

  private:
    std::variant<std::monostate, Stored<T>, std::exception_ptr> m_result;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::vector<std::function<void()>> m_callbacks;
};

}  // namespace detail

template <class T>
class Future {
  public:
    explicit Future(std::shared_ptr<detail::State<T>> state) : m_state(std::move(state)) {}

    bool isReady() const { return m_state->settled(); }
    // The error it failed with, or null while pending or after success.
    std::exception_ptr error() const { return m_state->error(); }
    // The value; rethrows the error. Only valid once ready.
    T result() const {
        if constexpr (std::is_void_v<T>)
            m_state->take();
        else
            return m_state->take();
    }
    void onSettled(std::function<void()> callback) const { m_state->addCallback(std::move(callback)); }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::State<T>> state;
            bool await_ready() const noexcept { return state->settled(); }
            void await_suspend(std::coroutine_handle<> handle) { state->addWaiter(handle); }
            T await_resume() {
                if constexpr (std::is_void_v<T>)
                    state->take();
                else
                    return state->take();
            }
        };
        return Awaiter{m_state};
    }

  private:
    std::shared_ptr<detail::State<T>> m_state;
};

template <class T>
class Promise {
  public:
    Promise() : m_state(std::make_shared<detail::State<T>>()) {}

    Future<T> future() const { return Future<T>(m_state); }
    bool settled() const { return m_state->settled(); }

    template <class U = T>
    requires(!std::is_void_v<U>) void resolve(U value) { m_state->settle(detail::Stored<T>(std::move(value))); }
    template <class U = T>
    requires std::is_void_v<U>
    void resolve() { m_state->settle(detail::Unit{}); }
    void reject(std::exception_ptr error) { m_state->settle(std::move(error)); }

  private:
    std::shared_ptr<detail::State<T>> m_state;
};

// A future that is already settled with `value`.
template <class T>
Future<T> ready(T value) {
    Promise<T> promise;
    promise.resolve(std::move(value));
    return promise.future();
}

}  // namespace quillmar::async
