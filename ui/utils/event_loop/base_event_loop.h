#pragma once

#include <QTimer>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/timer.h"

namespace quillmar::event_loop {

// The periodic tick of an event loop; tests drive it by hand.
class Ticker {
  public:
    virtual ~Ticker() = default;
    virtual void start(int periodMs, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// A Ticker on a QTimer of the GUI thread.
class QtTicker : public Ticker {
  public:
    void start(int periodMs, std::function<void()> tick) override {
        m_timer = std::make_unique<QTimer>();
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(tick));
        m_timer->start(periodMs);
    }
    void stop() override { m_timer.reset(); }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

  private:
    std::unique_ptr<QTimer> m_timer;
};

// A Ticker on utils::Timers, so that virtual time drives it as it drives the other delays.
class TimersTicker : public Ticker {
  public:
    explicit TimersTicker(utils::Timers& timers = utils::Timers::process()) : m_timer(timers) {}
    void start(int periodMs, std::function<void()> tick) override { m_timer.startPeriodic(periodMs, std::move(tick)); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.active(); }

  private:
    utils::ScopedTimer m_timer;
};

// One queued event: its type, its data, and the callback for its type.
template <class EventType, class DataType>
class BaseEvent {
  public:
    using Callback = std::function<QCoro::Task<void>(const DataType& data)>;

    BaseEvent(EventType type, DataType data) : type(std::move(type)), data(std::move(data)) {}
    virtual ~BaseEvent() = default;

    // The callback that handles events of `type`, or an empty one.
    virtual Callback findCallback(const EventType& type) const = 0;

    // Completes at once without a callback, else when the callback's task completes.
    QCoro::Task<void> consume() {
        Callback callback = findCallback(type);
        if (callback) co_await callback(data);
    }

    EventType type;
    DataType data;
};

// Turns events arriving at any moment into strictly one-after-another handling: a tick (every
// 100 ms once onReady was called) takes the queued events in order and handles each to its end
// before the next; the timer is stopped for the batch and started again after it.
//
// An error of onPreConsume or of an event's callback is logged and only that event is dropped;
// an error of onEventsClear is logged; the timer restarts after the batch unless close() was
// called during it. After close() the batch stops after the current event, the rest stay queued
// and onEventsClear does not run. The loop must outlive a batch that is running (the owner closes it first).
template <class EventType, class DataType>
class BaseEventLoop {
  public:
    using Event = BaseEvent<EventType, DataType>;
    static constexpr int kPeriodMs = 100;

    explicit BaseEventLoop(std::unique_ptr<Ticker> ticker = std::make_unique<QtTicker>())
        : m_ticker(std::move(ticker)) {}
    virtual ~BaseEventLoop() = default;

    void onReady() {
        m_closed = false;
        startTimer();
    }
    void pushEvent(std::shared_ptr<Event> event) { m_queue.push_back(std::move(event)); }
    void close() {
        m_closed = true;
        m_ticker->stop();
    }

    std::deque<std::shared_ptr<Event>>& queue() { return m_queue; }
    bool isPolling() const { return m_ticker->isActive(); }
    bool isBusy() const { return m_busy; }

  protected:
    virtual QCoro::Task<void> onPreConsume(const Event&) { co_return; }
    virtual QCoro::Task<void> onEventsClear() { co_return; }

  private:
    void startTimer() {
        m_ticker->start(kPeriodMs, [this] { handleTimer(); });
    }

    QCoro::Task<void> handleTimer() {
        if (m_queue.empty() || m_busy) co_return;
        m_busy = true;
        m_ticker->stop();
        while (!m_queue.empty() && !m_closed) {
            std::shared_ptr<Event> event = std::move(m_queue.front());
            m_queue.pop_front();
            try {
                co_await onPreConsume(*event);
                co_await event->consume();
            } catch (const std::exception& e) {
                VORN_ERROR("quillmar::event_loop", "event dropped after an error: {}", e.what());
            } catch (...) {
                VORN_ERROR("quillmar::event_loop", "event dropped after an error");
            }
        }
        // The queue is emptied unless close() stopped the batch; then the rest stays queued.
        if (!m_closed) {
            try {
                co_await onEventsClear();
            } catch (const std::exception& e) {
                VORN_ERROR("quillmar::event_loop", "onEventsClear failed: {}", e.what());
            } catch (...) {
                VORN_ERROR("quillmar::event_loop", "onEventsClear failed");
            }
        }
        m_busy = false;
        if (!m_closed) startTimer();
    }

    std::unique_ptr<Ticker> m_ticker;
    std::deque<std::shared_ptr<Event>> m_queue;
    bool m_busy = false;
    bool m_closed = false;
};

}  // namespace quillmar::event_loop
