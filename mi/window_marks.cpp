// The windows that carry a validation record during a tree change.  A
// change marks a handful of windows among possibly very many siblings; the
// marks are listed here as they are made, so that revalidation and exposure
// visit those windows instead of every sibling.  Past a bound the list
// stops and the callers walk the children, until every record is gone.
#include "window_marks.h"

#include "child_boxes.h"
#include "window.h"
#include "window_validation.h"

namespace {

constexpr int Capacity = 256;

struct MarkList {
  WindowRecord *windows[Capacity];
  int count = 0;
  long records = 0;       // records alive, listed or not
  bool complete = true;   // every record alive is listed
} Marks;

}  // namespace

void miNoteValidationRecord(WindowRecord *window) {
  Marks.records++;
  if (!Marks.complete) return;
  if (Marks.count == Capacity) {
    Marks.complete = false;
    return;
  }
  Marks.windows[Marks.count++] = window;
}

void miForgetValidationRecord(WindowRecord *window) {
  if (--Marks.records == 0) {
    Marks.count = 0;
    Marks.complete = true;
    return;
  }
  if (!Marks.complete) return;
  for (int i = 0; i < Marks.count; i++) {
    if (Marks.windows[i] != window) continue;
    Marks.windows[i] = Marks.windows[--Marks.count];
    return;
  }
}

int miMarkedChildren(WindowRecord *parent, WindowRecord *from, WindowRecord **out) {
  if (!Marks.complete) return -1;
  int n = 0;
  if (from && from->validationData == UnmapValidationMarker) out[n++] = from;
  for (int i = 0; i < Marks.count; i++) {
    WindowRecord *w = Marks.windows[i];
    if (w->parent != parent || (from && w != from && ChildStacksAbove(w, from))) continue;
    if (n == MarkedChildrenLimit) return -1;
    // Insertion in stacking order: a change marks few siblings.
    int k = n++;
    for (; k > 0 && ChildStacksAbove(w, out[k - 1]); k--) out[k] = out[k - 1];
    out[k] = w;
  }
  return n;
}
