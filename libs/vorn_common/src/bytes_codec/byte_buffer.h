#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vorn_common::bytes_codec {

// A growable byte buffer whose front can move: bytes are consumed, and frames split off, from the
// front without copying anything. A split-off frame shares the storage block (reference counted)
// but owns its bytes: each buffer writes only inside its own region, and grows into a new block
// when that region is full. A block no other buffer shares is reused from its start.
//
// The block carries its own atomic count, since frames travel to other threads. A buffer may hold
// several of the block's references at once (its credits): it takes a batch in one atomic step and
// hands one to each frame it splits off, so a split costs no atomic operation. References given
// back on the thread that made the block are gathered on that thread and subtracted in one step
// when a buffer there moves to a new block (or when several blocks have gathered some, or the
// thread ends); anywhere else they are subtracted at once, as is the last one. So on the thread
// that decodes a frame, releasing it costs no atomic operation either. The block's count is the
// sum of every holder's credits and the references gathered so far.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::span<const uint8_t> bytes) { append(bytes); }
    explicit ByteBuffer(std::string_view bytes) { append(bytes); }
    static ByteBuffer with_capacity(size_t capacity);

    // Copies hold bytes of their own.
    ByteBuffer(const ByteBuffer& other) { append(other.span()); }
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept
        : block_(std::exchange(other.block_, no_block())),
          credits_(std::exchange(other.credits_, 0)),
          block_size_(std::exchange(other.block_size_, 0)),
          head_(std::exchange(other.head_, 0)),
          tail_(std::exchange(other.tail_, 0)),
          limit_(std::exchange(other.limit_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, no_block());
            credits_ = std::exchange(other.credits_, 0);
            block_size_ = std::exchange(other.block_size_, 0);
            head_ = std::exchange(other.head_, 0);
            tail_ = std::exchange(other.tail_, 0);
            limit_ = std::exchange(other.limit_, 0);
        }
        return *this;
    }
    [[gnu::always_inline]] ~ByteBuffer() { release(); }

    const uint8_t* data() const { return bytes() + head_; }
    uint8_t* data() { return bytes() + head_; }
    size_t size() const { return tail_ - head_; }
    bool empty() const { return tail_ == head_; }
    // Bytes the buffer holds or can take from its front before it must grow.
    size_t capacity() const { return limit_ - head_; }
    std::span<const uint8_t> span() const { return {data(), size()}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data()), size()}; }
    std::string to_string() const { return std::string(view()); }

    // Makes room for `additional` bytes after the last one. Growth is at least the requested room
    // and at most twice the bytes held, so the capacity stays bounded by what actually arrived.
    void reserve(size_t additional) {
        if (limit_ - tail_ < additional) grow(additional);
    }
    void append(std::span<const uint8_t> bytes) {
        if (bytes.empty()) return;
        reserve(bytes.size());
        std::memcpy(this->bytes() + tail_, bytes.data(), bytes.size());
        tail_ += bytes.size();
    }
    void append(std::string_view bytes) {
        append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    void push_back(uint8_t byte) {
        reserve(1);
        bytes()[tail_++] = byte;
    }
    // Writable room of at least `n` bytes after the last one; `commit` then counts what was filled.
    std::span<uint8_t> prepare(size_t n) {
        reserve(n);
        return {bytes() + tail_, limit_ - tail_};
    }
    void commit(size_t n) { tail_ += std::min(n, limit_ - tail_); }
    // Drops `n` bytes (at most size()) from the front.
    void consume(size_t n) {
        head_ += std::min(n, size());
        if (head_ == tail_) rewind();
    }
    // Drops the first `skip` bytes, then removes the next `n` and returns them as a buffer of
    // their own, without copying them (both counts are cut to what the buffer holds).
    ByteBuffer split_front(size_t n, size_t skip = 0) {
        const size_t start = head_ + std::min(skip, size());
        const size_t end = start + std::min(n, tail_ - start);
        head_ = end;
        if (end == start) {
            if (head_ == tail_) rewind();
            return {};
        }
        // The new buffer shares the block, so this one cannot rewind it yet.
        if (credits_ == 1) {
            block_->refs.fetch_add(kCreditBatch, std::memory_order_relaxed);
            credits_ += kCreditBatch;
        }
        --credits_;
        return ByteBuffer(block_, block_size_, start, end);
    }
    void clear() {
        head_ = tail_;
        rewind();
    }

    bool operator==(const ByteBuffer& other) const { return view() == other.view(); }

  private:
    // The head of a storage block; its bytes follow it.
    struct alignas(16) Block {
        std::atomic<size_t> refs;
        const void* home;  // identifies the thread that made the block
    };
    friend struct GatheredReleases;
    // References a buffer takes at once when it has none left to hand out.
    static constexpr size_t kCreditBatch = 64;

    // A buffer over bytes [head, tail) of a shared block, holding one reference already counted
    // in it, which it may not write beyond.
    ByteBuffer(Block* block, size_t block_size, size_t head, size_t tail)
        : block_(block), credits_(1), block_size_(block_size), head_(head), tail_(tail), limit_(tail) {}
    // The block of every buffer that has none of its own yet. It holds no bytes and is never
    // counted, written or freed; it is there so that the bytes of an empty buffer begin at a real
    // address (just past it) and no pointer is ever stepped from null. Whether a buffer has a block
    // of its own is told by its size, not by this address: each shared library that carries this
    // code has a copy of it, and buffers may pass between them.
    static constinit inline Block no_block_{};
    static Block* no_block() { return &no_block_; }
    // Every block made holds at least one byte.
    bool has_block() const { return block_size_ != 0; }
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(block_ + 1); }
    void grow(size_t additional);
    // True when the block is held here alone. The acquiring load orders what the last other
    // holder did with the bytes, on whichever thread, before what this buffer does with them next.
    bool sole_owner() const {
        return has_block() && block_->refs.load(std::memory_order_acquire) == credits_ + gathered_here(block_);
    }
    // Gives back this buffer's references; the last holder frees the block.
    [[gnu::always_inline]] void release() {
        if (has_block()) give_back(block_, credits_);
    }
    static void give_back(Block* block, size_t count);
    static void give_back_elsewhere(Block* block, size_t count);
    // The references to `block` gathered on this thread.
    static size_t gathered_here(const Block* block);
    // Subtracts the references gathered on this thread from their blocks' counts.
    static void settle_gathered();
    // Subtracts `count` references at once, freeing the block when they were the last.
    static void subtract(Block* block, size_t count);
    // An empty buffer whose block nobody else uses starts again at the block's start.
    void rewind() {
        if (sole_owner()) {
            head_ = tail_ = 0;
            limit_ = block_size_;
        }
    }

    Block* block_ = no_block();
    size_t credits_ = 0;  // the block's references held by this buffer
    size_t block_size_ = 0;
    size_t head_ = 0;
    size_t tail_ = 0;
    size_t limit_ = 0;  // the end of the region this buffer may write into
};

}  // namespace vorn_common::bytes_codec
