// The credit window of a byte stream between two loops, in virtual time.

#include "host/core/peer/byte_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "host/core/peer/task_loop.h"

namespace quillmar::core::peer {
namespace {

using std::chrono::milliseconds;

// The byte at a position of the stream: a long period, so a lost or repeated chunk shows.
char byteAt(size_t position) { return char('a' + (position * 7 + position / 26) % 26); }

std::string pattern(size_t from, size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = byteAt(from + i);
    return bytes;
}

// A writer on its own loop that makes a chunk every millisecond and writes what the window
// takes; the part not taken waits for credit, and no new chunk is made meanwhile.
class Producer {
  public:
    Producer(ByteStream& stream, TaskLoop& loop, size_t chunk) : m_stream(stream), m_loop(loop), m_chunk(chunk) {}

    void tick() {
        if (m_pending.empty() && !m_waiting) m_pending = pattern(m_made, m_chunk), m_made += m_chunk;
        pump();
        m_loop.postAfter(milliseconds(1), [this] { tick(); });
    }
    size_t made() const { return m_made; }
    size_t pendingMax() const { return m_pendingMax; }
    int waits() const { return m_waits; }

  private:
    void pump() {
        if (m_waiting || m_pending.empty()) return;
        size_t taken = m_stream.write(m_pending);
        m_pending.erase(0, taken);
        m_pendingMax = std::max(m_pendingMax, m_pending.size());
        if (m_pending.empty()) return;
        ++m_waits;
        m_waiting = true;
        m_stream.whenWritable([this] {
            m_loop.post([this] {
                m_waiting = false;
                pump();
            });
        });
    }

    ByteStream& m_stream;
    TaskLoop& m_loop;
    size_t m_chunk;
    std::string m_pending;
    size_t m_made = 0;
    size_t m_pendingMax = 0;
    bool m_waiting = false;
    int m_waits = 0;
};

TEST(ByteStream, AProducerTenTimesFasterThanItsConsumerKeepsAtMostTheWindowQueued) {
    constexpr size_t kWindow = 8 * 1024;
    constexpr size_t kChunk = 1024;
    ManualClock clock;
    ByteStream stream(kWindow);
    TaskLoop writerLoop(clock, "writer");
    TaskLoop readerLoop(clock, "reader");
    Producer producer(stream, writerLoop, kChunk);
    std::string received;
    size_t queuedMax = 0;
    // The consumer takes a chunk every ten milliseconds.
    std::function<void()> consume = [&] {
        queuedMax = std::max(queuedMax, stream.queued());
        received += stream.read(kChunk);
        readerLoop.postAfter(milliseconds(10), consume);
    };
    writerLoop.post([&] { producer.tick(); });
    readerLoop.post(consume);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            writerLoop.drain();
            readerLoop.drain();
        }
    };
    for (int ms = 0; ms < 2000; ++ms) {
        settle();
        queuedMax = std::max(queuedMax, stream.queued());
        clock.advance(milliseconds(1));
    }
    settle();
    writerLoop.stop();
    readerLoop.stop();

    EXPECT_LE(queuedMax, kWindow);
    EXPECT_EQ(queuedMax, kWindow);  // the producer did run ahead as far as it may
    EXPECT_GT(producer.waits(), 0);
    // The writer holds at most the chunk it made, not what it would have made in two seconds.
    EXPECT_LE(producer.pendingMax(), kChunk);
    EXPECT_LE(producer.made(), received.size() + kWindow + kChunk);
    EXPECT_GE(received.size(), 199 * kChunk);
    EXPECT_EQ(received, pattern(0, received.size()));
}

TEST(ByteStream, GivesTheSameBytesWhateverTheChunking) {
    const std::string whole = pattern(0, 10'000);
    for (size_t writes : {size_t(1), size_t(7), size_t(4096), whole.size()}) {
        for (size_t reads : {size_t(1), size_t(13), size_t(10'000)}) {
            SCOPED_TRACE(std::to_string(writes) + " / " + std::to_string(reads));
            ByteStream stream(1000);
            std::string out;
            size_t written = 0;
            while (written < whole.size() || !stream.atEnd()) {
                if (written < whole.size()) {
                    written += stream.write(std::string_view(whole).substr(written, writes));
                    if (written == whole.size()) stream.finish();
                }
                out += stream.read(reads);
            }
            EXPECT_EQ(out, whole);
        }
    }
}

TEST(ByteStream, WakesTheWriterWhenCreditComesBackAndTheReaderWhenBytesOrTheEndArrive) {
    ByteStream stream(4);
    int writable = 0, readable = 0;
    stream.whenReadable([&] { ++readable; });
    EXPECT_EQ(readable, 0);
    EXPECT_EQ(stream.write("abcdef"), 4u);
    EXPECT_EQ(readable, 1);
    EXPECT_EQ(stream.write("ef"), 0u);
    stream.whenWritable([&] { ++writable; });
    EXPECT_EQ(writable, 0);
    EXPECT_EQ(stream.read(1), "a");
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(stream.read(1), "b");
    EXPECT_EQ(writable, 1);  // once per wait
    EXPECT_EQ(stream.read(10), "cd");
    stream.whenReadable([&] { ++readable; });
    EXPECT_EQ(readable, 1);
    stream.finish();
    EXPECT_EQ(readable, 2);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(stream.write("x"), 0u);
}

TEST(ByteStream, AReaderThatCancelsFreesTheQueueAndWakesTheWaitingWriter) {
    ByteStream stream(2);
    EXPECT_EQ(stream.write("ab"), 2u);
    int writable = 0;
    stream.whenWritable([&] { ++writable; });
    stream.cancel();
    EXPECT_EQ(writable, 1);
    EXPECT_TRUE(stream.cancelled());
    EXPECT_EQ(stream.queued(), 0u);
    EXPECT_EQ(stream.write("c"), 0u);
}

}  // namespace
}  // namespace quillmar::core::peer
