#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"

namespace vorn_common::bytes_codec {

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

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : block_(std::move(other.block_)),
      block_size_(other.block_size_),
      head_(other.head_),
      tail_(other.tail_),
      limit_(other.limit_) {
    other.block_size_ = other.head_ = other.tail_ = other.limit_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        block_ = std::move(other.block_);
        block_size_ = other.block_size_;
        head_ = other.head_;
        tail_ = other.tail_;
        limit_ = other.limit_;
        other.block_size_ = other.head_ = other.tail_ = other.limit_ = 0;
    }
    return *this;
}

void ByteBuffer::grow(size_t additional) {
    const size_t held = size();
    const size_t needed = held + additional;
    if (block_ && block_.use_count() == 1) {
        // Nobody else uses the block: all of it is this buffer's, and a small remainder slides to
        // the front rather than moving to a new block.
        limit_ = block_size_;
        if (limit_ - tail_ >= additional) {
            return;
        }
        if (block_size_ >= needed && held <= block_size_ / 2) {
            if (held > 0) {
                std::memmove(block_.get(), data(), held);
            }
            head_ = 0;
            tail_ = held;
            return;
        }
    }
    const size_t capacity = std::max(needed, 2 * held);
    auto fresh = std::make_shared_for_overwrite<uint8_t[]>(capacity);
    if (held > 0) {
        std::memcpy(fresh.get(), data(), held);
    }
    block_ = std::move(fresh);
    block_size_ = capacity;
    head_ = 0;
    tail_ = held;
    limit_ = capacity;
}

ByteBuffer ByteBuffer::split_front(size_t n) {
    n = std::min(n, size());
    ByteBuffer front;
    if (n == 0) {
        return front;
    }
    front.block_ = block_;
    front.block_size_ = block_size_;
    front.head_ = head_;
    front.tail_ = head_ + n;
    front.limit_ = head_ + n;
    head_ += n;
    return front;
}

}  // namespace vorn_common::bytes_codec
