// The image extension's counted allocator: every block of the extension
// comes from here, so that the end of a generation can tell whether any
// was left behind.  Sizes are CheckedSize values: a size made from client
// values that overflowed or passed the block limit is refused (null)
// before anything is asked of the server allocator.
#pragma once
#include <cstdint>

#include "client_values.h"

// Kept for the whole run and only read by the reset's leak report.
struct XieAllocCounters {
  int32_t allocations;  // blocks from XieCountedAlloc and companions
  int32_t strips;       // strip records (the strip manager)
  int32_t stripBytes;   // strip data bytes (the strip manager)
};
extern XieAllocCounters XieCounters;

void *XieCountedAlloc(CheckedSize size);
void *XieCountedZeroAlloc(CheckedSize size);
// A null block is a new allocation and counts as one; on failure the old
// block is left as it was and null is returned.
void *XieCountedRealloc(void *block, CheckedSize size);
// Always null, so that callers write `p = XieCountedFree(p)`.
std::nullptr_t XieCountedFree(void *block);

// Typed forms for records and arrays of records.
template <typename T>
T *XieAllocZeroed(uint64_t count = 1) {
  return static_cast<T *>(XieCountedZeroAlloc(CheckedSize(count) * sizeof(T)));
}
