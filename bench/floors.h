// The floors every benchmark is printed beside: the same bytes set with
// memset, copied with memcpy, or copied through a 64 KiB window that is
// remapped for every bank it crosses.  A benchmark names its floor with
// SetFloor; scripts/bench.sh prints each figure beside the floor of that
// name measured in the same run, with the ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace floors {

constexpr size_t WindowSize = 0x10000;

// Labels the benchmark with the floor it is compared with, e.g. "memcpy/250000".
inline void SetFloor(benchmark::State &state, const std::string &floor) { state.SetLabel("floor=" + floor); }

// Bytes per iteration, so that the report carries a rate.
inline void CountBytes(benchmark::State &state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// A 64 KiB window onto a memory file of `size` bytes, remapped to show one
// bank at a time: the cost of the emulated card's bank switch.
class RemappedWindow {
 public:
  explicit RemappedWindow(size_t size);
  ~RemappedWindow();
  RemappedWindow(const RemappedWindow &) = delete;
  RemappedWindow &operator=(const RemappedWindow &) = delete;
  uint8_t *Show(size_t bank);
  // Copies `length` bytes to video offset `offset`, remapping per bank.
  void CopyTo(size_t offset, const uint8_t *from, size_t length);

 private:
  int fd_ = -1;
  size_t size_ = 0;
  uint8_t *window_ = nullptr;
};

}  // namespace floors
