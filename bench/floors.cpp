// The floor benchmarks: memset and memcpy of the sizes the other benchmarks
// move, and copies through a 64 KiB window remapped per bank.
#include "floors.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace floors {

RemappedWindow::RemappedWindow(size_t size) : size_(size) {
  fd_ = memfd_create("corvane-bench-window", MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, off_t(size)) != 0) std::abort();
  void *p = mmap(nullptr, WindowSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) std::abort();
  window_ = static_cast<uint8_t *>(p);
}

RemappedWindow::~RemappedWindow() {
  munmap(window_, WindowSize);
  close(fd_);
}

uint8_t *RemappedWindow::Show(size_t bank) {
  // Populated as the card maps its window.
  void *p = mmap(window_, WindowSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd_,
                 off_t((bank * WindowSize) % size_));
  if (p == MAP_FAILED) std::abort();
  return window_;
}

void RemappedWindow::CopyTo(size_t offset, const uint8_t *from, size_t length) {
  while (length > 0) {
    size_t in = offset % WindowSize, n = std::min(length, WindowSize - in);
    std::memcpy(Show(offset / WindowSize) + in, from, n);
    offset += n;
    from += n;
    length -= n;
  }
}

}  // namespace floors

namespace {

void BM_FloorMemset(benchmark::State &state) {
  std::vector<uint8_t> bytes(size_t(state.range(0)));
  for (auto _ : state) {
    std::memset(bytes.data(), int(state.iterations() & 0xFF), bytes.size());
    benchmark::ClobberMemory();
  }
  floors::CountBytes(state, bytes.size());
}
BENCHMARK(BM_FloorMemset)->Name("floor/memset")->Arg(1)->Arg(8192)->Arg(250000)->Arg(1 << 20);

// A 100x100 box of a 1024x768 screen at 1, 2 or 4 bytes a pixel: its rows
// set one memset each at the screen's stride, the boxes spread over the
// screen from one iteration to the next as x11perf spreads its rectangles.
void BM_FloorMemsetBoxRows(benchmark::State &state) {
  const size_t pixel = size_t(state.range(0)), stride = 1024 * pixel, row = 100 * pixel;
  std::vector<uint8_t> screen(stride * 768);
  size_t i = 0;
  for (auto _ : state) {
    uint8_t *box = screen.data() + i * 53 % 668 * stride + i * 37 % 924 * pixel;
    for (size_t y = 0; y < 100; y++) std::memset(box + y * stride, int(i & 0xFF), row);
    benchmark::ClobberMemory();
    i++;
  }
  floors::CountBytes(state, 100 * row);
}
BENCHMARK(BM_FloorMemsetBoxRows)->Name("floor/memset-box-rows")->Arg(1)->Arg(2)->Arg(4);

void BM_FloorMemcpy(benchmark::State &state) {
  std::vector<uint8_t> from(size_t(state.range(0)), 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  floors::CountBytes(state, from.size());
}
BENCHMARK(BM_FloorMemcpy)->Name("floor/memcpy")->Arg(250000);

// 500 rows of 500 bytes at a 1024-byte stride: the banks an image of
// 500x500 on a 1024-pixel screen crosses, one remap each.
void BM_FloorBankedCopy(benchmark::State &state) {
  floors::RemappedWindow window(size_t(8) << 20);
  std::vector<uint8_t> image(500 * 500, 7);
  for (auto _ : state) {
    for (size_t bank = 0; bank * floors::WindowSize < 500 * 1024; bank++) {
      uint8_t *w = window.Show(bank);
      for (size_t row = 0; row < 500; row++) {
        size_t at = row * 1024;
        if (at / floors::WindowSize != bank) continue;
        std::memcpy(w + at % floors::WindowSize, image.data() + row * 500, 500);
      }
    }
    benchmark::ClobberMemory();
  }
  floors::CountBytes(state, image.size());
}
BENCHMARK(BM_FloorBankedCopy)->Name("floor/banked-copy/500x500");

}  // namespace
