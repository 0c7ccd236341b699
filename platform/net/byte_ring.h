// A fixed-size byte ring: the receive and transmit buffers of the kit's
// TCP records.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ByteRing {
 public:
  explicit ByteRing(size_t capacity) : bytes_(capacity) {}

  size_t Capacity() const { return bytes_.size(); }
  size_t Used() const { return used_; }
  size_t Free() const { return bytes_.size() - used_; }
  bool Empty() const { return used_ == 0; }
  void Clear() { head_ = used_ = 0; }

  size_t Put(const void *data, size_t length) {
    size_t n = std::min(length, Free());
    const auto *src = static_cast<const uint8_t *>(data);
    for (size_t done = 0; done < n;) {
      size_t tail = (head_ + used_) % bytes_.size();
      size_t run = std::min(n - done, bytes_.size() - tail);
      std::memcpy(bytes_.data() + tail, src + done, run);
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
      size_t run = std::min(n - done, bytes_.size() - at);
      std::memcpy(dst + done, bytes_.data() + at, run);
      done += run;
      at = (at + run) % bytes_.size();
    }
    return n;
  }

  void Drop(size_t count) {
    count = std::min(count, used_);
    head_ = (head_ + count) % bytes_.size();
    used_ -= count;
    if (used_ == 0) head_ = 0;
  }

  // The longest run of free space that lies in one piece, for reading from
  // the host straight into the ring.
  uint8_t *FreeRun(size_t *length) {
    size_t tail = (head_ + used_) % bytes_.size();
    *length = used_ == bytes_.size() ? 0 : std::min(Free(), bytes_.size() - tail);
    return bytes_.data() + tail;
  }
  void Commit(size_t count) { used_ += std::min(count, Free()); }

 private:
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
  size_t used_ = 0;
};
