// Window geometry and stacking: the inside and border extents, window
// gravity, sibling order, ConfigureWindow, CirculateWindow and
// ReparentWindow with their redirection and structure events.  The screen's
// window-tree slots recompute clip lists; this file only calls them in order.
#include <cstring>

#include "child_boxes.h"
#include "client.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "event_delivery.h"
#include "options.h"
#include "resource.h"
#include "screen.h"
#include "tree_change.h"
#include "window.h"
#include "window_events.h"
#include "window_internal.h"

// ---------------------------------------------------------------------------
// Event helpers shared by the geometry and mapping code
// ---------------------------------------------------------------------------

bool WindowSelects(WindowRecord *window, uint32_t mask) {
  return (window->eventMask | WindowOtherClientMasks(window)) & mask;
}

// Lets ConfigureWindow skip building a ConfigureNotify when neither the window nor its parent has
// a listener. A root window has no parent, so only its own masks count.
bool StructureEventsGoOut(WindowRecord *window) {
  return WindowSelects(window, EventMaskStructureNotify) ||
         (window->parent && WindowSelects(window->parent, EventMaskSubstructureNotify));
}

bool ParentRedirects(WindowRecord *window) {
  return window->parent && WindowSelects(window->parent, EventMaskSubstructureRedirect);
}

int SendWindowEvent(WindowRecord *window, void *event, WindowRecord *otherParent) {
  return DeliverWindowEvent(window, static_cast<WireEvent *>(event), 1, otherParent);
}

// The callers take a result of exactly 1 to mean that another client now has the request, and then
// drop their own work on it. Any other result lets them carry on.
int RedirectToWindow(WindowRecord *window, void *event, uint32_t filter, ClientRecord *client) {
  return MaybeDeliverToWindow(window, static_cast<WireEvent *>(event), 1, filter, client);
}

// ---------------------------------------------------------------------------
// Extents
// ---------------------------------------------------------------------------

static void CutByShapes(BoxRegion *region, WindowRecord *window) {
  BoxRegion *bounding = WindowBoundingShape(window);
  BoxRegion *clip = WindowClipShape(window);
  if (!bounding && !clip) return;
  // The shapes are kept relative to the window's inside corner while the region is in screen
  // coordinates. The region is moved to the shapes and back, so the shapes themselves stay
  // untouched.
  int x = window->drawable.x, y = window->drawable.y;
  miRegionShift(region, -x, -y);
  if (bounding) miRegionIntersect(region, region, bounding);
  if (clip) miRegionIntersect(region, region, clip);
  miRegionShift(region, x, y);
}

// Reads the screen position and size from the drawable, so those must be set first. It must also
// run before UpdateBorderExtent, which builds on insideRegion.
void UpdateWindowExtent(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  ClipBoxToWindow(window->parent, &window->insideRegion, d.x, d.y, d.width, d.height);
  CutByShapes(&window->insideRegion, window);
}

void UpdateBorderExtent(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  int bw = window->borderWidth;
  // Stands ahead of the early return so that the parent's child boxes hear of the change on both
  // paths.
  ChildBoxesMoved(window);
  // Without a border or clip shape the two extents are equal and a copy will do. A clip shape cuts
  // only the inside, so the border extent must then be worked out from the full box.
  if (!bw && !WindowClipShape(window)) {
    miRegionAssign(&window->borderRegion, &window->insideRegion);
    return;
  }
  // The outer box starts one border width before the inside corner and is two wider: x 10, width
  // 100 and border 2 give x 8 and width 104.
  ClipBoxToWindow(window->parent, &window->borderRegion, d.x - bw, d.y - bw, d.width + 2 * bw,
                  d.height + 2 * bw);
  if (BoxRegion *bounding = WindowBoundingShape(window)) {
    miRegionShift(&window->borderRegion, -d.x, -d.y);
    miRegionIntersect(&window->borderRegion, &window->borderRegion, bounding);
    miRegionShift(&window->borderRegion, d.x, d.y);
    // Keeps the inside extent contained in the border extent, which needs insideRegion to be
    // current.
    miRegionUnite(&window->borderRegion, &window->borderRegion, &window->insideRegion);
  }
}

// Unlike UpdateWindowExtent this does not cut by the parent, so the result is the window's whole
// shape in screen coordinates. The region is newly made and passes to the caller, who must free
// it.
BoxRegion *MakeWindowShapeRegion(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  RegionBox box = ClampedBox(d.x, d.y, long(d.x) + d.width, long(d.y) + d.height);
  BoxRegion *region = miRegionNew(&box, 1);
  CutByShapes(region, window);
  return region;
}

// Edges are clamped in long before narrowing, because a plain cast would wrap: x 32000 plus width
// 2000 is 34000, which as 16 bits becomes -31536 and turns the box inside out. A box wholly past a
// limit collapses to zero width or height.
RegionBox ClampedBox(long x1, long y1, long x2, long y2) {
  auto clamp = [](long v) {
    return int16_t(v < RegionCoordinateMin ? RegionCoordinateMin
                                           : v > RegionCoordinateMax ? RegionCoordinateMax : v);
  };
  return {clamp(x1), clamp(y1), clamp(x2), clamp(y2)};
}

// ---------------------------------------------------------------------------
// Gravity
// ---------------------------------------------------------------------------

void ApplyGravity(int x, int y, int oldX, int oldY, int dw, int dh, unsigned gravity, int *outX,
                  int *outY) {
  // dw and dh are the parent's growth. Middle gravities shift by half of it and far-edge ones by
  // all of it: with dw 10, North moves x by 5 and NorthEast by 10. Halves round toward zero, so dw
  // -3 shifts by -1.
  switch (gravity) {
    case GravityNorth: *outX = x + dw / 2, *outY = y; break;
    case GravityNorthEast: *outX = x + dw, *outY = y; break;
    case GravityWest: *outX = x, *outY = y + dh / 2; break;
    case GravityCenter: *outX = x + dw / 2, *outY = y + dh / 2; break;
    case GravityEast: *outX = x + dw, *outY = y + dh / 2; break;
    case GravitySouthWest: *outX = x, *outY = y + dh; break;
    case GravitySouth: *outX = x + dw / 2, *outY = y + dh; break;
    case GravitySouthEast: *outX = x + dw, *outY = y + dh; break;
    // The caller passes the position less the parent's own movement, so the child stays put on the
    // screen: if the parent moves right by 5, a child at 20 goes to 15.
    case GravityStatic: *outX = oldX, *outY = oldY; break;
    // NorthWest and any value without a case keep their offset from the parent.
    default: *outX = x, *outY = y; break;
  }
}

// The origin is relative to the parent's inside corner, so the parent must have its final screen
// position already. The drawable is set first because both extents are computed from it, and the
// screen is told last, when all three agree.
static void PlaceUnderParent(WindowRecord *window) {
  WindowRecord *parent = window->parent;
  window->drawable.x = ClampWindowCoordinate(long(parent->drawable.x) + window->origin.x);
  window->drawable.y = ClampWindowCoordinate(long(parent->drawable.y) + window->origin.y);
  UpdateWindowExtent(window);
  UpdateBorderExtent(window);
  window->drawable.screen->WindowMoved(window, window->drawable.x, window->drawable.y);
}

static int PlaceInferior(WindowRecord *window, void *top) {
  // RepositionChildren has placed the top window itself before the walk. The rest depends on each
  // parent being visited before its children.
  if (window != top) PlaceUnderParent(window);
  return VisitDescend;
}

static void SendGravityNotify(WindowRecord *child) {
  GravityNotifyEvent event = {};
  event.type = EventGravityNotify;
  event.window = child->drawable.id;
  // The event carries the outer corner, while origin is the inside corner, hence the border width
  // is taken off. Origin must hold the new position by now.
  event.x = int16_t(child->origin.x - child->borderWidth);
  event.y = int16_t(child->origin.y - child->borderWidth);
  SendWindowEvent(child, &event, nullptr);
}

// The window itself must be placed before this call. dx and dy say how far it moved and matter
// only to static gravity; dw and dh say how much it grew. With all four zero, no gravity applies
// and the subtree is only placed again.
void RepositionChildren(WindowRecord *window, int dx, int dy, int dw, int dh) {
  for (WindowRecord *child = window->firstChild; child; child = child->nextSibling) {
    if ((dw || dh) && child->windowGravity > GravityNorthWest) {
      int x = child->origin.x, y = child->origin.y, nx, ny;
      ApplyGravity(x, y, x - dx, y - dy, dw, dh, child->windowGravity, &nx, &ny);
      if (nx != x || ny != y) {
        const int bw = child->borderWidth;
        // Gravity worked on the inside corner, but InsideOrigin takes the outer one together with
        // the border width, so the border is subtracted first.
        child->origin = InsideOrigin(long(nx) - bw, long(ny) - bw, bw);
        SendGravityNotify(child);
      }
    }
    // Done even for a child whose origin is unchanged, since its screen position and extents
    // depend on the parent, which may have moved or changed size. The walk then carries this down
    // to all inferiors.
    PlaceUnderParent(child);
    VisitWindowTree(child, PlaceInferior, child);
  }
}

// ---------------------------------------------------------------------------
// Sibling order
// ---------------------------------------------------------------------------

static void UnlinkFromList(WindowRecord *window) {
  // The parent's end pointers and the neighbours are patched from the window's own links, so those
  // are cleared last. The parent pointer is kept, as ReorderSiblingWindow links the window back
  // under it.
  WindowRecord *parent = window->parent;
  if (parent->firstChild == window) parent->firstChild = window->nextSibling;
  if (parent->lastChild == window) parent->lastChild = window->previousSibling;
  if (window->nextSibling) window->nextSibling->previousSibling = window->previousSibling;
  if (window->previousSibling) window->previousSibling->nextSibling = window->nextSibling;
  window->nextSibling = window->previousSibling = nullptr;
}

void UnlinkSiblingWindow(WindowRecord *window) {
  // Told while the window is still linked, so its parent and neighbours can still be read.
  ChildBoxesUnlinking(window);
  UnlinkFromList(window);
}

// Links the window into its parent's children directly above `next` (at the
// bottom when next is null).
static void LinkIntoList(WindowRecord *window, WindowRecord *next) {
  // The window must already be unlinked and have its parent set, and next must be a child of that
  // same parent.
  WindowRecord *parent = window->parent;
  WindowRecord *above = next ? next->previousSibling : parent->lastChild;
  window->nextSibling = next;
  window->previousSibling = above;
  if (above)
    above->nextSibling = window;
  else
    parent->firstChild = window;
  if (next)
    next->previousSibling = window;
  else
    parent->lastChild = window;
}

void LinkAsTopChild(WindowRecord *window, WindowRecord *parent) {
  // Set first because LinkIntoList finds the list through it.
  window->parent = parent;
  WindowRecord *saver = SaverWindowOnTop(parent);
  // A saver window keeps the top place, and the new child goes directly below it. If the saver is
  // the only child, its next sibling is null and the window lands at the bottom, which is the same
  // place.
  LinkIntoList(window, saver ? saver->nextSibling : parent->firstChild);
  ChildBoxesLinked(window);
}

// Returns the highest sibling affected by the move, from which ApplyStackingChange starts marking.
// With A B C D from top to bottom, moving B directly above D gives A C B D and returns C; moving C
// above A returns C itself.
WindowRecord *ReorderSiblingWindow(WindowRecord *window, WindowRecord *next) {
  WindowRecord *oldNext = window->nextSibling;
  if (oldNext == next) return window;
  WindowRecord *parent = window->parent;
  // Both facts must be read before unlinking, which may change firstChild.
  bool wasTop = parent->firstChild == window;
  bool toTop = next && next == parent->firstChild;
  UnlinkFromList(window);
  LinkIntoList(window, next);
  ChildBoxesRestacked(window);
  // The window sank to the bottom, so its former lower neighbour is the highest one affected. That
  // neighbour is not null, or the early return for an unchanged place would have been taken.
  if (!next) return oldNext;
  if (toTop) return window;
  if (wasTop) return oldNext;
  // The window came from the bottom and can only have risen.
  if (!oldNext) return window;
  return ChildStacksAbove(window, oldNext) ? window : oldNext;
}

// ---------------------------------------------------------------------------
// Where a restacked window goes
// ---------------------------------------------------------------------------

static RegionBox OuterBox(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  int bw = window->borderWidth;
  return ClampedBox(long(d.x) - bw, long(d.y) - bw, long(d.x) + d.width + bw,
                    long(d.y) + d.height + bw);
}

static bool BoxesOverlap(const RegionBox &a, const RegionBox &b) {
  // The comparisons are strict, so boxes that merely touch, one ending at 10 and the other
  // starting at 10, do not overlap.
  return a.x1 < b.x2 && a.x2 > b.x1 && a.y1 < b.y2 && a.y2 > b.y1;
}

// The box cut by the window's bounding shape placed at the inside corner
// (x, y) in screen coordinates.
static OwnedRegion ShapedBox(RegionBox box, WindowRecord *window, int x, int y) {
  OwnedRegion region = NewOwnedRegion(&box);
  if (BoxRegion *bounding = WindowBoundingShape(window)) {
    // The shape is shifted in a scratch copy, as the window goes on using the original.
    ScratchRegion placed;
    miRegionAssign(placed.get(), bounding);
    miRegionShift(placed.get(), x, y);
    miRegionIntersect(region.get(), region.get(), placed.get());
  }
  return region;
}

// Overlap of the moving window (new outer box `box`) with a sibling.
static bool SiblingsOverlap(WindowRecord *window, const RegionBox &box, WindowRecord *sibling) {
  RegionBox other = OuterBox(sibling);
  if (!BoxesOverlap(box, other)) return false;
  // Without bounding shapes the outer boxes are exact, and the region work below can be skipped.
  if (!WindowBoundingShape(window) && !WindowBoundingShape(sibling)) return true;
  int bw = window->borderWidth;
  // The moving window's shape is placed from the box, not from its drawable, which still holds the
  // old position during a configure. The sibling is not moving, so its drawable serves.
  OwnedRegion mine = ShapedBox(box, window, box.x1 + bw, box.y1 + bw);
  OwnedRegion theirs = ShapedBox(other, sibling, sibling->drawable.x, sibling->drawable.y);
  miRegionIntersect(mine.get(), mine.get(), theirs.get());
  return miRegionHasArea(mine.get());
}

// Whether a mapped sibling above (or below) the window overlaps the box,
// the saver window aside.  Only the siblings whose outer box reaches the box
// are looked at.
static bool OverlapsSibling(WindowRecord *window, const RegionBox &box, bool above) {
  WindowRecord *saver = SaverWindowOnTop(window->parent);
  // The walk over the child boxes is not cut short after a hit; the flag only spares the later
  // siblings the overlap test and keeps a hit from being overwritten.
  bool found = false;
  ChildBoxesOf(window->parent)->ForEachReaching(box.x1, box.y1, box.x2, box.y2, [&](WindowRecord *w) {
    if (!found && w != window && w != saver && ChildStacksAbove(w, window) == above && w->mapped)
      found = SiblingsOverlap(window, box, w);
  });
  return found;
}

static bool OverlappedFromAbove(WindowRecord *window, const RegionBox &box) {
  return OverlapsSibling(window, box, true);
}

static bool OverlapsBelow(WindowRecord *window, const RegionBox &box) {
  return OverlapsSibling(window, box, false);
}

static bool IsAbove(WindowRecord *sibling, WindowRecord *window) { return ChildStacksAbove(sibling, window); }

// The next sibling that puts the window in the first place.
static WindowRecord *FirstPlace(WindowRecord *window) {
  WindowRecord *saver = SaverWindowOnTop(window->parent);
  WindowRecord *first = saver ? saver->nextSibling : window->parent->firstChild;
  // A window already in first place yields its own next sibling, which means no change. Returning
  // the window itself would have it linked in front of itself.
  return first == window ? window->nextSibling : first;
}

static bool SiblingMeets(WindowRecord *sibling, RegionBox box) {
  return miRegionTestBox(&sibling->borderRegion, &box) != RegionTestOut;
}

static WindowRecord *ConditionalPlace(WindowRecord *window, WindowRecord *sibling,
                                      const RegionBox &box, unsigned mode) {
  // The current next sibling stands for leaving the order alone, and null stands for the bottom.
  WindowRecord *stay = window->nextSibling;
  // An unmapped window covers nothing and is covered by nothing, so the conditional modes leave
  // the order as it is unless BugCompatibility asks for the tests anyway.
  if ((!window->mapped || (sibling && !sibling->mapped)) && !BugCompatibility) return stay;
  switch (mode) {
    case StackTopIf:
      if (sibling) return IsAbove(sibling, window) && SiblingMeets(sibling, box) ? FirstPlace(window) : stay;
      return OverlappedFromAbove(window, box) ? FirstPlace(window) : stay;
    case StackBottomIf:
      if (sibling) return !IsAbove(sibling, window) && SiblingMeets(sibling, box) ? nullptr : stay;
      return OverlapsBelow(window, box) ? nullptr : stay;
    default:  // Opposite
      if (sibling) {
        if (!SiblingMeets(sibling, box)) return stay;
        return IsAbove(sibling, window) ? FirstPlace(window) : nullptr;
      }
      // Being covered is tested first, so a window that is both covered from above and covering
      // one below is raised, not lowered.
      if (OverlappedFromAbove(window, box)) return FirstPlace(window);
      return OverlapsBelow(window, box) ? nullptr : stay;
  }
}

static WindowRecord *StackTarget(WindowRecord *window, WindowRecord *sibling, const RegionBox &box,
                                 unsigned mode) {
  WindowRecord *parent = window->parent;
  // An only child has just one place, with nothing after it.
  if (parent->firstChild == parent->lastChild) return nullptr;
  switch (mode) {
    case StackAbove:
      return sibling ? sibling : FirstPlace(window);
    case StackBelow:
      if (!sibling) return nullptr;
      // If the window is already directly below the sibling, the sibling's next is the window
      // itself. With A W B and sibling A, the answer is therefore B, which leaves the order
      // unchanged.
      return sibling->nextSibling == window ? window->nextSibling : sibling->nextSibling;
    case StackTopIf:
    case StackBottomIf:
    case StackOpposite:
      return ConditionalPlace(window, sibling, box, mode);
  }
  // ReadConfiguration rejects modes above StackOpposite, so a request does not get here; if
  // something does, the order is left alone.
  PrintError("Internal error in ConfigureWindow, smode == %d\n", int(mode));
  return window->nextSibling;
}

// ---------------------------------------------------------------------------
// Restacking
// ---------------------------------------------------------------------------

void ApplyStackingChange(WindowRecord *window, WindowRecord *next, TreeChangeKind kind) {
  if (!window->parent) return;
  ScreenRecord *screen = window->drawable.screen;
  // The list is reordered even for a window that is not viewable, but only a viewable one needs
  // its clips recomputed.
  WindowRecord *first = ReorderSiblingWindow(window, next);
  if (window->viewable) {
    TreeChange change{screen, window};
    change.marked = screen->MarkOverlaps(window, first, &change.layer);
    if (change.layer != window) first = change.layer;
    change.Run(first, first, kind);
  }
  // Restacking can put another window under a pointer that has not moved.
  if (window->realized) RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// ConfigureWindow
// ---------------------------------------------------------------------------

namespace {

// Selects which screen call carries out the request. BorderOnly is the case where the border
// changes but the inside corner stays where it is.
enum class ConfigureAction { Restack, Move, Resize, BorderOnly };

// Starts out with the window's current geometry, so fields the request leaves out keep their
// values. x and y are the outer corner relative to the parent's inside corner.
struct Configuration {
  int x, y;
  unsigned width, height, borderWidth;
  WindowRecord *sibling = nullptr;
  unsigned stackMode = StackAbove;
  ConfigureAction action = ConfigureAction::Restack;
};

// The values are packed, one word for each bit set in the mask, in bit order. The reads must
// therefore keep this order, and v must hold as many words as there are bits.
ErrorReport ReadConfiguration(WindowRecord *window, uint32_t mask, const uint32_t *v, ClientRecord *client,
                              Configuration &c) {
  constexpr uint32_t position = CWX | CWY, size = CWWidth | CWHeight;
  if ((mask & position) && !(mask & size)) {
    // Positions are signed: the cast turns 0xFFFF into -1. Sizes are read as unsigned 16-bit
    // values instead.
    if (mask & CWX) c.x = int16_t(*v++);
    if (mask & CWY) c.y = int16_t(*v++);
    c.action = ConfigureAction::Move;
  } else if (mask & (position | size)) {
    if (mask & CWX) c.x = int16_t(*v++);
    if (mask & CWY) c.y = int16_t(*v++);
    if (mask & CWWidth) c.width = uint16_t(*v++);
    if (mask & CWHeight) c.height = uint16_t(*v++);
    if (!c.width || !c.height) return {ErrorBadValue, 0};
    c.action = ConfigureAction::Resize;
  } else {
    c.action = ConfigureAction::Restack;
  }
  if (mask & CWBorderWidth) c.borderWidth = uint16_t(*v++);
  if (mask & CWSibling) {
    uint32_t id = *v++;
    c.sibling = FindWindowForClient(id, client);
    if (!c.sibling) return {ErrorBadWindow, id};
    // Stacking is relative to a sibling, so the window itself or a child of another parent is a
    // mismatch.
    if (c.sibling->parent != window->parent || c.sibling == window) return {ErrorBadMatch, id};
  }
  if (mask & CWStackMode) {
    c.stackMode = uint8_t(*v++);
    if (c.stackMode > StackOpposite) return {ErrorBadValue, c.stackMode};
  }
  // The seven defined bits, CWX to CWStackMode, make up 0x7F. This comes last, so an error in a
  // known value is reported ahead of an unknown bit.
  if (mask & ~uint32_t(0x7F)) return {ErrorBadValue, mask};
  return {};
}

bool RedirectConfigure(WindowRecord *window, uint32_t mask, const Configuration &c,
                       ClientRecord *client) {
  ConfigureRequestEvent event = {};
  event.type = EventConfigureRequest;
  event.stackMode = uint8_t((mask & CWStackMode) ? c.stackMode : StackAbove);
  event.parent = window->parent->drawable.id;
  event.window = window->drawable.id;
  event.sibling = c.sibling ? c.sibling->drawable.id : 0;
  event.x = int16_t(c.x);
  event.y = int16_t(c.y);
  event.width = uint16_t(c.width);
  event.height = uint16_t(c.height);
  event.borderWidth = uint16_t(c.borderWidth);
  // Tells the receiver which fields the client really asked for; the others hold the current
  // geometry, and the stack mode reads as Above when none was given.
  event.valueMask = uint16_t(mask);
  return RedirectToWindow(window->parent, &event, EventMaskSubstructureRedirect, client) == 1;
}

// Goes to the window itself, unlike RedirectConfigure, which asks at the parent.
bool RedirectResize(WindowRecord *window, const Configuration &c, ClientRecord *client) {
  ResizeRequestEvent event = {};
  event.type = EventResizeRequest;
  event.window = window->drawable.id;
  event.width = uint16_t(c.width);
  event.height = uint16_t(c.height);
  return RedirectToWindow(window, &event, EventMaskResizeRedirect, client) == 1;
}

void SendConfigureNotify(WindowRecord *window, const Configuration &c, WindowRecord *next) {
  ConfigureNotifyEvent event = {};
  event.type = EventConfigureNotify;
  event.window = window->drawable.id;
  // The sibling directly below the window in the new order, or 0 when the window will be at the
  // bottom.
  event.aboveSibling = next ? next->drawable.id : 0;
  event.x = int16_t(c.x);
  event.y = int16_t(c.y);
  event.width = uint16_t(c.width);
  event.height = uint16_t(c.height);
  event.borderWidth = uint16_t(c.borderWidth);
  event.overrideRedirect = window->overrideRedirect;
  SendWindowEvent(window, &event, nullptr);
}

}  // namespace

// Works in stages: validate, choose the stacking place, offer the request to redirecting clients,
// drop what changes nothing, send the event, then apply. Nothing is altered before the redirects,
// so a refused or redirected request leaves the window as it was.
ErrorReport ConfigureWindow(WindowRecord *window, uint32_t mask, const uint32_t *values,
                            ClientRecord *client) {
  if (window->drawable.windowClass == WindowClassInputOnly && (mask & CWBorderWidth))
    return {ErrorBadMatch, window->drawable.id};
  if ((mask & CWSibling) && !(mask & CWStackMode)) return {ErrorBadMatch, window->drawable.id};
  WindowRecord *parent = window->parent;
  const DrawableHeader &d = window->drawable;
  int oldBw = window->borderWidth;
  // The drawable holds the inside corner on the screen. With the parent at 100, the window at 112
  // and a border of 2, the outer corner relative to the parent is 10.
  int oldX = parent ? d.x - parent->drawable.x - oldBw : d.x;
  int oldY = parent ? d.y - parent->drawable.y - oldBw : d.y;
  Configuration c{oldX, oldY, d.width, d.height, unsigned(oldBw)};
  if (ErrorReport refused = ReadConfiguration(window, mask, values, client, c); refused.error) return refused;
  // A root window has its request checked for errors but is never reconfigured.
  if (!parent) return {};

  WindowRecord *next = window->nextSibling;
  if (mask & CWStackMode) {
    long px = parent->drawable.x, py = parent->drawable.y;
    // Overlap is judged with the requested geometry: parent at 100, x 10, width 50 and border 2
    // give a box from 110 to 164.
    RegionBox box = ClampedBox(px + c.x, py + c.y, px + c.x + c.width + 2 * c.borderWidth,
                               py + c.y + c.height + 2 * c.borderWidth);
    next = StackTarget(window, c.sibling, box, c.stackMode);
  }
  if (!window->overrideRedirect && ParentRedirects(window) && RedirectConfigure(window, mask, c, client))
    return {};
  if (c.action == ConfigureAction::Resize) {
    bool sizeChange = c.width != d.width || c.height != d.height;
    // A client that takes over the resize stops only the size change. The size is put back, and
    // the position, border and stacking parts of the request still go ahead.
    if (sizeChange && RedirectResize(window, c, client)) {
      c.width = d.width;
      c.height = d.height;
      sizeChange = false;
    }
    if (!sizeChange) {
      // With no size change left, the action falls back to what the mask still asks for, so the
      // screen is not put through a needless resize.
      if (mask & (CWX | CWY))
        c.action = ConfigureAction::Move;
      else if (mask & (CWStackMode | CWBorderWidth))
        c.action = ConfigureAction::Restack;
      else
        return {};
    }
  }
  // A request that repeats the current state ends here, with no event and no clip work.
  if (c.action != ConfigureAction::Resize && c.x == oldX && c.y == oldY &&
      int(c.borderWidth) == oldBw && next == window->nextSibling)
    return {};
  if (StructureEventsGoOut(window)) SendConfigureNotify(window, c, next);

  ScreenRecord *screen = d.screen;
  if (mask & CWBorderWidth) {
    if (c.action == ConfigureAction::Restack) {
      // The outer corner stays fixed while the border changes, so the inside corner shifts and the
      // window has to be treated as moved.
      c.action = ConfigureAction::Move;
      window->borderWidth = uint16_t(c.borderWidth);
    } else if (c.action == ConfigureAction::Move && oldX + oldBw == c.x + int(c.borderWidth) &&
               oldY + oldBw == c.y + int(c.borderWidth)) {
      // The inside corner stays put when x makes up for the border: from x 10 and border 2 to x 7
      // and border 5, both put it at 12. SetBorderWidth is called while the window still holds the
      // old width.
      c.action = ConfigureAction::BorderOnly;
      screen->SetBorderWidth(window, c.borderWidth);
    } else {
      window->borderWidth = uint16_t(c.borderWidth);
    }
  }
  if (c.action == ConfigureAction::Move)
    screen->WindowRelocate(window, c.x, c.y, next,
                           (mask & CWBorderWidth) ? TreeChangeKind::Other : TreeChangeKind::Move);
  else if (c.action == ConfigureAction::Resize)
    screen->WindowMoveResize(window, c.x, c.y, c.width, c.height, next);
  else if (mask & CWStackMode)
    ApplyStackingChange(window, next, TreeChangeKind::Other);
  // A move, resize or border change can alter the area that confines the cursor; pure restacking
  // has already been followed by a sprite refresh.
  if (c.action != ConfigureAction::Restack) RecheckCursorConfinement(window);
  return {};
}

// ---------------------------------------------------------------------------
// CirculateWindow
// ---------------------------------------------------------------------------

static WindowRecord *LowestOverlapped(WindowRecord *parent) {
  WindowRecord *saver = SaverWindowOnTop(parent);
  // Goes from the bottom upward and ends at the saver, which holds the top place and is never
  // circulated.
  for (WindowRecord *w = parent->lastChild; w && w != saver; w = w->previousSibling)
    if (w->mapped && OverlappedFromAbove(w, OuterBox(w))) return w;
  return nullptr;
}

static WindowRecord *HighestOverlapping(WindowRecord *parent) {
  WindowRecord *saver = SaverWindowOnTop(parent);
  for (WindowRecord *w = saver ? saver->nextSibling : parent->firstChild; w; w = w->nextSibling)
    if (w->mapped && OverlapsBelow(w, OuterBox(w))) return w;
  return nullptr;
}

void CirculateWindowStack(WindowRecord *parent, unsigned direction, ClientRecord *client) {
  bool raise = direction == CirculateRaiseLowest;
  WindowRecord *window = raise ? LowestOverlapped(parent) : HighestOverlapping(parent);
  // With nothing covered or covering, no event is sent and the order stays.
  if (!window) return;
  CirculateEvent event = {};
  event.event = parent->drawable.id;
  event.window = window->drawable.id;
  event.place = raise ? 0 : 1;
  if (WindowSelects(parent, EventMaskSubstructureRedirect)) {
    event.type = EventCirculateRequest;
    if (RedirectToWindow(parent, &event, EventMaskSubstructureRedirect, client) == 1) return;
  }
  // The request and the notification share one layout, so the event is reused with only its type
  // changed.
  event.type = EventCirculateNotify;
  SendWindowEvent(window, &event, nullptr);
  // FirstPlace keeps a raised window below the saver; null sends a lowered one to the bottom.
  ApplyStackingChange(window, raise ? FirstPlace(window) : nullptr, TreeChangeKind::Restack);
}

// ---------------------------------------------------------------------------
// ReparentWindow
// ---------------------------------------------------------------------------

static int StopAtWindow(WindowRecord *window, void *id) {
  return window->drawable.id == *static_cast<uint32_t *>(id) ? VisitStop : VisitDescend;
}

int ReparentWindowTo(WindowRecord *window, WindowRecord *newParent, int x, int y,
                     ClientRecord *client) {
  uint32_t id = newParent->drawable.id;
  // The walk starts at the window itself, so this refuses a new parent that is the window or lies
  // inside it, either of which would make the tree a loop.
  if (VisitWindowTree(window, StopAtWindow, &id) == VisitStop) return ErrorBadMatch;
  // What can fail is done before the unmap, so an error leaves the tree in place. The depth counts
  // the whole subtree: a parent with 3 levels above it and a window with 2 below it make 3 + 1 + 2
  // = 6.
  if (WouldNestTooDeep(newParent, window) || !EnsureWindowOptional(window) || !ChildBoxesMakeRoom(newParent))
    return ErrorBadAlloc;
  bool wasMapped = window->mapped;
  // Unmapped while still under the old parent, so that the clips there are settled before the
  // links change. It is mapped again once it has its new place.
  if (wasMapped) DoUnmapWindow(window, false);

  ReparentNotifyEvent event = {};
  event.type = EventReparentNotify;
  event.window = window->drawable.id;
  event.parent = newParent->drawable.id;
  event.x = int16_t(x);
  event.y = int16_t(y);
  event.overrideRedirect = window->overrideRedirect;
  // A window put back under its own parent tells that parent once.
  SendWindowEvent(window, &event, newParent == window->parent ? nullptr : newParent);

  // Saved because LinkAsTopChild overwrites the pointer and the screen's hook needs the old
  // parent.
  WindowRecord *oldParent = window->parent;
  UnlinkSiblingWindow(window);
  LinkAsTopChild(window, newParent);

  int bw = window->borderWidth;
  // x and y name the outer corner within the new parent, as in the event sent above.
  window->origin = InsideOrigin(x, y, bw);
  window->drawable.x = ClampWindowCoordinate(long(newParent->drawable.x) + window->origin.x);
  window->drawable.y = ClampWindowCoordinate(long(newParent->drawable.y) + window->origin.y);
  UpdateWindowExtent(window);
  UpdateBorderExtent(window);
  ScreenRecord *screen = window->drawable.screen;
  // This hook is optional and may be null; WindowMoved is called regardless.
  if (screen->WindowReparented) screen->WindowReparented(window, oldParent);
  screen->WindowMoved(window, window->drawable.x, window->drawable.y);
  // Carries the new screen position down to the inferiors. It must follow the update of the
  // window's own drawable, and the zeros keep gravity out of it.
  RepositionChildren(window, 0, 0, 0, 0);
  TrimWindowOptional(window);

  if (wasMapped) DoMapWindow(window, client);
  RecomputeEventMasks(window);
  return 0;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

bool PointInBorderClip(WindowRecord *window, int x, int y) {
  RegionBox box;
  // The clip of an unrealized window is not consulted. The box is only there because
  // miRegionHasPoint wants somewhere to write.
  return window->realized && miRegionHasPoint(&window->borderClip, x, y, &box);
}

BoxRegion *InteriorVisibleRegion(WindowRecord *window) {
  BoxRegion *region = miRegionNew(nullptr, 1);
  // A root window covered by a saver window shows nothing of its own, so the region is returned
  // empty. In either case the caller owns it.
  if (!window->parent && SaverWindowOnTop(window)) return region;
  // borderClip takes in the border as well; the intersection leaves only the part inside it.
  miRegionIntersect(region, &window->borderClip, &window->insideRegion);
  return region;
}

void NotifyVisibilityChange(WindowRecord *window) {
  VisibilityNotifyEvent event = {};
  event.type = EventVisibilityNotify;
  event.window = window->drawable.id;
  event.state = uint8_t(window->visibility);
  SendWindowEvent(window, &event, nullptr);
}
