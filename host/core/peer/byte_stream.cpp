/*
 * Passes bytes from a writer to a reader through a queue of chunks guarded by one mutex. A write
 * spends credit, which is the window less m_queued, and a read gives it back. A call that changes
 * what the other side waits for takes that waiter out under the lock and runs it after the lock is
 * released, so a waiter may call back into the stream.
 */
#include "host/core/peer/byte_stream.h"

#include <algorithm>
#include <utility>

namespace quillmar::core::peer {

// With a window of 0 the stream would always count as full, and a writer would wait until the
// reader cancels.
ByteStream::ByteStream(size_t window) : m_window(std::max<size_t>(window, 1)) {}

// The exchange leaves the slot empty, so a stored waiter runs at most once.
ByteStream::Wake ByteStream::take(Wake& waiter) { return std::exchange(waiter, nullptr); }

size_t ByteStream::queued() const {
    std::lock_guard lock(m_mutex);
    return m_queued;
}

size_t ByteStream::write(std::string_view bytes) {
    Wake wake;
    size_t taken = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_cancelled) return 0;
        // With a window of 10 and 7 bytes queued, a write of 5 takes 3 and the caller keeps the
        // other 2. m_queued never passes m_window, so the subtraction cannot wrap.
        taken = std::min(bytes.size(), m_window - m_queued);
        if (taken == 0) return 0;
        m_chunks.emplace_back(bytes.substr(0, taken));
        m_queued += taken;
        wake = take(m_readable);
    }
    if (wake) wake();
    return taken;
}

void ByteStream::whenWritable(Wake wake) {
    {
        std::lock_guard lock(m_mutex);
        // Test and store share one lock, so a read cannot free credit in between and miss the
        // waiter.
        if (m_queued == m_window && !m_cancelled) {
            m_writable = std::move(wake);
            return;
        }
    }
    wake();
}

void ByteStream::finish() {
    Wake wake;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished) return;
        m_finished = true;
        wake = take(m_readable);
    }
    if (wake) wake();
}

bool ByteStream::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::string ByteStream::read(size_t max) {
    std::string out(std::min(max, queued()), '\0');
    // The lock was released after queued(), so a cancel() may have emptied the queue since; the
    // resize cuts the text to what was really read.
    out.resize(read(out.data(), out.size()));
    return out;
}

size_t ByteStream::read(char* out, size_t max) {
    Wake wake;
    size_t taken = 0;
    {
        std::lock_guard lock(m_mutex);
        while (taken < max && !m_chunks.empty()) {
            const std::string& head = m_chunks.front();
            size_t n = std::min(max - taken, head.size() - m_headOffset);
            head.copy(out + taken, n, m_headOffset);
            taken += n;
            m_headOffset += n;
            // A used-up chunk goes at once, so the front one always has bytes left and each pass
            // makes progress.
            if (m_headOffset == head.size()) {
                m_chunks.pop_front();
                m_headOffset = 0;
            }
        }
        m_queued -= taken;
        if (taken > 0) wake = take(m_writable);
    }
    if (wake) wake();
    return taken;
}

bool ByteStream::atEnd() const {
    std::lock_guard lock(m_mutex);
    return m_finished && m_queued == 0;
}

void ByteStream::whenReadable(Wake wake) {
    {
        std::lock_guard lock(m_mutex);
        if (m_queued == 0 && !m_finished) {
            m_readable = std::move(wake);
            return;
        }
    }
    wake();
}

void ByteStream::cancel() {
    Wake wake;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_chunks.clear();
        m_headOffset = 0;
        m_queued = 0;
        // The reader's own waiter is dropped without being run.
        m_readable = nullptr;
        wake = take(m_writable);
    }
    if (wake) wake();
}

}  // namespace quillmar::core::peer
