// Video memory as a memfd, mapped once for the card and again wherever the
// physical address space shows it.
#include "platform/pc/video_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Creates one memfd and maps it shared, so that bytes written through one view appear in the
// others. A failed system call ends the process here, so callers never see a half-made mapping.
[[noreturn]] void HostFailure(const char *what) {
  std::perror(what);
  std::abort();
}

}  // namespace

VideoMemory::VideoMemory(size_t size) : size_(size) {
  // MapView wraps offsets with size_ - 1 as a mask, which works only for a power of two: 0x30000 &
  // 0x2FFFF leaves 0x20000, so that size is refused.
  if (size == 0 || (size & (size - 1)) != 0 || size % 0x10000 != 0) {
    std::fprintf(stderr, "video memory size %zu is not a power of two of at least 64 KiB\n", size);
    std::abort();
  }
  fd_ = memfd_create("corvane-video-memory", MFD_CLOEXEC);
  if (fd_ < 0) HostFailure("memfd_create");
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) HostFailure("ftruncate video memory");
  void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) HostFailure("mmap video memory");
  bytes_ = static_cast<uint8_t *>(p);
}

VideoMemory::~VideoMemory() {
  munmap(bytes_, size_);
  close(fd_);
}

void VideoMemory::MapView(void *at, size_t offset, size_t length, Paging paging) const {
  const int flags = MAP_SHARED | MAP_FIXED | (paging == Paging::Populated ? MAP_POPULATE : 0);
  uint8_t *to = static_cast<uint8_t *>(at);
  offset &= size_ - 1;
  while (length > 0) {
    // With size 0x40000, offset 0x3F000 and length 0x2000, the first piece is 0x1000 long and the
    // second starts at offset 0.
    size_t piece = length < size_ - offset ? length : size_ - offset;
    void *p = mmap(to, piece, PROT_READ | PROT_WRITE, flags, fd_, static_cast<off_t>(offset));
    if (p == MAP_FAILED) HostFailure("mmap video memory view");
    to += piece;
    length -= piece;
    offset = 0;
  }
}
