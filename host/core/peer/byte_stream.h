#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quillmar::core::peer {

// A one-way stream of bytes between two threads (file blocks, forwarded data), under a credit
// window: the writer may have at most `window` bytes queued that the reader has not taken.
// Past that a write takes only what fits, and the writer waits for whenWritable() before it
// writes on, so memory stays within the window however far the writer runs ahead. Credit comes
// back as the reader reads.
//
// Either side may be on a TaskLoop: a wake-up runs on the thread of the call that caused it
// (a read wakes the writer, a write or finish() the reader), outside the stream's lock. It must
// not block: it posts into the waiter's own loop, or does the waiter's work then and there when
// that work takes no lock the caller may hold (a tunnel relay's pumps). One waiter per side: a
// second whenWritable() replaces the first.
class ByteStream {
  public:
    using Wake = std::function<void()>;

    explicit ByteStream(size_t window);
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    size_t window() const { return m_window; }
    // Bytes written and not yet read: never more than the window.
    size_t queued() const;

    // The writer's side. Queues as much of `bytes` as there is credit for and answers how many
    // bytes that was (none once the stream is finished or cancelled).
    size_t write(std::string_view bytes);
    // `wake` runs once when there is credit again (at once when there is some now) or when the
    // reader cancelled.
    void whenWritable(Wake wake);
    // No more bytes: the reader reads what is queued, then sees the end.
    void finish();
    // Whether the reader went away (writes take nothing).
    bool cancelled() const;

    // The reader's side. Takes up to `max` queued bytes, in order, and gives their credit back.
    std::string read(size_t max);
    // The same into `out` (room for `max` bytes), answering how many bytes it took.
    size_t read(char* out, size_t max);
    // Finished and nothing left to read.
    bool atEnd() const;
    // `wake` runs once when bytes or the end arrive (at once when there are some now).
    void whenReadable(Wake wake);
    // The reader is done: what is queued is dropped and the writer is woken to find it out.
    void cancel();

  private:
    // Takes the waiter of one side to run it outside the lock.
    static Wake take(Wake& waiter);

    const size_t m_window;
    mutable std::mutex m_mutex;
    std::deque<std::string> m_chunks;
    size_t m_headOffset = 0;  // bytes of the first chunk read already
    size_t m_queued = 0;
    bool m_finished = false;
    bool m_cancelled = false;
    Wake m_writable;
    Wake m_readable;
};

}  // namespace quillmar::core::peer
