// Window-tree validation: after every tree change the windows whose clipping
// may change are marked, the tree below their parent is revalidated (clip
// lists, border clips, visibility, exposed areas), then the exposures are
// painted and reported.  Also core save-unders and the window border change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "allocator.h"
#include "child_boxes.h"
#include "event_delivery.h"
#include "screen.h"
#include "tree_change.h"
#include "window.h"
#include "window_events.h"
#include "window_marks.h"
#include "window_validation.h"

int ViewableSaveUnderTotal = 0;

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

WindowValidation *WindowValidationOf(WindowRecord *window) {
  void *data = window->validationData;
  if (!data || data == UnmapValidationMarker) return nullptr;
  return static_cast<WindowValidation *>(data);
}

static bool ParentRelativeBorder(WindowRecord *window) {
  return !window->borderPixelSet && WindowHasBorder(window) &&
         window->backgroundKind == BackgroundParentRelative;
}

static RegionBox BorderBox(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  int bw = window->borderWidth;
  auto clamp = [](long v) { return int16_t(v > RegionCoordinateMax ? RegionCoordinateMax : v); };
  return {int16_t(d.x - bw), int16_t(d.y - bw), clamp(long(d.x) + d.width + bw),
          clamp(long(d.y) + d.height + bw)};
}

static void ClipChanged(WindowRecord *window, int dx, int dy) {
  ScreenRecord *screen = window->drawable.screen;
  if (screen->ClipChanged) screen->ClipChanged(window, dx, dy);
}

static bool SelectsVisibility(WindowRecord *window) {
  return (window->eventMask | WindowOtherClientMasks(window)) & EventMaskVisibilityChange;
}

static void SetVisibility(WindowRecord *window, unsigned visibility) {
  unsigned old = window->visibility;
  window->visibility = visibility;
  if (old != visibility && SelectsVisibility(window)) NotifyVisibilityChange(window);
}

static OwnedRegion CopyOf(const BoxRegion *source) {
  OwnedRegion copy = NewOwnedRegion();
  miRegionAssign(copy.get(), source);
  return copy;
}

// True when the first window lies above the second in screen order, so
// that walking from it downwards brings boxes in mostly banded order.
static bool ScreenOrderBefore(WindowRecord *a, WindowRecord *b) {
  return a->drawable.y < b->drawable.y || (a->drawable.y == b->drawable.y && a->drawable.x < b->drawable.x);
}

// ---------------------------------------------------------------------------
// Marking
// ---------------------------------------------------------------------------

void miWindowMarkForValidate(WindowRecord *window) {
  if (window->validationData) return;
  auto *v = static_cast<WindowValidation *>(ServerAllocOrDie(sizeof(WindowValidation)));
  v->oldX = window->drawable.x;
  v->oldY = window->drawable.y;
  v->borderVisible = nullptr;
  v->resized = 0;
  miRegionInitInPlace(&v->exposed, nullptr, 1);
  miRegionInitInPlace(&v->borderExposed, nullptr, 1);
  window->validationData = v;
  miNoteValidationRecord(window);
}

static void FreeValidation(WindowRecord *window, WindowValidation *v) {
  miRegionRelease(&v->exposed);
  miRegionRelease(&v->borderExposed);
  if (v->borderVisible) miRegionFree(v->borderVisible);
  ServerFree(v);
  window->validationData = nullptr;
  miForgetValidationRecord(window);
}

static int MarkViewable(WindowRecord *window, void *) {
  if (!window->viewable) return VisitSkipChildren;
  miWindowMarkForValidate(window);
  return VisitDescend;
}

namespace {
struct OverlapWalk {
  RegionBox box;
  bool marked;
};
}  // namespace

static int MarkIfOverlapping(WindowRecord *window, void *data) {
  auto *walk = static_cast<OverlapWalk *>(data);
  if (!window->viewable || miRegionTestBox(&window->borderRegion, &walk->box) == RegionTestOut)
    return VisitSkipChildren;
  miWindowMarkForValidate(window);
  walk->marked = true;
  return VisitDescend;
}

// Whether a region's extents meet the box: when they do not, the region
// tests out against it.  Inline, so that a walk over many siblings costs
// one comparison of boxes each.
static bool ExtentsMeet(const BoxRegion &region, const RegionBox &box) {
  const RegionBox &e = region.extents;
  return e.x2 > box.x1 && e.x1 < box.x2 && e.y2 > box.y1 && e.y1 < box.y2;
}

// The siblings from `first` down whose border the box reaches, with their
// subtrees.  The parent's box table names the few children whose outer box
// reaches it (a border region lies inside the outer box), so the records of
// the others are never read.
static void MarkSiblingsFrom(WindowRecord *first, OverlapWalk *walk) {
  if (!first) return;
  const RegionBox &box = walk->box;
  ChildBoxesOf(first->parent)->ForEachReaching(box.x1, box.y1, box.x2, box.y2, [&](WindowRecord *w) {
    if ((w == first || ChildStacksAbove(first, w)) && ExtentsMeet(w->borderRegion, box) && w->viewable)
      VisitWindowTree(w, MarkIfOverlapping, walk);
  });
}

bool miWindowMarkOverlaps(WindowRecord *window, WindowRecord *first, WindowRecord **layer) {
  if (layer) *layer = window;
  OverlapWalk walk{*miRegionBounds(&window->borderRegion), false};
  if (first == window) {
    VisitWindowTree(window, MarkViewable, nullptr);
    walk.marked = true;
    first = window->nextSibling;
  }
  MarkSiblingsFrom(first, &walk);
  if (walk.marked && window->parent) miWindowMarkForValidate(window->parent);
  return walk.marked;
}

// MapSubwindows maps many children at once: marking for each the siblings
// below it would walk the siblings once per child.  One walk from the top
// marks each mapped child's subtree and tests each sibling that was viewable
// before against the boxes of the mapped children above it, which is what
// the marking per child finds (the children mapped below a child were not
// viewable yet when it was marked).
bool miWindowMarkMappedChildren(WindowRecord *parent, WindowRecord *const *mapped, int count) {
  if (count <= 0) return false;
  std::vector<RegionBox> above;
  RegionBox reach = {};  // the bounds of the boxes above
  int next = 0;
  for (WindowRecord *w = parent->firstChild; w; w = w->nextSibling) {
    if (next < count && w == mapped[next]) {
      next++;
      VisitWindowTree(w, MarkViewable, nullptr);
      const RegionBox &box = *miRegionBounds(&w->borderRegion);
      if (above.empty()) {
        reach = box;
      } else {
        reach = {std::min(reach.x1, box.x1), std::min(reach.y1, box.y1), std::max(reach.x2, box.x2),
                 std::max(reach.y2, box.y2)};
      }
      above.push_back(box);
      continue;
    }
    if (!w->viewable || above.empty() || !ExtentsMeet(w->borderRegion, reach)) continue;
    for (const RegionBox &box : above) {
      if (!ExtentsMeet(w->borderRegion, box)) continue;
      OverlapWalk walk{box, false};
      VisitWindowTree(w, MarkIfOverlapping, &walk);
    }
  }
  miWindowMarkForValidate(parent);
  return true;
}

void miWindowMarkUnmapped(WindowRecord *child, WindowRecord *window, bool fromConfigure) {
  if (child == window && !fromConfigure) return;
  miRegionClear(&child->clipList);
  ClipChanged(child, 0, 0);
  miRegionClear(&child->borderClip);
}

WindowRecord *miWindowLayerOf(WindowRecord *window) { return window->firstChild; }

// ---------------------------------------------------------------------------
// Visibility
// ---------------------------------------------------------------------------

// How the bounding shape, placed at (x, y) and cut to the border box, lies
// in the universe: 1 all inside, 0 all outside, 2 partly.
int miShapedBorderTest(BoxRegion *universe, BoxRegion *shape, const RegionBox *box, int x,
                       int y) {
  bool sawIn = false, sawOut = false;
  const RegionBox *boxes = miRegionBoxArray(shape);
  for (int i = 0; i < miRegionBoxCount(shape); i++) {
    // Moved in 32 bits and cut to the border box, which keeps it in range;
    // a box the cut leaves nothing of is no part of the window.
    int x1 = std::max(boxes[i].x1 + x, int{box->x1}), y1 = std::max(boxes[i].y1 + y, int{box->y1});
    int x2 = std::min(boxes[i].x2 + x, int{box->x2}), y2 = std::min(boxes[i].y2 + y, int{box->y2});
    if (x1 >= x2 || y1 >= y2) continue;
    RegionBox b = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
    switch (miRegionTestBox(universe, &b)) {
      case RegionTestPart: return 2;
      case RegionTestIn:
        if (sawOut) return 2;
        sawIn = true;
        break;
      default:
        if (sawIn) return 2;
        sawOut = true;
        break;
    }
  }
  return sawIn ? 1 : 0;
}

static unsigned NewVisibility(WindowRecord *window, BoxRegion *universe) {
  RegionBox box = BorderBox(window);
  switch (miRegionTestBox(universe, &box)) {
    case RegionTestIn: return VisibilityUnobscured;
    case RegionTestOut: return VisibilityFullyObscured;
  }
  BoxRegion *shape = WindowBoundingShape(window);
  if (!shape) return VisibilityPartiallyObscured;
  switch (miShapedBorderTest(universe, shape, &box, window->drawable.x, window->drawable.y)) {
    case 1: return VisibilityUnobscured;
    case 0: return VisibilityFullyObscured;
  }
  return VisibilityPartiallyObscured;
}

static int ObscureOne(WindowRecord *window, void *) {
  if (!window->viewable) return VisitSkipChildren;
  SetVisibility(window, VisibilityFullyObscured);
  return VisitDescend;
}

void miWindowTreeObscured(WindowRecord *window) { VisitWindowTree(window, ObscureOne, nullptr); }

// ---------------------------------------------------------------------------
// Clip computation
// ---------------------------------------------------------------------------

namespace {
struct ShiftWalk {
  int dx, dy;
};
}  // namespace

// A move that leaves the window wholly visible (or wholly hidden): every
// clip only moves with it.
static int ShiftClips(WindowRecord *window, void *data) {
  if (!window->viewable) return VisitSkipChildren;
  auto *shift = static_cast<ShiftWalk *>(data);
  if (window->visibility != VisibilityFullyObscured) {
    miRegionShift(&window->borderClip, shift->dx, shift->dy);
    miRegionShift(&window->clipList, shift->dx, shift->dy);
    window->drawable.serialNumber = NextSerialNumber();
    ClipChanged(window, shift->dx, shift->dy);
  }
  if (WindowValidation *v = WindowValidationOf(window)) {
    miRegionClear(&v->borderExposed);
    if (ParentRelativeBorder(window))
      miRegionSubtract(&v->borderExposed, &window->borderClip, &window->insideRegion);
    miRegionClear(&v->exposed);
  }
  return VisitDescend;
}

// The union of the border regions of the viewable children, gathered in
// screen order; overlap tells whether any two of them overlap.
static void UnionOfChildren(WindowRecord *window, BoxRegion *childUnion, bool *overlap) {
  WindowRecord *first = window->firstChild, *last = window->lastChild;
  if (ScreenOrderBefore(first, last)) {
    for (WindowRecord *c = first; c; c = c->nextSibling)
      if (c->viewable) miRegionAppendUnsorted(childUnion, &c->borderRegion);
  } else {
    for (WindowRecord *c = last; c; c = c->previousSibling)
      if (c->viewable) miRegionAppendUnsorted(childUnion, &c->borderRegion);
  }
  miRegionNormalize(childUnion, overlap);
}

static void ComputeChildClips(WindowRecord *window, BoxRegion *universe, TreeChangeKind kind) {
  ScratchRegion childUnion;
  bool overlap = false;
  UnionOfChildren(window, childUnion.get(), &overlap);
  for (WindowRecord *child = window->firstChild; child; child = child->nextSibling) {
    if (!child->viewable) continue;
    if (WindowValidationOf(child)) {
      ScratchRegion childUniverse;
      miRegionIntersect(childUniverse.get(), universe, &child->borderRegion);
      miWindowComputeClips(child, childUniverse.get(), kind);
    }
    if (overlap) miRegionSubtract(universe, universe, &child->borderRegion);
  }
  if (!overlap) miRegionSubtract(universe, universe, childUnion.get());
}

void miWindowComputeClips(WindowRecord *window, BoxRegion *universe, TreeChangeKind kind) {
  unsigned oldVisibility = window->visibility;
  SetVisibility(window, NewVisibility(window, universe));
  unsigned newVisibility = window->visibility;
  WindowValidation *v = WindowValidationOf(window);
  int dx = window->drawable.x - v->oldX;
  int dy = window->drawable.y - v->oldY;

  if (kind == TreeChangeKind::Move && oldVisibility == newVisibility &&
      (newVisibility == VisibilityUnobscured || newVisibility == VisibilityFullyObscured)) {
    ShiftWalk shift{dx, dy};
    VisitWindowTree(window, ShiftClips, &shift);
    return;
  }
  if (kind != TreeChangeKind::Restack && kind != TreeChangeKind::Map && kind != TreeChangeKind::Unmap && (dx || dy)) {
    miRegionShift(&window->borderClip, dx, dy);
    miRegionShift(&window->clipList, dx, dy);
  }
  OwnedRegion borderVisible(v->borderVisible);
  bool resized = v->resized;
  v->borderVisible = nullptr;
  miRegionClear(&v->borderExposed);
  miRegionClear(&v->exposed);

  if (WindowHasBorder(window)) {
    ScratchRegion newBorder;
    if (borderVisible) {
      miRegionSubtract(newBorder.get(), universe, borderVisible.get());
    } else {
      miRegionSubtract(newBorder.get(), universe, &window->borderClip);
    }
    if (ParentRelativeBorder(window) && (dx || dy))
      miRegionSubtract(&v->borderExposed, universe, &window->insideRegion);
    else
      miRegionSubtract(&v->borderExposed, newBorder.get(), &window->insideRegion);
    miRegionAssign(&window->borderClip, universe);
    miRegionIntersect(universe, universe, &window->insideRegion);
  } else {
    miRegionAssign(&window->borderClip, universe);
  }

  if (window->firstChild && window->mapped) ComputeChildClips(window, universe, kind);

  if (oldVisibility == VisibilityFullyObscured || oldVisibility == VisibilityNotViewable)
    miRegionAssign(&v->exposed, universe);
  else if (newVisibility != VisibilityFullyObscured && newVisibility != VisibilityNotViewable)
    miRegionSubtract(&v->exposed, universe, &window->clipList);

  ScreenRecord *screen = window->drawable.screen;
  if (window->backingStoreData && !resized && screen->SaveObscured) {
    ScratchRegion obscured;
    miRegionSubtract(obscured.get(), &window->clipList, universe);
    screen->SaveObscured(window, obscured.get(), dx, dy);
  }
  std::swap(window->clipList, *universe);
  window->drawable.serialNumber = NextSerialNumber();
  ClipChanged(window, dx, dy);
}

// ---------------------------------------------------------------------------
// Revalidation
// ---------------------------------------------------------------------------

namespace {

// The siblings from child to the last, in the order that brings their boxes
// in mostly banded order.
template <typename Visit>
void VisitSiblingsInScreenOrder(WindowRecord *parent, WindowRecord *child, Visit visit) {
  if (ScreenOrderBefore(child, parent->lastChild)) {
    for (WindowRecord *w = child; w; w = w->nextSibling) visit(w);
  } else {
    for (WindowRecord *w = parent->lastChild;; w = w->previousSibling) {
      visit(w);
      if (w == child) break;
    }
  }
}

}  // namespace

static void ForgetUnviewable(WindowRecord *window) {
  miRegionClear(&window->clipList);
  ClipChanged(window, 0, 0);
  miRegionClear(&window->borderClip);
  // Only the unmap code's flag reaches here; a real record would leak.
  if (WindowValidation *v = WindowValidationOf(window)) FreeValidation(window, v);
  window->validationData = nullptr;
}

namespace {

// The siblings revalidation looks at, from the first changed child to the
// last: when the marks are known, only the marked ones (a viewable window
// that has never been validated is always among them, since mapping marks
// what it makes viewable); otherwise every sibling.
struct RevalidatedSiblings {
  WindowRecord *parent, *child;
  WindowRecord *marked[MarkedChildrenLimit];
  int count;  // -1: every sibling

  RevalidatedSiblings(WindowRecord *p, WindowRecord *c, bool walk) : parent(p), child(c) {
    count = walk ? -1 : miMarkedChildren(parent, child, marked);
  }
  // The marked ones, in the order that brings their boxes mostly banded.
  template <typename Visit>
  void VisitMarked(Visit visit) {
    if (count < 0) return VisitSiblingsInScreenOrder(parent, child, [&](WindowRecord *w) {
        if (w->validationData) visit(w);
      });
    for (int i = 0; i < count; i++) visit(marked[i]);
  }
  // In stacking order, the unmarked ones only when every sibling is looked at.
  template <typename Visit>
  void VisitInOrder(Visit visit) {
    if (count < 0) {
      for (WindowRecord *w = child; w; w = w->nextSibling) visit(w);
      return;
    }
    for (int i = 0; i < count; i++) visit(marked[i]);
  }
};

}  // namespace

int miWindowTreeRevalidate(WindowRecord *parent, WindowRecord *child, TreeChangeKind kind) {
  // Unmapping all the children flags each of them without a record.
  const bool walk = !child && kind == TreeChangeKind::Unmap;
  if (!child) child = parent->firstChild;
  ScratchRegion totalClip, childUnion;
  bool overlap = true;
  RevalidatedSiblings siblings(parent, child, walk || !child);
  if (child) {
    int viewable = 0;
    siblings.VisitMarked([&](WindowRecord *w) {
      miRegionAppendUnsorted(totalClip.get(), &w->borderClip);
      if (w->viewable) viewable++;
    });
    bool ignored;
    miRegionNormalize(totalClip.get(), &ignored);
    if (kind != TreeChangeKind::Restack) {
      miRegionUnite(totalClip.get(), totalClip.get(), &parent->clipList);
      if (viewable > 1) {
        siblings.VisitMarked([&](WindowRecord *w) {
          if (w->viewable) miRegionAppendUnsorted(childUnion.get(), &w->borderRegion);
        });
        miRegionNormalize(childUnion.get(), &overlap);
        if (overlap) miRegionClear(childUnion.get());
      }
    }
  } else if (kind != TreeChangeKind::Restack) {
    miRegionAssign(totalClip.get(), &parent->clipList);
  }

  siblings.VisitInOrder([&](WindowRecord *w) {
    if (w->viewable) {
      if (w->validationData) {
        ScratchRegion childClip;
        miRegionIntersect(childClip.get(), totalClip.get(), &w->borderRegion);
        miWindowComputeClips(w, childClip.get(), kind);
        if (overlap) miRegionSubtract(totalClip.get(), totalClip.get(), &w->borderRegion);
      } else if (w->visibility == VisibilityNotViewable) {
        miWindowTreeObscured(w);
      }
    } else if (w->validationData) {
      ForgetUnviewable(w);
    }
  });
  if (!overlap) miRegionSubtract(totalClip.get(), totalClip.get(), childUnion.get());

  miWindowMarkForValidate(parent);
  WindowValidation *pv = WindowValidationOf(parent);
  miRegionClear(&pv->exposed);
  miRegionClear(&pv->borderExposed);
  if (kind != TreeChangeKind::Restack) {
    if (kind != TreeChangeKind::Map) miRegionSubtract(&pv->exposed, totalClip.get(), &parent->clipList);
    ScreenRecord *screen = parent->drawable.screen;
    if (parent->backingStoreData && screen->SaveObscured) {
      ScratchRegion obscured;
      miRegionSubtract(obscured.get(), &parent->clipList, totalClip.get());
      screen->SaveObscured(parent, obscured.get(), 0, 0);
    }
    miRegionAssign(&parent->clipList, totalClip.get());
    parent->drawable.serialNumber = NextSerialNumber();
  }
  ClipChanged(parent, 0, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Exposure after a change
// ---------------------------------------------------------------------------

static int ExposeOne(WindowRecord *window, void *) {
  WindowValidation *v = WindowValidationOf(window);
  if (!v) return VisitSkipChildren;
  ScreenRecord *screen = window->drawable.screen;
  if (miRegionHasArea(&v->borderExposed)) screen->PaintBorder(window, &v->borderExposed, 1);
  screen->WindowExposeRegion(window, &v->exposed, nullptr);
  FreeValidation(window, v);
  return VisitDescend;
}

// Only the children with a record are visited, top first: found among the
// listed marks, or by looking at every child when there were too many.
void miWindowExposeAfterValidate(WindowRecord *window) {
  if (ExposeOne(window, nullptr) != VisitDescend) return;
  WindowRecord *marked[MarkedChildrenLimit];
  int n = miMarkedChildren(window, nullptr, marked);
  if (n < 0) {
    for (WindowRecord *child = window->firstChild; child; child = child->nextSibling)
      if (WindowValidationOf(child)) miWindowExposeAfterValidate(child);
    return;
  }
  for (int i = 0; i < n; i++)
    if (WindowValidationOf(marked[i])) miWindowExposeAfterValidate(marked[i]);
}

int miWindowRecomputeExposures(WindowRecord *window, void *valid) {
  WindowValidation *v = WindowValidationOf(window);
  if (!v) return VisitSkipChildren;
  auto *validRegion = static_cast<BoxRegion *>(valid);
  miRegionSubtract(&v->exposed, &window->clipList, validRegion);
  miRegionSubtract(&v->borderExposed, &window->borderClip, &window->insideRegion);
  // A border tiled from the parent's background is aligned with the parent:
  // bits copied along with a child that the gravity moved no longer fit.
  if (!ParentRelativeBorder(window)) miRegionSubtract(&v->borderExposed, &v->borderExposed, validRegion);
  return VisitDescend;
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

void miWindowRelocate(WindowRecord *window, int x, int y, WindowRecord *nextSibling, TreeChangeKind kind) {
  WindowRecord *parent = window->parent;
  if (!parent) return;
  ScreenRecord *screen = window->drawable.screen;
  bool wasViewable = window->viewable;
  int oldX = window->drawable.x, oldY = window->drawable.y;
  OwnedRegion oldRegion;
  TreeChange change{screen, window};
  if (wasViewable) {
    oldRegion = CopyOf(&window->borderClip);
    change.marked = screen->MarkOverlaps(window, window, &change.layer);
  }
  int bw = window->borderWidth;
  window->origin = InsideOrigin(x, y, bw);
  window->drawable.x = ClampWindowCoordinate(long(parent->drawable.x) + window->origin.x);
  window->drawable.y = ClampWindowCoordinate(long(parent->drawable.y) + window->origin.y);
  UpdateWindowExtent(window);
  UpdateBorderExtent(window);
  screen->WindowMoved(window, window->drawable.x, window->drawable.y);
  WindowRecord *first = ReorderSiblingWindow(window, nextSibling);
  RepositionChildren(window, window->drawable.x - oldX, window->drawable.y - oldY, 0, 0);
  if (wasViewable) {
    change.marked |= screen->MarkOverlaps(window, change.layer == window ? first : change.layer, nullptr);
    change.CheckSaveUnders(first);
    change.Revalidate(nullptr, kind);
    if (change.marked) screen->CopyWindowBits(window, WirePoint{int16_t(oldX), int16_t(oldY)}, oldRegion.get());
    change.Expose();
    change.Finish(nullptr, kind);
  }
  if (window->realized) RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// Moves with a size change: the contents follow the bit gravity, the
// children's bits follow their window gravity.
// ---------------------------------------------------------------------------

namespace {

constexpr int GravityCount = GravityStatic + 1;

struct MoveResize {
  WindowRecord *window;
  int oldX, oldY, newX, newY, dw, dh;
  OwnedRegion buckets[GravityCount];
  OwnedRegion oldRegion;
  OwnedRegion oldWinClip;
  OwnedRegion borderVisible;

  void Destination(unsigned gravity, int *nx, int *ny) const {
    ApplyGravity(newX, newY, oldX, oldY, dw, dh, gravity, nx, ny);
  }
  BoxRegion *Bucket(unsigned gravity) {
    if (!buckets[gravity]) buckets[gravity] = NewOwnedRegion();
    return buckets[gravity].get();
  }
};

// A resize unmaps the children with Unmap gravity, whether or not the window
// is viewable; true when there were any.
bool UnmapByGravity(WindowRecord *window) {
  bool any = false;
  for (WindowRecord *child = window->firstChild; child; child = child->nextSibling) {
    if (child->windowGravity != GravityForget) continue;
    DoUnmapWindow(child, true);
    any = true;
  }
  return any;
}

// Step one while viewable: children sorted into gravity buckets (Unmap
// gravity children unmapped), the old inside and, with a bit gravity, the
// old clip list kept; the border that was visible noted.
bool GatherBeforeResize(MoveResize &m, unsigned width, unsigned height) {
  WindowRecord *window = m.window;
  m.oldRegion = CopyOf(&window->insideRegion);
  const bool anyMarked = UnmapByGravity(window);
  for (WindowRecord *child = window->firstChild; child; child = child->nextSibling) {
    if (child->windowGravity == GravityForget) continue;
    BoxRegion *bucket = m.Bucket(child->windowGravity);
    miRegionUnite(bucket, bucket, &child->borderClip);
  }
  if (window->bitGravity != GravityForget) m.oldWinClip = CopyOf(&window->clipList);
  bool shrunk = width < window->drawable.width || height < window->drawable.height;
  bool moved = m.newX != m.oldX || m.newY != m.oldY;
  bool sizeChange = width != window->drawable.width || height != window->drawable.height;
  if (sizeChange && WindowHasBorder(window)) {
    m.borderVisible = NewOwnedRegion();
    if (window->borderPixelSet || !moved) {
      if (shrunk || moved)
        miRegionSubtract(m.borderVisible.get(), &window->borderClip, &window->insideRegion);
      else
        miRegionAssign(m.borderVisible.get(), &window->borderClip);
    }
  }
  return anyMarked;
}

// Cuts each bucket (still in old coordinates) to the new inside.  The bucket
// goes to where its gravity puts it and back, not the inside to each
// bucket: a shift clips what leaves the coordinate range, and a window's
// move may span almost all of it.  What the cut keeps lies inside the range
// at both ends, so the bucket comes back whole.
void ClipBucketsToInside(MoveResize &m) {
  for (unsigned g = 0; g < GravityCount; g++) {
    BoxRegion *bucket = m.buckets[g].get();
    if (!bucket) continue;
    int nx, ny;
    m.Destination(g, &nx, &ny);
    miRegionShift(bucket, nx - m.oldX, ny - m.oldY);
    miRegionIntersect(bucket, bucket, &m.window->insideRegion);
    miRegionShift(bucket, m.oldX - nx, m.oldY - ny);
  }
}

// The window's own bits that the bit gravity keeps join its bucket.
void AddBitGravityBucket(MoveResize &m, BoxRegion *scratch) {
  WindowRecord *window = m.window;
  int nx, ny;
  m.Destination(window->bitGravity, &nx, &ny);
  BoxRegion *kept = m.oldWinClip.get();
  miRegionAssign(scratch, kept);
  miRegionShift(scratch, nx - m.oldX, ny - m.oldY);
  miRegionIntersect(kept, scratch, &window->clipList);
  for (unsigned g = window->bitGravity + 1; g < GravityCount; g++)
    if (m.buckets[g]) miRegionSubtract(kept, kept, m.buckets[g].get());
  miRegionShift(kept, m.oldX - nx, m.oldY - ny);
  OwnedRegion &bucket = m.buckets[window->bitGravity];
  if (!bucket) {
    bucket = std::move(m.oldWinClip);
  } else {
    miRegionUnite(bucket.get(), bucket.get(), kept);
    m.oldWinClip.reset();
  }
}

// Moves each bucket's bits to where its gravity puts them, in gravity
// order, and works out what the children and the window still lack.
void CopyBuckets(MoveResize &m, BoxRegion *scratch) {
  WindowRecord *window = m.window;
  ScreenRecord *screen = window->drawable.screen;
  WindowValidation *v = WindowValidationOf(window);
  OwnedRegion destClip;
  for (unsigned g = 0; g < GravityCount; g++) {
    BoxRegion *bucket = m.buckets[g].get();
    if (!bucket) continue;
    int nx, ny;
    m.Destination(g, &nx, &ny);
    int srcX = m.oldX + (m.newX - nx), srcY = m.oldY + (m.newY - ny);
    miRegionIntersect(bucket, bucket, m.oldRegion.get());
    if (destClip) {
      // Moved as a copy: what the shift clips cannot meet the bucket, but
      // destClip itself must stay whole for the gravities still to come.
      miRegionAssign(scratch, destClip.get());
      miRegionShift(scratch, srcX - m.newX, srcY - m.newY);
      miRegionSubtract(bucket, bucket, scratch);
    }
    if (srcX != m.newX || srcY != m.newY)
      screen->CopyWindowBits(window, WirePoint{int16_t(srcX), int16_t(srcY)}, bucket);
    miRegionSubtract(m.oldRegion.get(), m.oldRegion.get(), bucket);
    for (WindowRecord *child = window->firstChild; child; child = child->nextSibling) {
      if (child->windowGravity != g) continue;
      miRegionIntersect(scratch, &child->borderClip, bucket);
      VisitWindowTree(child, miWindowRecomputeExposures, scratch);
    }
    if (g == window->bitGravity && v) miRegionSubtract(&v->exposed, &v->exposed, bucket);
    if (!destClip) {
      destClip = std::move(m.buckets[g]);
    } else {
      miRegionUnite(destClip.get(), destClip.get(), bucket);
      m.buckets[g].reset();
    }
  }
}

}  // namespace

void miWindowMoveResize(WindowRecord *window, int x, int y, unsigned width, unsigned height,
                        WindowRecord *nextSibling) {
  WindowRecord *parent = window->parent;
  if (!parent) return;
  ScreenRecord *screen = window->drawable.screen;
  bool wasViewable = window->viewable;
  int bw = window->borderWidth;
  MoveResize m{};
  m.window = window;
  m.oldX = window->drawable.x;
  m.oldY = window->drawable.y;
  m.newX = parent->drawable.x + x + bw;
  m.newY = parent->drawable.y + y + bw;
  m.dw = int(width) - window->drawable.width;
  m.dh = int(height) - window->drawable.height;
  TreeChange change{screen, window};
  if (wasViewable) {
    change.marked = GatherBeforeResize(m, width, height);
    change.marked |= screen->MarkOverlaps(window, window, &change.layer);
  } else {
    UnmapByGravity(window);
  }

  window->origin = InsideOrigin(x, y, bw);
  window->drawable.width = uint16_t(width);
  window->drawable.height = uint16_t(height);
  window->drawable.x = ClampWindowCoordinate(m.newX);
  window->drawable.y = ClampWindowCoordinate(m.newY);
  UpdateWindowExtent(window);
  UpdateBorderExtent(window);
  RepositionChildren(window, m.newX - m.oldX, m.newY - m.oldY, m.dw, m.dh);
  screen->WindowMoved(window, window->drawable.x, window->drawable.y);
  WindowRecord *first = ReorderSiblingWindow(window, nextSibling);

  OwnedRegion pRegion;
  if (wasViewable) {
    pRegion = NewOwnedRegion();
    if (window->backingStoreData) miRegionAssign(pRegion.get(), &window->clipList);
    change.marked |= screen->MarkOverlaps(window, change.layer == window ? first : change.layer, nullptr);
    if (WindowValidation *v = WindowValidationOf(window)) {
      v->resized = 1;
      v->borderVisible = m.borderVisible.release();
    }
    change.CheckSaveUnders(first);
    change.Revalidate(first, TreeChangeKind::Other);
    if (WindowValidation *v = WindowValidationOf(window)) miRegionAssign(&v->exposed, &window->clipList);
  }

  OwnedRegion bsExposed;
  if (window->backingStoreData && screen->ShiftBacking &&
      (window->backingStore == BackingStoreAlways || wasViewable)) {
    int nx, ny;
    m.Destination(window->bitGravity, &nx, &ny);
    if (window->bitGravity == GravityForget)
      bsExposed.reset(screen->ShiftBacking(window, 0, 0, nullptr, m.oldX, m.oldY));
    else
      bsExposed.reset(screen->ShiftBacking(window, nx - m.newX, ny - m.newY,
                                           pRegion ? pRegion.get() : &window->clipList, m.oldX, m.oldY));
  }

  if (wasViewable) {
    if (WindowHasBorder(window)) ClipBucketsToInside(m);
    if (m.oldWinClip) AddBitGravityBucket(m, pRegion.get());
    CopyBuckets(m, pRegion.get());
    if (bsExposed) {
      WindowValidation *v = WindowValidationOf(window);
      screen->WindowExposeRegion(window, v ? &v->exposed : nullptr, bsExposed.get());
      if (v) miRegionClear(&v->exposed);
    }
    change.Expose();
    change.Finish(first, TreeChangeKind::Other);
  } else if (bsExposed) {
    screen->WindowExposeRegion(window, nullptr, bsExposed.get());
  }
  if (window->realized) RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// Shape and border changes
// ---------------------------------------------------------------------------

void miWindowReshape(WindowRecord *window) {
  ScreenRecord *screen = window->drawable.screen;
  bool wasViewable = window->viewable;
  TreeChange change{screen, window};
  if (wasViewable) {
    change.marked = screen->MarkOverlaps(window, window, &change.layer);
    if (WindowValidation *v = WindowValidationOf(window)) {
      if (WindowHasBorder(window)) {
        v->borderVisible = miRegionNew(nullptr, 1);
        miRegionSubtract(v->borderVisible, &window->borderClip, &window->insideRegion);
      }
      v->resized = 1;
    }
  }
  UpdateWindowExtent(window);
  UpdateBorderExtent(window);
  RepositionChildren(window, 0, 0, 0, 0);
  OwnedRegion oldClip;
  if (wasViewable) {
    if (window->backingStoreData) oldClip = CopyOf(&window->clipList);
    change.marked |= screen->MarkOverlaps(window, window, nullptr);
    change.CheckSaveUnders(change.layer);
    change.Revalidate(nullptr, TreeChangeKind::Other);
  }
  if (window->backingStoreData && screen->ShiftBacking &&
      (window->backingStore == BackingStoreAlways || wasViewable)) {
    OwnedRegion bsExposed(screen->ShiftBacking(window, 0, 0, oldClip ? oldClip.get() : &window->clipList,
                                               window->drawable.x, window->drawable.y));
    if (bsExposed) {
      WindowValidation *v = WindowValidationOf(window);
      screen->WindowExposeRegion(window, v ? &v->exposed : nullptr, bsExposed.get());
      if (v) miRegionClear(&v->exposed);
    }
  }
  if (wasViewable) {
    change.Expose();
    change.Finish(nullptr, TreeChangeKind::Other);
  }
  if (window->realized) RefreshSpriteWindow();
  RecheckCursorConfinement(window);
}

void miWindowSetBorderWidth(WindowRecord *window, unsigned width) {
  if (window->borderWidth == width) return;
  ScreenRecord *screen = window->drawable.screen;
  bool hadBorder = WindowHasBorder(window);
  bool viewable = window->viewable;
  bool grows = width > window->borderWidth;
  TreeChange change{screen, window};
  // A shrinking border is marked while it still covers its old area.
  if (viewable && !grows) change.marked = screen->MarkOverlaps(window, window, &change.layer);
  window->borderWidth = uint16_t(width);
  UpdateBorderExtent(window);
  if (viewable) {
    if (grows) {
      change.marked = screen->MarkOverlaps(window, window, &change.layer);
      WindowValidation *v = WindowValidationOf(window);
      if (v && hadBorder) {
        v->borderVisible = miRegionNew(nullptr, 1);
        miRegionSubtract(v->borderVisible, &window->borderClip, &window->insideRegion);
      }
    }
    change.Run(window->nextSibling, change.layer, TreeChangeKind::Other);
  }
  if (window->realized) RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// ClearArea
// ---------------------------------------------------------------------------

void miClearArea(WindowRecord *window, int x, int y, int width, int height, bool sendExposures) {
  ScreenRecord *screen = window->drawable.screen;
  const DrawableHeader &d = window->drawable;
  long x1 = long(d.x) + x, y1 = long(d.y) + y;
  long x2 = width ? x1 + width : long(d.x) + d.width;
  long y2 = height ? y1 + height : long(d.y) + d.height;
  const RegionBox *extents = miRegionBounds(&window->clipList);
  if (x1 < extents->x1) x1 = extents->x1;
  if (y1 < extents->y1) y1 = extents->y1;
  if (x2 > extents->x2) x2 = extents->x2;
  if (y2 > extents->y2) y2 = extents->y2;
  RegionBox box = {0, 0, 0, 0};
  if (x1 < x2 && y1 < y2) box = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  OwnedRegion bsRegion;
  if (window->backingStoreData && screen->ClearBackingArea)
    bsRegion.reset(screen->ClearBackingArea(window, x, y, width, height, sendExposures));
  OwnedRegion region = NewOwnedRegion(box.x1 < box.x2 ? &box : nullptr);
  miRegionIntersect(region.get(), region.get(), &window->clipList);
  if (sendExposures)
    screen->WindowExposeRegion(window, region.get(), bsRegion.get());
  else if (window->backgroundKind != BackgroundNone)
    screen->PaintBackground(window, region.get(), 0);
}

// ---------------------------------------------------------------------------
// Core save-unders
// ---------------------------------------------------------------------------

// Whether a window keeps what the save-under windows in `covered` hide of
// it: it does while it is viewable, selects Exposure and is covered; true
// when it stopped.
static bool SettleSaveUnder(WindowRecord *window, BoxRegion *covered) {
  bool wanted = window->viewable &&
                ((window->eventMask | WindowOtherClientMasks(window)) & EventMaskExposure) &&
                miRegionHasArea(&window->borderRegion) &&
                miRegionTestBox(covered, miRegionBounds(&window->borderRegion)) != RegionTestOut;
  if (wanted) {
    if (!window->saveUnderInEffect) {
      window->saveUnderInEffect = 1;
      window->drawable.screen->ChangeWindowAttributes(window, CWBackingStore);
    }
    return false;
  }
  if (!window->saveUnderInEffect) return false;
  window->saveUnderInEffect = 0;
  return true;
}

// Settles the viewable windows from `first` on among parent's children,
// with their inferiors, and then parent itself.  Each is covered by the
// save-under windows above it: siblings above it and above its ancestors,
// and for a parent its save-under children.  The walk keeps one covered
// region a level instead of recursing, since windows nest deep.
static bool CheckSaveUnderSubtree(WindowRecord *parent, WindowRecord *first) {
  RegionLevels levels;
  BoxRegion *covered = levels.At(0);
  if (!covered) return false;
  for (WindowRecord *w = parent->firstChild; w && w != first; w = w->nextSibling)
    if (w->viewable && w->saveUnder) miRegionUnite(covered, covered, &w->borderRegion);
  bool lost = false;
  WindowRecord *owner = parent, *w = first;
  int depth = 0;
  for (;;) {
    if (w && !w->viewable) {
      w = w->nextSibling;
      continue;
    }
    if (w && w->firstChild) {
      BoxRegion *own = levels.At(depth + 1);
      if (!own) return lost;
      miRegionAssign(own, levels.At(depth));
      owner = w;
      w = w->firstChild;
      depth++;
      continue;
    }
    WindowRecord *settled = w ? w : owner;
    lost |= SettleSaveUnder(settled, levels.At(depth));
    if (!w) {
      if (depth == 0) return lost;
      owner = settled->parent;
      depth--;
    }
    if (settled->saveUnder) miRegionUnite(levels.At(depth), levels.At(depth), &settled->borderRegion);
    w = settled->nextSibling;
  }
}

bool miWindowSaveUnderChange(WindowRecord *window, WindowRecord *first) {
  if (!ViewableSaveUnderCount && !ViewableSaveUnderTotal) return false;
  ViewableSaveUnderTotal += ViewableSaveUnderCount;
  ViewableSaveUnderCount = 0;
  return CheckSaveUnderSubtree(window->parent, window->saveUnder ? first : window->nextSibling);
}

static int DropUnwantedBacking(WindowRecord *window, void *) {
  if (!window->saveUnderInEffect && window->backingStore == BackingStoreNotUseful &&
      window->backingStoreData)
    window->drawable.screen->ChangeWindowAttributes(window, CWBackingStore);
  return VisitDescend;
}

void miWindowSaveUnderAfter(WindowRecord *window, WindowRecord *first) {
  if (!window->parent) return;
  DropUnwantedBacking(window->parent, nullptr);
  for (WindowRecord *w = first; w; w = w->nextSibling) VisitWindowTree(w, DropUnwantedBacking, nullptr);
}
