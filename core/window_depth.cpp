// How deep a client may nest windows.  The clip computation and other walks
// of the window tree recurse once per level, so the tree is kept shallow
// enough for the stack to follow it: a creation or reparenting that would
// nest deeper fails with BadAlloc, as a request may when resources run out.
#include "window.h"
#include "window_internal.h"

namespace {

// Levels below the window, 0 when it has no children; iterative, so that it
// runs on a tree of any shape.
int LevelsBelow(const WindowRecord *top) {
  int depth = 0, deepest = 0;
  const WindowRecord *w = top;
  for (;;) {
    if (w->firstChild) {
      w = w->firstChild;
      if (++depth > deepest) deepest = depth;
      continue;
    }
    while (w != top && !w->nextSibling) {
      w = w->parent;
      depth--;
    }
    if (w == top) return deepest;
    w = w->nextSibling;
  }
}

int LevelsAbove(const WindowRecord *window) {
  int levels = 0;
  for (const WindowRecord *w = window->parent; w; w = w->parent) levels++;
  return levels;
}

}  // namespace

bool WouldNestTooDeep(const WindowRecord *parent, const WindowRecord *subtree) {
  int levels = LevelsAbove(parent) + 1 + (subtree ? LevelsBelow(subtree) : 0);
  return levels > MaxWindowNesting;
}
