// The outer boxes of a window's children, kept beside the sibling list in a
// compact table so that the questions asked of many siblings at once (which
// children does this box reach, which child holds this point, which of two
// siblings lies higher) cost a scan of small entries or one comparison
// instead of a walk over the window records.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

#include "allocator.h"
#include "region.h"
#include "window.h"

// A child's outer box (border included) with its last column and row, so
// that every 16-bit point and region box is tested exactly.
struct ChildBox {
  int16_t x1, y1, x2, y2;
};

// The tables' arrays take their memory from the server's allocator, so a
// shortage shows as a failed ChildBoxesMakeRoom rather than anywhere else.
template <typename T>
struct ServerArrayAllocator {
  using value_type = T;
  ServerArrayAllocator() = default;
  template <typename U>
  ServerArrayAllocator(const ServerArrayAllocator<U> &) {}
  T *allocate(size_t n) {
    if (void *p = ServerAlloc(long(n * sizeof(T)))) return static_cast<T *>(p);
    throw std::bad_alloc();
  }
  void deallocate(T *p, size_t) { ServerFree(p); }
  bool operator==(const ServerArrayAllocator &) const { return true; }
};
template <typename T>
using ServerArray = std::vector<T, ServerArrayAllocator<T>>;

struct ChildBoxTable {
  static constexpr int BlockSize = 64;
  // Per slot; a window keeps its slot until it leaves the parent (the last
  // slot then takes its place).  Slots are not in stacking order: `keys`
  // are, rising from the top child down.
  ServerArray<ChildBox> boxes;
  ServerArray<int64_t> keys;
  ServerArray<WindowRecord *> windows;
  // Per block of BlockSize slots: a box holding every box of the block (it
  // may be larger; each scan of the block makes it exact again).
  ServerArray<ChildBox> blocks;

  // Calls visit(window) for each child whose outer box reaches the area
  // x1 <= x < x2, y1 <= y < y2 (in no particular order).
  template <typename Visit>
  void ForEachReaching(int x1, int y1, int x2, int y2, Visit visit) {
    const int count = int(boxes.size());
    for (int b = 0; b * BlockSize < count; b++) {
      if (!Reaches(blocks[b], x1, y1, x2, y2)) continue;
      const int end = count < (b + 1) * BlockSize ? count : (b + 1) * BlockSize;
      ChildBox bounds = EmptyBounds();
      for (int i = b * BlockSize; i < end; i++) {
        const ChildBox &box = boxes[i];
        Include(bounds, box);
        if (Reaches(box, x1, y1, x2, y2)) visit(windows[i]);
      }
      blocks[b] = bounds;
    }
  }

  static bool Reaches(const ChildBox &box, int x1, int y1, int x2, int y2) {
    return box.x1 < x2 && box.x2 >= x1 && box.y1 < y2 && box.y2 >= y1;
  }
  static ChildBox EmptyBounds() { return {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN}; }
  static void Include(ChildBox &bounds, const ChildBox &box) {
    if (box.x1 < bounds.x1) bounds.x1 = box.x1;
    if (box.y1 < bounds.y1) bounds.y1 = box.y1;
    if (box.x2 > bounds.x2) bounds.x2 = box.x2;
    if (box.y2 > bounds.y2) bounds.y2 = box.y2;
  }
};

// Makes sure the parent's table takes one more child without allocating:
// called before a window is created in or reparented to it, which answer
// BadAlloc when this fails.
bool ChildBoxesMakeRoom(WindowRecord *parent);

// Upkeep, called by the sibling-list and geometry code: after the window was
// linked among its parent's children, after it moved to another place among
// them, before it is unlinked, after its position, size or border width
// changed, and when the parent goes.
void ChildBoxesLinked(WindowRecord *window);
void ChildBoxesRestacked(WindowRecord *window);
void ChildBoxesUnlinking(WindowRecord *window);
void ChildBoxesMoved(WindowRecord *window);
void ChildBoxesFree(WindowRecord *parent);

// The table of a window's children; null when it never had any.
inline ChildBoxTable *ChildBoxesOf(WindowRecord *parent) { return parent->childBoxes; }

// Whether sibling a lies above sibling b (a != b, one parent).
bool ChildStacksAbove(const WindowRecord *a, const WindowRecord *b);
