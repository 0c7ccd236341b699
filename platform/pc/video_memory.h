// Video memory of the emulated SVGA card: one shared-memory object of a
// power-of-two size.  The card reads it whole for scan-out; the physical
// address space shows it whole (linear frame buffer) or one window of it at
// a time (the banked window), each a real mapping of the same pages.
#pragma once
#include <cstddef>
#include <cstdint>

class VideoMemory {
 public:
  explicit VideoMemory(size_t size);
  ~VideoMemory();
  VideoMemory(const VideoMemory &) = delete;
  VideoMemory &operator=(const VideoMemory &) = delete;

  size_t Size() const { return size_; }
  // The card's own view of every byte.
  uint8_t *Bytes() const { return bytes_; }
  // How a view's pages enter the page tables: each at its first touch, or
  // all at once while mapping.  A page that faults in costs about as much as
  // a remap, so a small view drawn across (the bank window) is populated.
  enum class Paging { OnFirstTouch, Populated };
  // Maps length bytes from offset (taken modulo the size; a view that runs
  // past the end continues at offset 0, as the card's address decoder
  // wraps) over the page-aligned address at.  Offsets and lengths are
  // multiples of the page size.
  void MapView(void *at, size_t offset, size_t length, Paging paging = Paging::OnFirstTouch) const;

 private:
  int fd_ = -1;
  size_t size_;
  uint8_t *bytes_ = nullptr;
};
