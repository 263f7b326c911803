#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vorn_common::bytes_codec {

// A growable byte buffer whose front can move: bytes are consumed, and frames split off, from the
// front without moving what follows. Reads from a socket go into the room after the last byte
// (`prepare`, then `commit`). A frame split off the front owns its bytes; when it is the larger
// part, it takes the storage over and only the smaller rest is copied.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::span<const uint8_t> bytes);
    explicit ByteBuffer(std::string_view bytes);
    static ByteBuffer with_capacity(size_t capacity);

    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() = default;

    const uint8_t* data() const { return storage_.get() + head_; }
    uint8_t* data() { return storage_.get() + head_; }
    size_t size() const { return tail_ - head_; }
    bool empty() const { return tail_ == head_; }
    // Bytes the buffer holds or can take from its front before it must grow.
    size_t capacity() const { return capacity_ - head_; }
    std::span<const uint8_t> span() const { return {data(), size()}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data()), size()}; }
    std::string to_string() const { return std::string(view()); }

    // Makes room for `additional` bytes after the last one. Growth is at least the requested room
    // and at most twice the bytes held, so the capacity stays bounded by what actually arrived.
    void reserve(size_t additional);
    void append(std::span<const uint8_t> bytes);
    void append(std::string_view bytes);
    void push_back(uint8_t byte);
    // Writable room of at least `n` bytes after the last one; `commit` then counts what was filled.
    std::span<uint8_t> prepare(size_t n);
    void commit(size_t n);
    // Drops `n` bytes (at most size()) from the front.
    void consume(size_t n);
    // Removes the first `n` bytes (at most size()) and returns them as a buffer of their own.
    ByteBuffer split_front(size_t n);
    void clear();

    bool operator==(const ByteBuffer& other) const { return view() == other.view(); }

  private:
    void reallocate(size_t capacity);

    std::unique_ptr<uint8_t[]> storage_;
    size_t capacity_ = 0;
    size_t head_ = 0;
    size_t tail_ = 0;
};

}  // namespace vorn_common::bytes_codec
