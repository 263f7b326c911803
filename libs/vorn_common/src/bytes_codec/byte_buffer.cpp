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

void ByteBuffer::grow(size_t additional) {
    const size_t held = size();
    const size_t needed = held + additional;
    if (sole_owner(block_)) {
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

}  // namespace vorn_common::bytes_codec
