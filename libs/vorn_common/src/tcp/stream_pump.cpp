/*
 * Runs a reader and a writer coroutine over one byte stream, joined to callers by two queues. The
 * reader decodes bytes into items that next() hands out, and it pauses when the receiver falls
 * behind; send() queues chunks and waits until the running total of written bytes covers them.
 * Timers serve as wake-up signals: whoever changes the shared state cancels a timer, and the woken
 * side checks the state again. There are no locks, so everything must run on the socket's
 * executor. shutdown() ends both loops and wakes all waiters.
 */
#include "libs/vorn_common/src/tcp/stream_pump.h"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include "libs/vorn_common/src/tcp/io_error.h"

namespace vorn_common::tcp {
namespace {

// At most this many queued chunks go into one gathered write.
constexpr size_t kMaxGather = 16;
// Sends up to this size are written by the sender itself when the writer is idle.
constexpr size_t kMaxDirectWrite = size_t{64} << 10;

}  // namespace

// Saturates instead of overflowing: the largest uint64_t gives time_point::max(), which in
// practice never arrives.
Clock::time_point after_ms(uint64_t ms) {
    const auto now = Clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    return ms >= static_cast<uint64_t>(room.count()) ? Clock::time_point::max() : now + std::chrono::milliseconds(ms);
}

StreamPump::StreamPump(std::unique_ptr<ByteStream> stream, std::unique_ptr<FrameSource> source, ByteBuffer already_read)
    : stream_(std::move(stream)),
      source_(std::move(source)),
      read_buffer_(std::move(already_read)),
      item_ready_(stream_->socket().get_executor()),
      space_free_(stream_->socket().get_executor()),
      data_queued_(stream_->socket().get_executor()),
      data_written_(stream_->socket().get_executor()),
      closing_deadline_(stream_->socket().get_executor()) {
    read_buffer_.reserve(kStreamBufferSize);
}

// The loops call shared_from_this(), which works only once a shared_ptr owns the pump, so they
// start here and not in the constructor.
std::shared_ptr<StreamPump> StreamPump::start(std::unique_ptr<ByteStream> stream, std::unique_ptr<FrameSource> source,
                                              ByteBuffer already_read) {
    auto pump = std::make_shared<StreamPump>(std::move(stream), std::move(source), std::move(already_read));
    auto executor = pump->stream_->socket().get_executor();
    // The loops keep the pump alive until they end; a failure that escapes one ends its side.
    asio::co_spawn(executor, pump->read_loop(), [pump](std::exception_ptr failure) {
        // If the reader already queued its last item, a second one must not follow.
        if (failure && !pump->reader_done_) {
            pump->finish_reading(Incoming::failure(make_error(ErrorKind::Other, "stream reader failed")));
        }
    });
    asio::co_spawn(executor, pump->write_loop(), [pump](std::exception_ptr failure) {
        if (failure && !pump->write_error_) {
            pump->fail_writing(make_error(ErrorKind::Other, "stream writer failed"));
        }
    });
    return pump;
}

void StreamPump::shutdown() {
    if (closed_) {
        return;
    }
    // Set before the timers are cancelled, so that every coroutine they wake finds the pump
    // closed. It also makes repeated calls harmless.
    closed_ = true;
    asio::error_code ignored;
    stream_->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_->socket().close(ignored);
    item_ready_.cancel();
    space_free_.cancel();
    data_queued_.cancel();
    data_written_.cancel();
    closing_deadline_.cancel();
}

void StreamPump::close_after(std::vector<ByteBuffer> last, Clock::time_point deadline) {
    if (closed_) {
        return;
    }
    // After a write error nothing more can go out, so the last chunks are not queued.
    if (!write_error_) {
        queue_chunks(last);
    }
    if (write_error_ || write_queue_.empty() || Clock::now() >= deadline) {
        shutdown();
        return;
    }
    // From here mark_written shuts down once the queue is empty and fail_writing does so on an
    // error; the timer covers a peer that stops reading.
    closing_ = true;
    closing_deadline_.expires_at(deadline);
    // The handler also runs when shutdown() cancels the timer, and its own call then returns at
    // once.
    closing_deadline_.async_wait([self = shared_from_this()](asio::error_code) { self->shutdown(); });
}

// Does not say why it returned, so callers test their condition again in a loop. A cancel with
// nobody waiting is lost, so nothing may suspend between that test and this wait.
asio::awaitable<void> StreamPump::wait(asio::steady_timer& timer, Deadline deadline) {
    timer.expires_at(deadline.value_or(Clock::time_point::max()));
    co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

// Checked before decoding, so the last item let in may carry the byte count past its limit.
bool StreamPump::queue_full() const { return queue_.size() >= kMaxQueuedFrames || queued_bytes_ >= kMaxQueuedBytes; }

void StreamPump::push(Incoming item) {
    queued_bytes_ += item.bytes.size();
    queue_.push_back(std::move(item));
    item_ready_.cancel();
}

// The final item goes through the queue, so frames received earlier are delivered before it.
void StreamPump::finish_reading(Incoming last) {
    reader_done_ = true;
    push(std::move(last));
}

// Wakes the senders, which then return this error. Unless the pump is closing, the reader carries
// on and received frames can still be fetched.
void StreamPump::fail_writing(Error error) {
    write_error_ = std::move(error);
    data_written_.cancel();
    if (closing_) {
        shutdown();
    }
}

void StreamPump::queue_chunks(std::vector<ByteBuffer>& chunks) {
    // A small send with nothing older queued or being written goes out here at once, saving the
    // round through the writer; the writer is woken only for the rest. Large sends always go
    // through the writer, whose waits let the reader drain the other direction meanwhile.
    const bool idle = write_queue_.empty() && !writing_;
    size_t added = 0;
    for (ByteBuffer& chunk : chunks) {
        // Empty chunks are dropped because writing one would report 0 bytes, which the writer
        // takes for a failure.
        if (!chunk.empty()) {
            added += chunk.size();
            write_queue_.push_back(std::move(chunk));
        }
    }
    queued_total_ += added;
    // A direct write while the writer has one in flight could put bytes out of order, so idle
    // requires both an empty queue and no running write.
    if (idle && added <= kMaxDirectWrite && !write_queue_.empty() && !write_error_ && !closed_) {
        auto [ec, n] = stream_->try_write(gather_front());
        // would_block only means that the socket takes nothing now; n is then 0 and the chunks
        // stay for the writer.
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
            fail_writing(io_error(ec));
        } else {
            mark_written(n);
        }
    }
    if (!write_queue_.empty()) {
        data_queued_.cancel();
    }
}

// The result views gather_, which the next call overwrites. The writer keeps it across its
// suspension, and this holds because queue_chunks never gathers while writing_ is set.
std::span<const asio::const_buffer> StreamPump::gather_front() {
    gather_.clear();
    for (size_t i = 0; i < std::min(write_queue_.size(), kMaxGather); ++i) {
        const size_t skip = i == 0 ? write_offset_ : 0;
        gather_.emplace_back(write_queue_[i].data() + skip, write_queue_[i].size() - skip);
    }
    return gather_;
}

// With chunks of 4 and 100 bytes queued, n = 50 removes the first and sets the offset to 46; a
// further 54 removes the second and resets it to 0.
void StreamPump::mark_written(size_t n) {
    if (n == 0) {
        return;
    }
    written_total_ += n;
    while (n > 0) {
        const size_t in_front = write_queue_.front().size() - write_offset_;
        if (n < in_front) {
            write_offset_ += n;
            break;
        }
        n -= in_front;
        write_offset_ = 0;
        write_queue_.pop_front();
    }
    data_written_.cancel();
    if (closing_ && write_queue_.empty()) {
        shutdown();
    }
}

asio::awaitable<void> StreamPump::read_loop() {
    auto self = shared_from_this();
    std::vector<ByteBuffer> replies;
    for (;;) {
        // Deliver what is buffered first, pausing while the receiver is behind.
        for (;;) {
            while (!closed_ && queue_full()) {
                co_await wait(space_free_, std::nullopt);
            }
            if (closed_) {
                co_return;
            }
            std::optional<Incoming> item = source_->decode(read_buffer_, replies);
            if (!replies.empty()) {
                // Replies are queued without waiting for them to be written, so a slow peer does
                // not stall decoding here.
                queue_chunks(replies);
                // queue_chunks moves the contents out but leaves the emptied elements behind.
                replies.clear();
            }
            if (!item) {
                break;
            }
            // Nothing after an error or an end is decoded, even if bytes remain in the buffer.
            if (item->kind == Incoming::Kind::Error || item->kind == Incoming::Kind::End) {
                finish_reading(std::move(*item));
                co_return;
            }
            push(std::move(*item));
        }
        auto room = read_buffer_.prepare(source_->read_hint(read_buffer_));
        auto [ec, n] = co_await stream_->read_some(asio::buffer(room.data(), room.size()));
        if (closed_) {
            co_return;
        }
        read_buffer_.commit(n);
        // Bytes that arrived are decoded before an error is looked at.
        if (n > 0) {
            continue;
        }
        // A read of 0 bytes without an error also counts as the end; the source decides whether
        // that end is clean.
        if (!ec || is_end_of_input(ec)) {
            finish_reading(source_->at_end(read_buffer_));
        } else {
            finish_reading(Incoming::failure(io_error(ec)));
        }
        co_return;
    }
}

asio::awaitable<void> StreamPump::write_loop() {
    auto self = shared_from_this();
    for (;;) {
        while (!closed_ && write_queue_.empty()) {
            co_await wait(data_queued_, std::nullopt);
        }
        // The error may come from a direct write in queue_chunks, not only from this loop.
        if (closed_ || write_error_) {
            co_return;
        }
        writing_ = true;
        auto [ec, n] = co_await stream_->write_some(gather_front());
        writing_ = false;
        // Tested before ec, since an error after closing is only the result of the closing.
        if (closed_) {
            co_return;
        }
        if (ec) {
            fail_writing(io_error(ec));
            co_return;
        }
        // Without this a stream that accepts nothing would keep the loop spinning.
        if (n == 0) {
            fail_writing(make_error(ErrorKind::WriteZero, "failed to write frame to transport"));
            co_return;
        }
        mark_written(n);
    }
}

// Queued items come before both the closed state and the deadline, so an expired deadline still
// fetches what is ready. An item leaves the queue only in the step that returns it, so a timeout
// loses nothing.
asio::awaitable<std::optional<Incoming>> StreamPump::next(Deadline deadline) {
    for (;;) {
        if (!queue_.empty()) {
            Incoming item = std::move(queue_.front());
            queue_.pop_front();
            queued_bytes_ -= item.bytes.size();
            // Wakes a reader that paused on a full queue.
            space_free_.cancel();
            co_return item;
        }
        if (reader_done_ || closed_) {
            co_return Incoming::end();
        }
        if (deadline && Clock::now() >= *deadline) {
            co_return std::nullopt;
        }
        co_await wait(item_ready_, deadline);
    }
}

asio::awaitable<Status> StreamPump::send(std::vector<ByteBuffer> chunks, Deadline deadline) {
    // The order matters: a send whose bytes are all written succeeds even if its deadline has
    // passed meanwhile.
    auto written_or_failed = [&](uint64_t target) -> std::optional<Status> {
        if (write_error_) return Status(*write_error_);
        if (closed_) return Status(make_error(ErrorKind::ConnectionReset, "stream closed"));
        if (written_total_ >= target) return Status();
        if (deadline && Clock::now() >= *deadline) return Status(timeout_error());
        return std::nullopt;
    };
    // With much still pending, first waits until everything queued before this call is written. A
    // timeout here leaves none of the new chunks queued.
    if (pending_write() >= kStreamBufferSize) {
        const uint64_t older = queued_total_;
        while (!written_or_failed(older)) {
            co_await wait(data_written_, deadline);
        }
        if (Status status = *written_or_failed(older); !status) {
            co_return status;
        }
    }
    if (write_error_) {
        co_return *write_error_;
    }
    queue_chunks(chunks);
    // If 1000 bytes were queued in total and this send adds 104, it is done when written_total_
    // reaches 1104, whatever later sends add.
    const uint64_t target = queued_total_;
    for (;;) {
        if (auto done = written_or_failed(target)) {
            // A timeout at this point does not withdraw the chunks: part of the frame may be out
            // already, and the writer still sends the rest.
            co_return *done;
        }
        co_await wait(data_written_, deadline);
    }
}

PumpHandle& PumpHandle::operator=(PumpHandle&& other) noexcept {
    // Moving a handle onto itself would otherwise shut down its own pump.
    if (this != &other) {
        if (pump_) {
            pump_->shutdown();
        }
        pump_ = std::move(other.pump_);
    }
    return *this;
}

// Releasing the pointer would not be enough, because the running loops hold the pump too; only
// shutdown() makes them end.
PumpHandle::~PumpHandle() {
    if (pump_) {
        pump_->shutdown();
    }
}

}  // namespace vorn_common::tcp
