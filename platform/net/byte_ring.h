// A fixed-size byte ring: the receive and transmit buffers of the kit's
// TCP records.  Its storage is left uninitialised, so that the pages of a
// large ring cost nothing until data reaches them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class ByteRing {
 public:
  explicit ByteRing(size_t capacity) : bytes_(new uint8_t[capacity]), capacity_(capacity) {}

  size_t Capacity() const { return capacity_; }
  size_t Used() const { return used_; }
  size_t Free() const { return capacity_ - used_; }
  bool Empty() const { return used_ == 0; }
  void Clear() { head_ = used_ = 0; }

  size_t Put(const void *data, size_t length) {
    size_t n = std::min(length, Free());
    const auto *src = static_cast<const uint8_t *>(data);
    for (size_t done = 0; done < n;) {
      size_t tail = (head_ + used_) % capacity_;
      size_t run = std::min(n - done, capacity_ - tail);
      std::memcpy(bytes_.get() + tail, src + done, run);
      used_ += run;
      done += run;
    }
    return n;
  }

  size_t Take(void *buffer, size_t length) {
    size_t n = Peek(buffer, length);
    Drop(n);
    return n;
  }

  size_t Peek(void *buffer, size_t length) const {
    size_t n = std::min(length, used_);
    auto *dst = static_cast<uint8_t *>(buffer);
    for (size_t done = 0, at = head_; done < n;) {
      size_t run = std::min(n - done, capacity_ - at);
      std::memcpy(dst + done, bytes_.get() + at, run);
      done += run;
      at = (at + run) % capacity_;
    }
    return n;
  }

  void Drop(size_t count) {
    count = std::min(count, used_);
    head_ = (head_ + count) % capacity_;
    used_ -= count;
    if (used_ == 0) head_ = 0;
  }

  // The longest run of free space that lies in one piece, for reading from
  // the host straight into the ring.
  uint8_t *FreeRun(size_t *length) {
    size_t tail = (head_ + used_) % capacity_;
    *length = used_ == capacity_ ? 0 : std::min(Free(), capacity_ - tail);
    return bytes_.get() + tail;
  }
  void Commit(size_t count) { used_ += std::min(count, Free()); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_;
  size_t head_ = 0;
  size_t used_ = 0;
};
