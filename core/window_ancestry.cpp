// Ancestry between windows, as the crossing and focus events, the focus
// trace and SendEvent ask it: whether one window lies above another, the
// lowest window above both, and the windows between two of them.  Windows
// nest deeply, so every walk is a loop linear in the depth.
#include "allocator.h"
#include "sprite.h"
#include "window.h"

namespace {

int DepthOf(const WindowRecord *w) {
  int depth = 0;
  for (; w; w = w->parent) depth++;
  return depth;
}

WindowRecord **PathBuffer = nullptr;
int PathSize = 0;

}  // namespace

bool IsWindowAncestor(const WindowRecord *a, const WindowRecord *b) {
  for (const WindowRecord *w = b->parent; w; w = w->parent)
    if (w == a) return true;
  return false;
}

WindowRecord *NearestCommonAncestor(WindowRecord *a, WindowRecord *b) {
  WindowRecord *x = a->parent, *y = b->parent;
  int dx = DepthOf(x), dy = DepthOf(y);
  for (; dx > dy; dx--) x = x->parent;
  for (; dy > dx; dy--) y = y->parent;
  while (x != y) {
    x = x->parent;
    y = y->parent;
  }
  return x;
}

// The buffer only grows, to the deepest nesting asked for.
int WindowsBetween(WindowRecord *ancestor, WindowRecord *descendant, WindowRecord ***windows) {
  int count = 0;
  WindowRecord *w = descendant->parent;
  for (; w && w != ancestor; w = w->parent) count++;
  if (w != ancestor) return -1;
  if (count > PathSize) {
    PathBuffer = static_cast<WindowRecord **>(ServerReallocOrDie(PathBuffer, count * long(sizeof(WindowRecord *))));
    PathSize = count;
  }
  int i = count;
  for (w = descendant->parent; w != ancestor; w = w->parent) PathBuffer[--i] = w;
  *windows = PathBuffer;
  return count;
}
