#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "libs/async/future.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/reply_transform.h"

namespace quillmar::bridge {

// The handle of one listener; cancel() stops every later callback and closes the stream's port
// (the core is not told; its next post to the port answers false).
class StreamSubscription {
  public:
    struct State {
        bool active = true;
        int64_t port = 0;
    };
    StreamSubscription() = default;
    explicit StreamSubscription(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool isActive() const { return m_state && m_state->active; }
    void cancel() {
        if (!isActive()) return;
        m_state->active = false;
        if (m_state->port) PortRegistry::process().close(m_state->port);
    }

  private:
    std::shared_ptr<State> m_state;
};

// A stream of decoded items from the core. Nothing happens until the first listen: then a port
// is opened (named after the operation and its counter) and `start` calls the native function
// with it. Items arrive in posting order; [2] ends the stream; an error reply, an unsupported
// message or an item the decoder rejects is delivered to onError, followed by onDone. A window
// that closes ends its streams with onDone. A stream can be listened to once.
template <class T>
class Stream {
  public:
    using Starter = std::function<void(int64_t port)>;
    using OnData = std::function<void(const T&)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

    Stream(int64_t windowId, QString debugName, Decoder<T> decode, Starter start)
        : m_source(std::make_shared<Source>(Source{windowId, std::move(debugName), decode, std::move(start), false})) {}

    const QString& debugName() const { return m_source->debugName; }

    StreamSubscription listen(OnData onData, OnError onError = {}, OnDone onDone = {}) {
        if (m_source->listened) throw std::logic_error("a stream can be listened to only once");
        m_source->listened = true;
        auto sub = std::make_shared<StreamSubscription::State>();
        auto listener =
            std::make_shared<Listener>(Listener{sub, std::move(onData), std::move(onError), std::move(onDone)});
        Decoder<T> decode = m_source->decode;
        sub->port = PortRegistry::process().open(
            m_source->windowId, m_source->debugName, false,
            [listener, decode](const WireValue& message) { listener->handle(message, decode); },
            [listener] { listener->finish(nullptr); });
        try {
            m_source->start(sub->port);
        } catch (...) {
            PortRegistry::process().close(sub->port);
            auto error = std::current_exception();
            // Delivered on a later turn, as every other item of the stream.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [listener, error] { listener->finish(error); }, Qt::QueuedConnection);
        }
        return StreamSubscription(sub);
    }

  private:
    struct Source {
        int64_t windowId;
        QString debugName;
        Decoder<T> decode;
        Starter start;
        bool listened;
    };

    struct Listener {
        std::shared_ptr<StreamSubscription::State> sub;
        OnData onData;
        OnError onError;
        OnDone onDone;

        void handle(const WireValue& message, Decoder<T> decode) {
            if (!sub->active) return;
            std::optional<T> item;
            try {
                item.emplace(transformReply(message, decode));
            } catch (const StreamEnded&) {
                PortRegistry::process().close(sub->port);
                finish(nullptr);
                return;
            } catch (...) {
                PortRegistry::process().close(sub->port);
                finish(std::current_exception());
                return;
            }
            if (onData) onData(*item);
        }

        void finish(std::exception_ptr error) {
            if (!sub->active) return;
            sub->active = false;
            if (error && onError) onError(error);
            if (onDone) onDone();
        }
    };

    std::shared_ptr<Source> m_source;
};

// Pull access to a stream for coroutines: `while (auto item = co_await reader.next()) ...`.
// next() answers the next item, nullopt at the end, or fails with the stream's error.
template <class T>
class StreamReader {
  public:
    explicit StreamReader(Stream<T> stream) : m_state(std::make_shared<State>()) {
        auto state = m_state;
        m_subscription =
            stream.listen([state](const T& item) { state->push(item); },
                          [state](std::exception_ptr error) { state->error = error; }, [state] { state->finish(); });
    }
    ~StreamReader() { m_subscription.cancel(); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    async::Future<std::optional<T>> next() {
        async::Promise<std::optional<T>> promise;
        if (!m_state->items.empty()) {
            promise.resolve(std::optional<T>(std::move(m_state->items.front())));
            m_state->items.pop_front();
        } else if (m_state->done) {
            if (m_state->error)
                promise.reject(std::exchange(m_state->error, nullptr));
            else
                promise.resolve(std::nullopt);
        } else {
            m_state->waiting = promise;
        }
        return promise.future();
    }

    void cancel() { m_subscription.cancel(); }

  private:
    struct State {
        std::deque<T> items;
        std::exception_ptr error;
        bool done = false;
        std::optional<async::Promise<std::optional<T>>> waiting;

        void push(const T& item) {
            if (auto waiter = std::exchange(waiting, std::nullopt))
                waiter->resolve(std::optional<T>(item));
            else
                items.push_back(item);
        }
        void finish() {
            done = true;
            if (auto waiter = std::exchange(waiting, std::nullopt)) {
                if (error)
                    waiter->reject(std::exchange(error, nullptr));
                else
                    waiter->resolve(std::nullopt);
            }
        }
    };

    std::shared_ptr<State> m_state;
    StreamSubscription m_subscription;
};

}  // namespace quillmar::bridge
