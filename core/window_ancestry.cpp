// Ancestry between windows, as the crossing and focus events and SendEvent
// ask it: whether one window lies above another, and the lowest window
// above both.  Windows nest deeply, so each walk is linear in the depth.
#include "sprite.h"
#include "window.h"

namespace {

int DepthOf(const WindowRecord *w) {
  int depth = 0;
  for (; w; w = w->parent) depth++;
  return depth;
}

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
