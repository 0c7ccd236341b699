// The image extension's counted allocator over the server allocator: the
// count of outstanding blocks rises with each block handed out and falls
// with each one returned.
#include <cstring>

#include "allocator.h"
#include "ext/xie/protocol/xie_memory.h"

XieAllocCounters XieCounters;

namespace {

// The server allocator takes a long and refuses sizes of 0 or less.
long ServerSize(CheckedSize size) { return size.fits() ? long(size.value()) : 0; }

}  // namespace

void *XieCountedAlloc(CheckedSize size) {
  long bytes = ServerSize(size);
  void *block = bytes ? ServerAlloc(bytes) : nullptr;
  if (block) XieCounters.allocations++;
  return block;
}

void *XieCountedZeroAlloc(CheckedSize size) {
  void *block = XieCountedAlloc(size);
  if (block) std::memset(block, 0, size_t(size.value()));
  return block;
}

void *XieCountedRealloc(void *block, CheckedSize size) {
  if (!block) return XieCountedAlloc(size);
  long bytes = ServerSize(size);
  return bytes ? ServerRealloc(block, bytes) : nullptr;
}

std::nullptr_t XieCountedFree(void *block) {
  if (block) {
    XieCounters.allocations--;
    ServerFree(block);
  }
  return nullptr;
}
