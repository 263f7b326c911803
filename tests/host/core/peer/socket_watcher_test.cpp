// Sockets read on a peer's loop, or on the watcher's own thread, waited on by the one thread of
// the socket watcher.

#include "host/core/peer/socket_watcher.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace quillmar::core::peer {
namespace {

using namespace std::chrono_literals;

// Runs a SocketWatcher over Unix socket pairs and checks where its callbacks run: on the given
// TaskLoop after when(), on the watcher's own thread after whenOnWatcherThread(), and nowhere once
// the watch is cancelled. readOn() asks for its next wait from inside the callback, which keeps a
// socket read for as long as it is open. What the callbacks record is guarded by a mutex, and the
// tests wait for it on a condition variable for at most 10 s. The entries of /proc/self/task, one
// per thread of the process, show that more sockets bring no more threads.
int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The tests write into fds[0] and watch fds[1]. The pair owns both descriptors and must not be
// copied, or each would be closed twice; the vector of pairs is therefore built at its full size
// and never grows.
struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0); }
    ~SocketPair() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

// What a loop read from the sockets it watches, and whether every read ran on that loop.
struct Reads {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> bytes;
    bool offLoop = false;

    bool waitFor(const std::vector<std::string>& expected) {
        std::unique_lock lock(mutex);
        // The whole lists must be equal, so a lost, repeated or misplaced byte makes this run out
        // of time and return false.
        return changed.wait_for(lock, 10s, [&] { return bytes == expected; });
    }
};

// Reads what is there whenever the socket is readable, and waits again.
void readOn(SocketWatcher::Watch& watch, int fd, TaskLoop& loop, Reads& reads, size_t index) {
    // The callback keeps references to the watch, the loop and the reads, so all three must
    // outlive the wait.
    watch.when(SocketWatcher::Wait::Readable, loop, [&watch, fd, &loop, &reads, index] {
        char buffer[64];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        {
            std::lock_guard lock(reads.mutex);
            reads.offLoop = reads.offLoop || !loop.onLoopThread();
            // A failed read, such as one that finds nothing on this non-blocking socket, adds no
            // bytes but still leads to another wait.
            if (n > 0) reads.bytes[index].append(buffer, size_t(n));
        }
        reads.changed.notify_all();
        // Zero means that the other end has closed. Such a socket stays readable, so waiting again
        // would call back without end.
        if (n != 0) readOn(watch, fd, loop, reads, index);
    });
}

TEST(SocketWatcher, BytesWrittenIntoSocketPairsAreReadOnThePeersLoopWithNoThreadPerSocket) {
    constexpr size_t kSockets = 16;
    TaskLoop loop(realClock(), "peer");
    SocketWatcher watcher;
    std::vector<SocketPair> pairs(kSockets);
    Reads reads;
    reads.bytes.resize(kSockets);
    // The loop's thread is already counted here. The watcher exists too, so the one more expected
    // below shows that its thread starts only once a socket is in use.
    int before = threadCount();
    std::vector<std::unique_ptr<SocketWatcher::Watch>> watches;
    for (size_t i = 0; i < kSockets; ++i) {
        watches.push_back(watcher.watch(pairs[i].fds[1]));
        readOn(*watches.back(), pairs[i].fds[1], loop, reads, i);
        // The one thread of the watcher, whatever the number of sockets.
        EXPECT_EQ(threadCount(), before + 1) << i;
    }
    std::vector<std::string> expected(kSockets);
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < kSockets; ++i) {
            std::string text = "r" + std::to_string(round) + "s" + std::to_string(i) + ";";
            ASSERT_EQ(::write(pairs[i].fds[0], text.data(), text.size()), ssize_t(text.size()));
            // Socket 5 ends with "r0s5;r1s5;r2s5;", so both a wrong order and bytes from another
            // socket would show.
            expected[i] += text;
        }
    EXPECT_TRUE(reads.waitFor(expected));
    std::lock_guard lock(reads.mutex);
    EXPECT_FALSE(reads.offLoop);
}

TEST(SocketWatcher, ACancelledWatchRunsNothingAndAWritableSocketIsReported) {
    TaskLoop loop(realClock(), "peer");
    SocketWatcher watcher;
    SocketPair pair;
    int cancelledRuns = 0;
    auto cancelled = watcher.watch(pair.fds[1]);
    // This watch is on the same socket as the one below, so the byte written later would also wake
    // it if the cancel had not held.
    cancelled->when(SocketWatcher::Wait::Readable, loop, [&] { ++cancelledRuns; });
    cancelled->cancel();

    std::mutex mutex;
    std::condition_variable changed;
    bool readable = false, writable = false;
    auto watch = watcher.watch(pair.fds[1]);
    watch->when(SocketWatcher::Wait::Writable, loop, [&] {
        std::lock_guard lock(mutex);
        writable = true;
        changed.notify_all();
    });
    watch->when(SocketWatcher::Wait::Readable, loop, [&] {
        std::lock_guard lock(mutex);
        readable = true;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return writable; }));
        // A new pair has room to write but nothing to read, so of the two waits on this watch only
        // the writable one may have run.
        EXPECT_FALSE(readable);
    }
    ASSERT_EQ(::write(pair.fds[0], "x", 1), 1);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return readable; }));
    // A callback still queued may need this mutex, and drain() would then never return. The drain
    // itself gives a wrongly queued run the time to show in the count.
    lock.unlock();
    loop.drain();
    EXPECT_EQ(cancelledRuns, 0);
}

// Linux thread names take at most 16 bytes with the closing zero, so the buffer has room, and its
// zeros give "" if the call fails.
std::string threadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A wait of the watcher's thread runs there, on no loop; a cancelled watch runs nothing, neither
// the wait it had nor one asked for afterwards.
TEST(SocketWatcher, AWaitOfTheWatchersThreadRunsThereAndNotOnceCancelled) {
    TaskLoop loop(realClock(), "peer");
    SocketWatcher watcher;
    SocketPair watched, cancelledPair;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> ranOn;
    int cancelledRuns = 0;
    auto record = [&](std::string where) {
        std::lock_guard lock(mutex);
        ranOn.push_back(std::move(where));
        changed.notify_all();
    };
    auto cancelled = watcher.watch(cancelledPair.fds[1]);
    cancelled->whenOnWatcherThread(SocketWatcher::Wait::Readable, [&] { ++cancelledRuns; });
    cancelled->cancel();
    cancelled->whenOnWatcherThread(SocketWatcher::Wait::Readable, [&] { ++cancelledRuns; });
    // Written before the two rounds below, so the watcher's thread has had its chance to run a
    // cancelled wait by the time the count is checked.
    ASSERT_EQ(::write(cancelledPair.fds[0], "x", 1), 1);

    auto watch = watcher.watch(watched.fds[1]);
    for (int round = 0; round < 2; ++round) {
        watch->whenOnWatcherThread(SocketWatcher::Wait::Readable, [&] {
            char byte;
            // Takes the byte off the socket. Left there, it would let the second round's wait run
            // before that round has written anything.
            [[maybe_unused]] auto n = ::read(watched.fds[1], &byte, 1);
            record(loop.onLoopThread() ? "the loop" : threadName());
        });
        ASSERT_EQ(::write(watched.fds[0], "y", 1), 1);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return ranOn.size() == size_t(round + 1); }));
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(ranOn, (std::vector<std::string>{"peer sockets", "peer sockets"}));
    EXPECT_EQ(cancelledRuns, 0);
}

}  // namespace
}  // namespace quillmar::core::peer
