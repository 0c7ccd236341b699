// The allocator over the runtime heap.  It adds no header of its own; the
// rounding to 4 bytes keeps every block aligned for 32-bit access.
#include "allocator.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"

// Hands out, resizes and frees blocks through the ServerRuntimeHeap function table, so its three
// entries must belong to one heap. When the heap is exhausted, the plain calls return null unless
// AllocFailureIsFatal is set, while the OrDie variants call FatalServerError whatever the flag
// says. String copies take either policy from the allocator passed to them.
bool AllocFailureIsFatal = false;

RuntimeHeap ServerRuntimeHeap = {std::malloc, std::realloc, std::free};

// Adding 3 and clearing the low two bits rounds up: 5 becomes 8, and 8 stays 8.
static size_t RoundToWord(long size) { return (static_cast<size_t>(size) + 3) & ~size_t{3}; }

void *ServerAlloc(long size) {
  if (size <= 0) return nullptr;
  void *block = ServerRuntimeHeap.allocate(RoundToWord(size));
  if (!block && AllocFailureIsFatal) FatalServerError("Out of memory");
  return block;
}

void *ServerAllocOrDie(long size) {
  if (size <= 0) return nullptr;
  void *block = ServerRuntimeHeap.allocate(RoundToWord(size));
  if (!block) FatalServerError("Out of memory");
  return block;
}

void *ServerAllocZeroed(long size) {
  unsigned char *block = static_cast<unsigned char *>(ServerAlloc(size));
  if (block) {
    // Clears only the bytes asked for: with size 5 the block has 8, and the last 3 stay unset.
    for (long i = 0; i < size; ++i) block[i] = 0;
  }
  return block;
}

void *ServerRealloc(void *block, long size) {
  if (size > 0) {
    size_t rounded = RoundToWord(size);
    void *moved = block ? ServerRuntimeHeap.resize(block, rounded) : ServerRuntimeHeap.allocate(rounded);
    // After a failed resize the old block is still valid and still the caller's to free.
    if (!moved && AllocFailureIsFatal) FatalServerError("Out of memory");
    return moved;
  }
  if (size == 0 && block) ServerRuntimeHeap.release(block);
  return nullptr;
}

void *ServerReallocOrDie(void *block, long size) {
  void *moved = ServerRealloc(block, size);
  if (!moved) FatalServerError("Out of memory");
  return moved;
}

void ServerFree(void *block) {
  if (block) ServerRuntimeHeap.release(block);
}

static char *CopyString(const char *text, void *(*allocate)(long)) {
  // Null text gives null under both policies, with no fatal error.
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  auto *copy = static_cast<char *>(allocate(static_cast<long>(length + 1)));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

char *ServerCopyString(const char *text) { return CopyString(text, ServerAlloc); }
char *ServerCopyStringOrDie(const char *text) { return CopyString(text, ServerAllocOrDie); }
