#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quillmar::utils {

// A one-shot result that coroutines await: `complete` or `fail` once, and every awaiting
// coroutine resumes at once, in the order it started waiting. Later completions are ignored.
template <class T>
class Completer {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error != nullptr; }
    };

public:
    class Future {
    public:
        explicit Future(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { m_state->waiters.push_back(handle); }
        T await_resume() const {
            if (m_state->error) {
                std::rethrow_exception(m_state->error);
            }
            return *m_state->value;
        }
        bool isCompleted() const { return m_state->done(); }

    private:
        std::shared_ptr<State> m_state;
    };

    Completer() : m_state(std::make_shared<State>()) {}

    Future future() const { return Future(m_state); }
    bool isCompleted() const { return m_state->done(); }

    // False when it was completed before.
    bool complete(T value) {
        if (m_state->done()) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        resumeAll();
        return true;
    }
    bool fail(std::exception_ptr error) {
        if (m_state->done()) {
            return false;
        }
        m_state->error = std::move(error);
        resumeAll();
        return true;
    }

private:
    void resumeAll() {
        // Keep the state alive while waiters run: one of them may drop the last completer.
        auto state = m_state;
        auto waiters = std::exchange(state->waiters, {});
        for (auto handle : waiters) {
            handle.resume();
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace quillmar::utils
