#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"

#include <algorithm>
#include <cstring>

namespace vorn_common::bytes_codec {

ByteBuffer::ByteBuffer(std::span<const uint8_t> bytes) { append(bytes); }

ByteBuffer::ByteBuffer(std::string_view bytes) { append(bytes); }

ByteBuffer ByteBuffer::with_capacity(size_t capacity) {
    ByteBuffer buffer;
    buffer.reserve(capacity);
    return buffer;
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) { append(other.span()); }

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) {
        clear();
        append(other.span());
    }
    return *this;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : storage_(std::move(other.storage_)), capacity_(other.capacity_), head_(other.head_), tail_(other.tail_) {
    other.capacity_ = other.head_ = other.tail_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        storage_ = std::move(other.storage_);
        capacity_ = other.capacity_;
        head_ = other.head_;
        tail_ = other.tail_;
        other.capacity_ = other.head_ = other.tail_ = 0;
    }
    return *this;
}

void ByteBuffer::reallocate(size_t capacity) {
    auto fresh = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    const size_t held = size();
    if (held > 0) {
        std::memcpy(fresh.get(), data(), held);
    }
    storage_ = std::move(fresh);
    capacity_ = capacity;
    head_ = 0;
    tail_ = held;
}

void ByteBuffer::reserve(size_t additional) {
    if (capacity_ - tail_ >= additional) {
        return;
    }
    const size_t held = size();
    const size_t needed = held + additional;
    // Sliding a small remainder to the front is cheaper than a new allocation.
    if (capacity_ >= needed && held <= capacity_ / 2) {
        if (held > 0) {
            std::memmove(storage_.get(), data(), held);
        }
        head_ = 0;
        tail_ = held;
        return;
    }
    reallocate(std::max(needed, 2 * held));
}

void ByteBuffer::append(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    reserve(bytes.size());
    std::memcpy(storage_.get() + tail_, bytes.data(), bytes.size());
    tail_ += bytes.size();
}

void ByteBuffer::append(std::string_view bytes) {
    append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void ByteBuffer::push_back(uint8_t byte) { append(std::span<const uint8_t>(&byte, 1)); }

std::span<uint8_t> ByteBuffer::prepare(size_t n) {
    reserve(n);
    return {storage_.get() + tail_, capacity_ - tail_};
}

void ByteBuffer::commit(size_t n) { tail_ += std::min(n, capacity_ - tail_); }

void ByteBuffer::consume(size_t n) {
    head_ += std::min(n, size());
    if (head_ == tail_) {
        head_ = tail_ = 0;
    }
}

ByteBuffer ByteBuffer::split_front(size_t n) {
    n = std::min(n, size());
    ByteBuffer front;
    if (n == 0) {
        return front;
    }
    const size_t rest = size() - n;
    if (rest > n) {
        front.append(std::span<const uint8_t>(data(), n));
        consume(n);
        return front;
    }
    // The front is the larger part: it keeps the storage, and the rest moves to a new one.
    ByteBuffer remainder;
    remainder.append(std::span<const uint8_t>(data() + n, rest));
    front.storage_ = std::move(storage_);
    front.capacity_ = capacity_;
    front.head_ = head_;
    front.tail_ = head_ + n;
    *this = std::move(remainder);
    return front;
}

void ByteBuffer::clear() { head_ = tail_ = 0; }

}  // namespace vorn_common::bytes_codec
