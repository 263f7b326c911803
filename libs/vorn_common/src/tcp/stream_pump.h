#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/byte_stream.h"

namespace vorn_common::tcp {

using bytes_codec::ByteBuffer;

// The initial capacity of a stream's read and write buffers.
inline constexpr size_t kStreamBufferSize = 8192;
// The reader pauses while this many received frames, or this many bytes, wait for the receiver.
inline constexpr size_t kMaxQueuedFrames = 8;
inline constexpr size_t kMaxQueuedBytes = size_t{64} << 20;

using Clock = std::chrono::steady_clock;
// A point in time that bounds an operation; none means no bound.
using Deadline = std::optional<Clock::time_point>;
Clock::time_point after_ms(uint64_t ms);

// What one receive gives: a frame, an error value, or nothing (end of stream or time out).
using Received = std::variant<std::monostate, ByteBuffer, Error>;

// One item handed from a stream's reader to its receiver.
struct Incoming {
    enum class Kind { Binary, Text, Error, End };
    Kind kind = Kind::End;
    ByteBuffer bytes;
    Error error;

    static Incoming binary(ByteBuffer bytes) { return {Kind::Binary, std::move(bytes), {}}; }
    static Incoming text(ByteBuffer bytes) { return {Kind::Text, std::move(bytes), {}}; }
    static Incoming failure(Error error) { return {Kind::Error, {}, std::move(error)}; }
    static Incoming end() { return {}; }
};

// Turns the bytes a stream reads into items. An Error or End item is the last one.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // The next item decoded from the front of `input`, or nothing until more bytes arrive. Bytes to
    // send in answer (a pong, a close reply) go to `replies`.
    virtual std::optional<Incoming> decode(ByteBuffer& input, std::vector<ByteBuffer>& replies) = 0;
    // The last item when the peer ends its output with `input` still buffered.
    virtual Incoming at_end(const ByteBuffer& input) = 0;
    // How much room to offer the next read, given what is buffered.
    virtual size_t read_hint(const ByteBuffer& input) const = 0;
};

// The engine under every framed stream: one long-lived reader that decodes what arrives into a
// bounded queue (it stops reading while the queue is full), and one writer that sends what is
// queued for writing. A receive that times out abandons only its wait: no byte is lost and the
// stream stays usable. A send that times out leaves its bytes queued; they still go out, before
// anything sent later. Everything runs on the executor of the stream's socket, which must be
// single-threaded (or a strand); the stream's operations must be called from it.
class StreamPump : public std::enable_shared_from_this<StreamPump> {
  public:
    // Starts the reader and the writer. `already_read` holds bytes read past a handshake; they are
    // decoded before anything read later.
    static std::shared_ptr<StreamPump> start(std::unique_ptr<ByteStream> stream, std::unique_ptr<FrameSource> source,
                                             ByteBuffer already_read = {});
    StreamPump(const StreamPump&) = delete;
    StreamPump& operator=(const StreamPump&) = delete;
    ~StreamPump() = default;

    // Closes the socket and ends the reader and writer; pending waits end.
    void shutdown();
    // Queues `last` behind every byte still to be written and shuts down once all of it is written,
    // or at `deadline`, whichever comes first (at once when it all goes out now, or when writing has
    // failed). Returns at once; the pump keeps itself alive until then, on its executor.
    void close_after(std::vector<ByteBuffer> last, Clock::time_point deadline);

    // The next item; nothing when `deadline` passes first. After the last item, End for ever.
    asio::awaitable<std::optional<Incoming>> next(Deadline deadline);
    // Queues `chunks` for writing after older bytes (waiting first, when a buffer's worth is still
    // pending, until those are written) and waits until they are written or `deadline` passes
    // (the runtime's timeout error).
    asio::awaitable<Status> send(std::vector<ByteBuffer> chunks, Deadline deadline);
    // Received items waiting for the receiver.
    size_t queued_items() const { return queue_.size(); }
    // Bytes queued for writing and not yet written.
    size_t pending_write() const { return queued_total_ - written_total_; }

    ByteStream& stream() { return *stream_; }
    FrameSource& source() { return *source_; }

    // Use `start`.
    StreamPump(std::unique_ptr<ByteStream> stream, std::unique_ptr<FrameSource> source, ByteBuffer already_read);

  private:
    asio::awaitable<void> read_loop();
    asio::awaitable<void> write_loop();
    asio::awaitable<void> wait(asio::steady_timer& timer, Deadline deadline);
    void push(Incoming item);
    void queue_chunks(std::vector<ByteBuffer>& chunks);
    // The queued bytes from the front on, as buffers for one gathered write.
    std::span<const asio::const_buffer> gather_front();
    // Drops `n` written bytes from the front of the queue and wakes the senders.
    void mark_written(size_t n);
    bool queue_full() const;
    void finish_reading(Incoming last);
    void fail_writing(Error error);

    std::unique_ptr<ByteStream> stream_;
    std::unique_ptr<FrameSource> source_;
    ByteBuffer read_buffer_;
    std::deque<Incoming> queue_;
    size_t queued_bytes_ = 0;
    bool reader_done_ = false;

    std::deque<ByteBuffer> write_queue_;
    size_t write_offset_ = 0;  // bytes of the front chunk already written
    uint64_t queued_total_ = 0;
    uint64_t written_total_ = 0;
    std::optional<Error> write_error_;
    bool writing_ = false;  // the writer's write is under way
    std::vector<asio::const_buffer> gather_;

    bool closed_ = false;
    bool closing_ = false;  // close_after: shut down once everything is written
    // Each waiter has its own timer: it waits until its deadline, and is woken early by a cancel.
    asio::steady_timer item_ready_;
    asio::steady_timer space_free_;
    asio::steady_timer data_queued_;
    asio::steady_timer data_written_;
    asio::steady_timer closing_deadline_;
};

// Owns a pump and shuts it down when released, so that dropping a stream closes its socket.
class PumpHandle {
  public:
    PumpHandle() = default;
    explicit PumpHandle(std::shared_ptr<StreamPump> pump) : pump_(std::move(pump)) {}
    PumpHandle(PumpHandle&&) noexcept = default;
    PumpHandle& operator=(PumpHandle&& other) noexcept;
    ~PumpHandle();

    StreamPump& operator*() const { return *pump_; }
    StreamPump* operator->() const { return pump_.get(); }
    // Hands the pump over without shutting it down (null when there is none); the caller ends it.
    std::shared_ptr<StreamPump> release() { return std::move(pump_); }

  private:
    std::shared_ptr<StreamPump> pump_;
};

}  // namespace vorn_common::tcp
