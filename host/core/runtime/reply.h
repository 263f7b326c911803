#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/core/runtime/records.h"
#include "host/core/runtime/value.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core {

// Codes of the error replies the core itself makes.
inline constexpr const char* kNotImplementedCode = "NOT_IMPLEMENTED";
inline constexpr const char* kBadArgumentCode = "BAD_ARGUMENT";
inline constexpr const char* kDroppedCode = "DROPPED";
inline constexpr const char* kInternalCode = "INTERNAL";

// The window that made a call, from the port the call carries.
inline int64_t windowOfPort(int64_t port) { return port >> 40; }

// The posting function of the user interface. Each bridge registers it once; every bridge of
// the process hands the same function, so the last registration stands for all.
void registerPostFunction(QuillmarPostFn post);
// Posts one message to a port; false when no posting function is registered or the port is
// closed or unknown.
bool postMessage(int64_t port, const Value& message);

// The answer to one asynchronous call, to be given exactly once, from any thread. A Reply that
// is destroyed unanswered (the core dropped the call, or threw) answers an error, so the caller
// never waits for ever.
template <class T>
class Reply {
  public:
    Reply(const char* operation, int64_t port) : m_operation(operation), m_port(port) {}
    Reply(Reply&& other) noexcept
        : m_operation(other.m_operation), m_port(other.m_port), m_pending(std::exchange(other.m_pending, false)) {}
    Reply& operator=(Reply&&) = delete;
    ~Reply() {
        if (m_pending) error(kDroppedCode, std::string(m_operation) + ": the core dropped the call without an answer");
    }

    template <class U = T>
    requires(!std::is_void_v<U>) void ok(const U& value) { answer(Value::list({Value{int64_t{0}}, toValue(value)})); }
    template <class U = T>
    requires std::is_void_v<U>
    void ok() { answer(Value::list({Value{int64_t{0}}, Value{}})); }
    void error(const std::string& code, const std::string& message) {
        answer(Value::list({Value{int64_t{1}}, Value{code}, Value{message}, Value{}}));
    }
    // Answers with a whole reply message of the caller's making ([0, payload], [1, ...], [2] ...).
    void answerWith(const Value& message) { answer(message); }

    const char* operation() const { return m_operation; }
    int64_t port() const { return m_port; }
    int64_t windowId() const { return windowOfPort(m_port); }
    bool pending() const { return m_pending; }

  private:
    void answer(const Value& message) {
        if (!m_pending) return;
        m_pending = false;
        postMessage(m_port, message);
    }

    const char* m_operation;
    int64_t m_port;
    bool m_pending = true;
};

// The items of one stream, posted from any thread. add() answers false once the port is closed
// (the listener cancelled or its window closed): the core then drops the stream. The stream ends
// with end(), with error() (after delivering the error), or when the last copy of the sink is
// destroyed.
template <class T>
class StreamSink {
  public:
    StreamSink(const char* operation, int64_t port) : m_state(std::make_shared<State>(operation, port)) {}

    bool add(const T& item) { return postRaw(Value::list({Value{int64_t{0}}, toValue(item)})); }
    void end() { m_state->finish(Value::list({Value{int64_t{2}}})); }
    // Posts a whole message of the caller's making; false once the port is closed.
    bool postRaw(const Value& message) {
        if (m_state->closed) return false;
        if (!postMessage(m_state->port, message)) m_state->closed = true;
        return !m_state->closed;
    }
    void error(const std::string& code, const std::string& message) {
        m_state->finish(Value::list({Value{int64_t{1}}, Value{code}, Value{message}, Value{}}));
    }

    bool closed() const { return m_state->closed; }
    const char* operation() const { return m_state->operation; }
    int64_t port() const { return m_state->port; }
    int64_t windowId() const { return windowOfPort(m_state->port); }

  private:
    struct State {
        State(const char* op, int64_t p) : operation(op), port(p) {}
        ~State() { finish(Value::list({Value{int64_t{2}}})); }
        void finish(const Value& message) {
            if (closed.exchange(true)) return;
            postMessage(port, message);
        }
        const char* operation;
        int64_t port;
        std::atomic<bool> closed{false};
    };

    std::shared_ptr<State> m_state;
};

// The result of a synchronous operation: the value, or the error whose text is the payload.
template <class T>
using SyncResult = vorn_common::Result<T>;

template <class T>
WireSyncReturn syncReturn(const SyncResult<T>& result) {
    if (!result.ok()) return makeSyncReturn(Value{result.error().text}, false);
    if constexpr (std::is_void_v<T>)
        return makeSyncReturn(Value{}, true);
    else
        return makeSyncReturn(toValue(result.value()), true);
}

inline WireSyncReturn syncFailure(const std::string& text) { return makeSyncReturn(Value{text}, false); }

// The text every operation answers until the core implements it.
inline std::string notImplementedMessage(const char* operation) {
    return std::string(operation) + " is not implemented by this core";
}

}  // namespace quillmar::core
