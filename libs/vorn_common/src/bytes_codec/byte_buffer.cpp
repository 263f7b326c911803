#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"

#include <array>
#include <new>

namespace vorn_common::bytes_codec {

// The references given back on this thread to blocks it made, not yet subtracted from their counts:
// a release then costs no atomic step, which would otherwise wait for every earlier store. Plain
// data, so that reaching it costs no check of whether it was set up yet.
struct GatheredReleases {
    struct Entry {
        ByteBuffer::Block* block;
        size_t count;
    };
    std::array<Entry, 8> entries;
    size_t used;
    bool ended;  // the thread is ending: references are subtracted at once

    void settle() {
        for (size_t i = 0; i < used; ++i) ByteBuffer::subtract(entries[i].block, entries[i].count);
        used = 0;
    }
};

namespace {

thread_local GatheredReleases gathered;

// Settles what is still gathered when the thread ends; set up when the thread first gathers some.
struct SettleAtExit {
    bool armed = false;
    ~SettleAtExit() {
        gathered.settle();
        gathered.ended = true;
    }
};
thread_local SettleAtExit settle_at_exit;

}  // namespace

void ByteBuffer::give_back(Block* block, size_t count) {
    // Most often the block is the last one given back to here, and others still hold it.
    GatheredReleases& own = gathered;
    if (block->home == &own && own.used > 0 && !own.ended) {
        GatheredReleases::Entry& last = own.entries[own.used - 1];
        if (last.block == block && block->refs.load(std::memory_order_relaxed) != last.count + count) {
            last.count += count;
            return;
        }
    }
    give_back_elsewhere(block, count);
}

void ByteBuffer::give_back_elsewhere(Block* block, size_t count) {
    GatheredReleases& own = gathered;
    if (block->home != &own || own.ended) {
        subtract(block, count);
        return;
    }
    for (size_t i = own.used; i-- > 0;) {
        if (own.entries[i].block == block) {
            own.entries[i].count += count;
            // The last holder frees the block now rather than when the thread next settles.
            if (block->refs.load(std::memory_order_acquire) == own.entries[i].count) {
                const size_t all = own.entries[i].count;
                own.entries[i] = own.entries[--own.used];
                subtract(block, all);
            }
            return;
        }
    }
    if (block->refs.load(std::memory_order_acquire) == count) {
        subtract(block, count);
        return;
    }
    if (own.used == own.entries.size()) own.settle();
    settle_at_exit.armed = true;
    own.entries[own.used++] = {block, count};
}

size_t ByteBuffer::gathered_here(const Block* block) {
    const GatheredReleases& own = gathered;
    for (size_t i = 0; i < own.used; ++i) {
        if (own.entries[i].block == block) return own.entries[i].count;
    }
    return 0;
}

void ByteBuffer::settle_gathered() { gathered.settle(); }

void ByteBuffer::subtract(Block* block, size_t count) {
    // A sole holder needs no atomic step: nobody else can take a reference any more.
    if (block->refs.load(std::memory_order_acquire) == count ||
        block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~Block();
        ::operator delete(block, std::align_val_t{alignof(Block)});
    }
}

ByteBuffer ByteBuffer::with_capacity(size_t capacity) {
    ByteBuffer buffer;
    buffer.reserve(capacity);
    return buffer;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) {
        ByteBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void ByteBuffer::grow(size_t additional) {
    const size_t held = size();
    const size_t needed = held + additional;
    if (sole_owner()) {
        // Nobody else uses the block: all of it is this buffer's, and a small remainder slides to
        // the front rather than moving to a new block.
        limit_ = block_size_;
        if (limit_ - tail_ >= additional) {
            return;
        }
        if (block_size_ >= needed && held <= block_size_ / 2) {
            if (held > 0) {
                std::memmove(bytes(), data(), held);
            }
            head_ = 0;
            tail_ = held;
            return;
        }
    }
    const size_t capacity = std::max(needed, 2 * held);
    auto* fresh = new (::operator new(sizeof(Block) + capacity, std::align_val_t{alignof(Block)})) Block{1, &gathered};
    if (held > 0) {
        std::memcpy(reinterpret_cast<uint8_t*>(fresh + 1), data(), held);
    }
    release();
    // What was gathered for the block left behind goes to its count now, so that it is freed as
    // soon as its last frame goes, wherever that happens.
    settle_gathered();
    block_ = fresh;
    credits_ = 1;
    block_size_ = capacity;
    head_ = 0;
    tail_ = held;
    limit_ = capacity;
}

}  // namespace vorn_common::bytes_codec
