// The server's memory allocator: sizes rounded up to a multiple of 4, sizes of
// zero or less give null, and failures are either quiet (null) or fatal.
#pragma once
#include <cstddef>

extern bool AllocFailureIsFatal;

void *ServerAlloc(long size);
void *ServerAllocOrDie(long size);
void *ServerAllocZeroed(long size);
void *ServerRealloc(void *block, long size);
void *ServerReallocOrDie(void *block, long size);
void ServerFree(void *block);
// A copy of a NUL-terminated string (null for null): quiet or fatal when
// memory runs out, like ServerAlloc and ServerAllocOrDie.
char *ServerCopyString(const char *text);
char *ServerCopyStringOrDie(const char *text);

// Test seam: the runtime allocator the server calls (malloc/realloc by
// default).  Unit tests replace it to watch sizes and simulate failure.
struct RuntimeHeap {
  void *(*allocate)(size_t);
  void *(*resize)(void *, size_t);
  void (*release)(void *);
};
extern RuntimeHeap ServerRuntimeHeap;
