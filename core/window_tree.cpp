// The window tree's records and life cycle: window records with their
// private areas, client windows, optional records and inherited attributes,
// and the destruction of windows.  Root windows are in root_window.cpp.
// Attribute changes are in window_attributes.cpp, geometry and mapping in
// window_geometry.cpp.
#include <cstring>

#include "allocator.h"
#include "child_boxes.h"
#include "client.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "event_delivery.h"
#include "options.h"
#include "privates.h"
#include "property.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver.h"
#include "selections.h"
#include "window.h"
#include "window_events.h"
#include "window_internal.h"
#include "window_links.h"

// Creates, walks and destroys window records, and answers what a window inherits. NewWindow checks
// the request, builds and links the record, lets the screen set it up and applies the attributes;
// from linking on, a failure is undone through the normal destruction path. Rarely used attributes
// live in an optional record, and for visual, colormap and cursor a window without one uses its
// nearest ancestor that has one. Destruction unmaps the window, tears down its inferiors from the
// deepest up, frees the parts, and then unlinks and frees the record. The count here covers
// viewable windows with save-under set and must follow each change of viewable.
int ViewableSaveUnderCount = 0;

// ---------------------------------------------------------------------------
// Walks
// ---------------------------------------------------------------------------

int VisitWindowTree(WindowRecord *window, WindowVisitor visitor, void *data) {
  // An empty tree counts as a completed walk.
  if (!window) return VisitFinished;
  WindowRecord *start = window;
  WindowRecord *current = window;
  for (;;) {
    // A window is visited before its inferiors, and siblings from the top down. The links are read
    // after the visitor returns, so a visitor must not free or unlink the window it is given.
    int result = visitor(current, data);
    if (result == VisitStop) return VisitStop;
    if (result == VisitDescend && current->firstChild) {
      current = current->firstChild;
      continue;
    }
    while (current != start && !current->nextSibling) current = current->parent;
    // The climb ends at the starting window, so its own siblings are not visited, even when it has
    // some.
    if (current == start) return VisitFinished;
    current = current->nextSibling;
  }
}

int VisitScreenWindows(ScreenRecord *screen, WindowVisitor visitor, void *data) {
  return VisitWindowTree(RootWindows[screen->index], visitor, data);
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

WindowRecord *AllocWindowRecord(ScreenRecord *screen) {
  // The private words sit right behind the record, the areas after them.
  long areas = 0;
  for (int i = 0; i < screen->windowPrivateCount; i++) areas += screen->windowPrivateSizes[i];
  long size = long(sizeof(WindowRecord)) + long(sizeof(void *)) * screen->windowPrivateCount + areas;
  // A screen may ask for larger records than the sum gives; the greater size wins.
  if (long(screen->windowRecordSize) > size) size = screen->windowRecordSize;
  auto *window = static_cast<WindowRecord *>(ServerAllocZeroed(size));
  if (!window) return nullptr;
  // The size above must count both the pointer words and the areas, since both are laid out from
  // window + 1 on. Two words with areas of 16 and 8 bytes add 40 bytes where pointers have 8.
  window->privates = SetUpPrivateWords(window + 1, screen->windowPrivateCount, screen->windowPrivateSizes);
  return window;
}

void SetWindowDefaults(WindowRecord *window) {
  // The parent and the next sibling are not touched: NewWindow has set the parent already, and
  // linking fills in the sibling.
  window->previousSibling = nullptr;
  window->firstChild = nullptr;
  window->lastChild = nullptr;
  window->validationData = nullptr;
  window->optional = nullptr;
  window->cursorNone = 1;
  window->backingStore = BackingStoreNotUseful;
  window->saveUnder = 0;
  window->saveUnderInEffect = 0;
  window->backingStoreData = nullptr;
  window->mapped = 0;
  window->realized = 0;
  window->viewable = 0;
  window->visibility = VisibilityNotViewable;
  window->overrideRedirect = 0;
  window->bitGravity = GravityForget;
  window->windowGravity = GravityNorthWest;
  window->eventMask = 0;
  window->eventSummary = 0;
  window->dontPropagateIndex = 0;
  window->forcedBackingStore = 0;
}

int BitsPerPixelOfDepth(int depth) {
  for (int i = 0; i < ScreenTable.pixmapFormatCount; i++)
    if (ScreenTable.pixmapFormats[i].depth == depth) return ScreenTable.pixmapFormats[i].bitsPerPixel;
  return 0;
}

// The region structs are members of the window record, so they are set up in place and later
// released, not freed.
static void InitEmptyRegion(BoxRegion *region) { miRegionInitInPlace(region, nullptr, 1); }

WindowOptionalRecord *NewOptionalRecord() {
  auto *optional = static_cast<WindowOptionalRecord *>(ServerAlloc(sizeof(WindowOptionalRecord)));
  if (!optional) return nullptr;
  std::memset(optional, 0, sizeof *optional);
  // All planes is the default that EffectiveBackingPlanes gives without a record and that
  // TrimWindowOptional takes as unset.
  optional->backingPlanes = ~0u;
  return optional;
}

void ClipBoxToWindow(WindowRecord *window, BoxRegion *region, int x, int y, int w, int h) {
  // The far edges are added up as long, so that a large position plus a large size can't overflow
  // before the clamping.
  RegionBox box = ClampedBox(x, y, long(x) + w, long(y) + h);
  // A box without area gives an empty region, and the intersection is not needed.
  if (box.x1 >= box.x2 || box.y1 >= box.y2) {
    miRegionClear(region);
    return;
  }
  miRegionResetToBox(region, &box);
  miRegionIntersect(region, region, &window->insideRegion);
}

// Clients can restack or reparent the saver window like any other: only
// the saver window itself, while it is the root's top child, is set apart.
WindowRecord *SaverWindowOnTop(WindowRecord *window) {
  // Only a root window has no parent, so for any other window the answer is null.
  if (window->parent || SaverState != SaverStateOn) return nullptr;
  WindowRecord *saver = ScreenSavers[window->drawable.screen->index].saverWindow;
  return saver && window->firstChild == saver ? saver : nullptr;
}

// ---------------------------------------------------------------------------
// Optional records and inheritance
// ---------------------------------------------------------------------------

WindowRecord *WindowOptionalSource(WindowRecord *window) {
  // Starts at the parent, even if the window has its own record. The search ends at the root at
  // the latest, since callers use the result unchecked and TrimWindowOptional leaves a root's
  // record alone.
  WindowRecord *w = window->parent;
  while (w && !w->optional) w = w->parent;
  return w;
}

static WindowOptionalRecord *SourceRecord(WindowRecord *window) {
  if (window->optional) return window->optional;
  return WindowOptionalSource(window)->optional;
}

uint32_t EffectiveVisual(WindowRecord *window) { return SourceRecord(window)->visual; }

uint32_t EffectiveColormap(WindowRecord *window) {
  // An input-only window has no colormap of its own and must not appear to inherit one.
  if (window->drawable.windowClass == WindowClassInputOnly) return 0;
  return SourceRecord(window)->colormap;
}

CursorRecord *EffectiveCursor(WindowRecord *window) {
  if (window->cursorNone) return nullptr;
  return SourceRecord(window)->cursor;
}

uint32_t EffectiveDontPropagateMask(WindowRecord *window) {
  if (window->optional) return window->optional->dontPropagateMask;
  // Without a record the mask comes from a shared table, so common masks cost a window only a
  // small index.
  return NoPropagateMaskTable[window->dontPropagateIndex];
}

uint32_t EffectiveBackingPlanes(WindowRecord *window) {
  return window->optional ? window->optional->backingPlanes : ~0u;
}

uint32_t EffectiveBackingPixel(WindowRecord *window) {
  return window->optional ? window->optional->backingPixel : 0;
}

BoxRegion *WindowBoundingShape(WindowRecord *window) {
  return window->optional ? window->optional->boundingShape : nullptr;
}

BoxRegion *WindowClipShape(WindowRecord *window) {
  return window->optional ? window->optional->clipShape : nullptr;
}

bool WindowHasBorder(WindowRecord *window) { return window->borderWidth || WindowClipShape(window); }

uint32_t WindowOtherClientMasks(WindowRecord *window) {
  return window->optional ? window->optional->extraClientMasks : 0;
}

bool EnsureWindowOptional(WindowRecord *window) {
  // Creates the record with the values the window has been inheriting, so having one changes no
  // effective attribute. If the allocation fails, the window is left as it was.
  if (window->optional) return true;
  WindowOptionalRecord *optional = NewOptionalRecord();
  if (!optional) return false;
  WindowOptionalRecord *source = WindowOptionalSource(window)->optional;
  optional->dontPropagateMask = NoPropagateMaskTable[window->dontPropagateIndex];
  optional->visual = source->visual;
  optional->colormap = source->colormap;
  optional->cursor = window->cursorNone ? nullptr : source->cursor;
  // The record holds its own reference to the cursor, which DiscardWindowOptional gives back.
  if (optional->cursor) ReferenceCursor(optional->cursor);
  window->optional = optional;
  return true;
}

void TrimWindowOptional(WindowRecord *window) {
  WindowOptionalRecord *optional = window->optional;
  // Drops the record once it says nothing that the window couldn't inherit or take from a default.
  // A root is left out because it is the last source of inheritance for its screen.
  if (!window->parent || !optional) return;
  WindowRecord *sourceWindow = WindowOptionalSource(window);
  WindowOptionalRecord *source = sourceWindow->optional;
  // After the record is gone the mask is read from the table, so the entry at the window's index
  // must already equal it.
  if (optional->dontPropagateMask != NoPropagateMaskTable[window->dontPropagateIndex]) return;
  if (optional->extraClientMasks || optional->extraClients || optional->passiveGrabs ||
      optional->properties)
    return;
  if (optional->backingPlanes != ~0u || optional->backingPixel != 0) return;
  if (optional->boundingShape || optional->clipShape) return;
  if (optional->visual != source->visual || optional->colormap != source->colormap) return;
  // A cursor may go only if inheriting gives the same one, and a parent without a cursor doesn't
  // pass one on.
  if (optional->cursor && (optional->cursor != source->cursor || window->parent->cursorNone))
    return;
  DiscardWindowOptional(window);
}

void DiscardWindowOptional(WindowRecord *window) {
  WindowOptionalRecord *optional = window->optional;
  if (!optional) return;
  // The flag takes over what the record said: cleared, EffectiveCursor looks the cursor up in an
  // ancestor; set, it answers null.
  if (optional->cursor) {
    ReleaseCursor(optional->cursor, 0);
    window->cursorNone = 0;
  } else {
    window->cursorNone = 1;
  }
  // Only the record itself is freed. Shapes and properties must be gone before, as FreeWindowParts
  // sees to.
  ServerFree(optional);
  window->optional = nullptr;
}

// ---------------------------------------------------------------------------
// Window creation
// ---------------------------------------------------------------------------

static bool ScreenOffersVisual(ScreenRecord *screen, int depth, uint32_t visual) {
  for (int i = 0; i < screen->depthCount; i++) {
    const DepthRecord &record = screen->depths[i];
    // A depth of 0, as input-only windows have, matches any depth, so the visual just has to exist
    // somewhere on the screen.
    if (depth && record.depth != depth) continue;
    for (int v = 0; v < record.visualCount; v++)
      if (record.visualIds[v] == visual) return true;
  }
  return false;
}

int CheckNewWindow(WindowRecord *parent, unsigned *windowClass, unsigned borderWidth, int *depth,
                   uint32_t *visual, uint32_t mask) {
  // Resolved in place, since the rules below and the caller need the real class.
  if (*windowClass == WindowClassCopyFromParent) *windowClass = parent->drawable.windowClass;
  if (*windowClass != WindowClassInputOutput && *windowClass != WindowClassInputOnly)
    return ErrorBadValue;
  // Input-only windows have neither border nor depth; a nonzero value for either is a mismatch.
  if (*windowClass == WindowClassInputOnly && (borderWidth || *depth)) return ErrorBadMatch;
  if (*windowClass == WindowClassInputOutput &&
      parent->drawable.windowClass == WindowClassInputOnly)
    return ErrorBadMatch;
  if (*windowClass == WindowClassInputOutput && *depth == 0) *depth = parent->drawable.depth;
  uint32_t parentVisual = EffectiveVisual(parent);
  if (*visual == 0) *visual = parentVisual;
  ScreenRecord *screen = parent->drawable.screen;
  // The parent's own visual and depth need no search. An input-only child keeps depth 0 and so is
  // looked up even with the parent's visual.
  if ((*visual != parentVisual || *depth != parent->drawable.depth) &&
      !ScreenOffersVisual(screen, *depth, *visual))
    return ErrorBadMatch;
  // A new window starts with its parent's border, which can't be used at another depth. A 32-bit
  // child of a 24-bit parent must therefore bring its own border pixel or pixmap.
  if (!(mask & (CWBorderPixmap | CWBorderPixel)) && *windowClass != WindowClassInputOnly &&
      *depth != parent->drawable.depth)
    return ErrorBadMatch;
  // The parent's colormap fits only windows of the same visual, so another visual requires an
  // explicit colormap.
  if (!(mask & CWColormap) && *windowClass != WindowClassInputOnly &&
      (*visual != parentVisual || EffectiveColormap(parent) == 0))
    return ErrorBadMatch;
  return 0;
}

static void SendCreateNotify(WindowRecord *window, WindowRecord *parent, int x, int y) {
  if (!((parent->eventMask | WindowOtherClientMasks(parent)) & EventMaskSubstructureNotify))
    return;
  CreateNotifyEvent event = {};
  event.type = EventCreateNotify;
  event.parent = parent->drawable.id;
  event.window = window->drawable.id;
  event.x = int16_t(x);
  event.y = int16_t(y);
  event.width = window->drawable.width;
  event.height = window->drawable.height;
  event.borderWidth = window->borderWidth;
  event.overrideRedirect = window->overrideRedirect;
  SendWindowEvent(parent, &event, nullptr);
}

WindowRecord *NewWindow(uint32_t id, WindowRecord *parent, int x, int y, unsigned width,
                        unsigned height, unsigned borderWidth, unsigned windowClass,
                        uint32_t valueMask, const uint32_t *values, int depth,
                        ClientRecord *client, uint32_t visual, ErrorReport *error) {
  // CheckNewWindow overwrites the class, but a value error must report what the client sent.
  unsigned requestedClass = windowClass;
  *error = {};
  if (int refused = CheckNewWindow(parent, &windowClass, borderWidth, &depth, &visual, valueMask)) {
    *error = {refused, refused == ErrorBadValue ? requestedClass : 0};
    return nullptr;
  }
  ScreenRecord *screen = parent->drawable.screen;
  WindowRecord *window =
      WouldNestTooDeep(parent, nullptr) || !ChildBoxesMakeRoom(parent) ? nullptr : AllocWindowRecord(screen);
  if (!window) {
    *error = {ErrorBadAlloc};
    return nullptr;
  }
  DrawableHeader &d = window->drawable;
  // Takes over the screen and the type from the parent; the fields that differ are set below. An
  // input-output window has an input-output parent, so the copied type is right for it.
  d = parent->drawable;
  d.depth = uint8_t(depth);
  d.bitsPerPixel = depth == parent->drawable.depth ? parent->drawable.bitsPerPixel
                                                   : uint8_t(BitsPerPixelOfDepth(depth));
  if (windowClass == WindowClassInputOnly) d.type = DrawableInputOnlyWindow;
  d.serialNumber = NextSerialNumber();
  d.id = id;
  d.windowClass = uint8_t(windowClass);
  window->parent = parent;
  SetWindowDefaults(window);

  if (visual != EffectiveVisual(parent)) {
    if (!EnsureWindowOptional(window)) {
      // Nothing is linked or attached yet, so freeing the bare record is enough here.
      ServerFree(window);
      *error = {ErrorBadAlloc};
      return nullptr;
    }
    window->optional->visual = visual;
    // The inherited colormap belongs to the parent's visual. For an input-output window
    // CheckNewWindow has made sure that a colormap is among the values.
    window->optional->colormap = 0;
  }

  window->borderWidth = uint16_t(borderWidth);
  window->backgroundKind = BackgroundNone;
  window->borderPixelSet = parent->borderPixelSet;
  window->border = parent->border;
  // The shared border pixmap gets a reference of its own, because FreeWindowParts gives one back
  // for each window with a pixmap border.
  if (!window->borderPixelSet) window->border.pixmap->refCount++;

  window->origin = InsideOrigin(x, y, borderWidth);
  // The origin is relative to the parent and the drawable position to the screen: a parent at 100
  // and an origin of 12 give 112.
  d.x = ClampWindowCoordinate(long(parent->drawable.x) + window->origin.x);
  d.y = ClampWindowCoordinate(long(parent->drawable.y) + window->origin.y);
  d.width = uint16_t(width);
  d.height = uint16_t(height);
  // Must come before the first failure that ends in DestroyWindowResource, which releases all four
  // regions.
  InitEmptyRegion(&window->clipList);
  InitEmptyRegion(&window->borderClip);
  InitEmptyRegion(&window->insideRegion);
  InitEmptyRegion(&window->borderRegion);

  // The window is in the tree before the screen sees it, so the failure path below can unlink it
  // like any other.
  LinkAsTopChild(window, parent);
  UpdateWindowExtent(window);
  UpdateBorderExtent(window);

  if (!screen->CreateWindow(window)) {
    *error = {ErrorBadAlloc};
    // An id of 0 suppresses the DestroyNotify: no CreateNotify has been sent for this window.
    DestroyWindowResource(window, 0);
    return nullptr;
  }
  screen->WindowMoved(window, d.x, d.y);
  if (!(valueMask & CWEventMask)) RecomputeEventMasks(window);

  if (valueMask) {
    // The attributes are applied for the client that the new id belongs to, and for the requesting
    // client if that slot is empty.
    ClientRecord *owner = ClientTable[ClientIndexOfId(id)];
    *error = ApplyWindowAttributes(window, valueMask, values, owner ? owner : client);
    if (error->error) {
      DestroyWindowResource(window, 0);
      return nullptr;
    }
  }
  // The server's default applies only if the client didn't choose a backing store itself. The flag
  // records that the setting wasn't the client's.
  if (!(valueMask & CWBackingStore) && DefaultBackingStore != BackingStoreNotUseful) {
    uint32_t value = uint32_t(DefaultBackingStore);
    ApplyWindowAttributes(window, CWBackingStore, &value, client);
    window->forcedBackingStore = 1;
  }
  // Sent last, so that the event carries the final override-redirect flag and no failed creation
  // is announced. The position is the one requested, not the clamped one.
  SendCreateNotify(window, parent, x, y);
  return window;
}

// ---------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------

static void SendDestroyNotify(WindowRecord *window) {
  if (!WindowSelects(window, EventMaskStructureNotify) &&
      !(window->parent && WindowSelects(window->parent, EventMaskSubstructureNotify)))
    return;
  DestroyNotifyEvent event = {};
  event.type = EventDestroyNotify;
  event.window = window->drawable.id;
  SendWindowEvent(window, &event, nullptr);
}

int DestroyWindowResource(void *value, ResourceId id) {
  auto *window = static_cast<WindowRecord *>(value);
  // Unmapping comes first, while the window is still linked and its clip lists are valid, so the
  // area it leaves can be revalidated and exposed. For a root it does nothing.
  DoUnmapWindow(window, false);
  TearDownChildWindows(window);
  // Sent after the inferiors are gone but before the parts are freed, because the event masks of
  // other clients are in the optional record.
  if (id && window->parent) SendDestroyNotify(window);
  FreeWindowParts(window);
  if (window->parent) UnlinkSiblingWindow(window);
  if (!window->parent) RootWindows[window->drawable.screen->index] = nullptr;
  ServerFree(window);
  return 0;
}

static void TearDownOne(WindowRecord *window) {
  SendDestroyNotify(window);
  // Takes the id out of the table with the window type given, unlike the destroy requests, because
  // the record is still used below and freed here.
  ReleaseResource(window->drawable.id, ResourceTypeWindow);
  // After a normal unmap these flags are clear already. They can still be set below a root, which
  // DoUnmapWindow leaves mapped.
  if (window->saveUnder && window->viewable) ViewableSaveUnderCount--;
  window->viewable = 0;
  if (window->realized) {
    window->realized = 0;
    window->drawable.screen->UnmapWindow(window);
  }
  FreeWindowParts(window);
  // Leaves the tree before it is freed: the next windows' teardown walks
  // the tree (for the grabs confined to them).
  UnlinkSiblingWindow(window);
  ServerFree(window);
}

// Every inferior after its own inferiors, siblings from the top; the
// starting window itself is left.
void TearDownChildWindows(WindowRecord *start) {
  WindowRecord *window = start->firstChild;
  if (!window) return;
  for (;;) {
    while (window->firstChild) window = window->firstChild;
    // Both links are read before the teardown frees the record they are in.
    WindowRecord *next = window->nextSibling;
    WindowRecord *parent = window->parent;
    TearDownOne(window);
    if (next) {
      window = next;
      continue;
    }
    // The parent has lost its last child; it is handled next.
    if (parent == start) return;
    window = parent;
  }
}

void RemoveAllSubwindows(WindowRecord *window) {
  // Unmapping all children together needs one revalidation instead of one for each. The loop then
  // ends only because destroying a child unlinks it, so that lastChild moves on.
  DoUnmapSubwindows(window);
  while (window->lastChild) ReleaseResource(window->lastChild->drawable.id, ResourceTypeNone);
}

static void FreeShape(BoxRegion *&shape) {
  if (shape) miRegionFree(shape);
  // Cleared through the reference, so the optional record isn't left with a dangling shape until
  // it is freed.
  shape = nullptr;
}

// Frees what the window owns but neither unlinks nor frees the record, which both callers do
// afterwards. The outside references in save sets, selections, event state and the saver go first,
// so nothing finds a half-freed window.
void FreeWindowParts(WindowRecord *window) {
  ScreenRecord *screen = window->drawable.screen;
  DropWindowFromSaveSets(window);
  ReleaseWindowSelections(window);
  ForgetWindowInEvents(window, true);
  ForgetSaverWindow(window);
  miRegionRelease(&window->clipList);
  miRegionRelease(&window->borderClip);
  miRegionRelease(&window->insideRegion);
  miRegionRelease(&window->borderRegion);
  // The shapes belong to the optional record but are not freed with it, so this must come before
  // DiscardWindowOptional.
  if (window->optional) {
    FreeShape(window->optional->boundingShape);
    FreeShape(window->optional->clipShape);
  }
  // A border pixel needs no freeing; a border pixmap returns the reference taken in NewWindow or
  // by a later change.
  if (!window->borderPixelSet && window->border.pixmap) screen->FreePixmap(window->border.pixmap);
  if (window->backgroundKind == BackgroundPixmap) screen->FreePixmap(window->background.pixmap);
  // The property list hangs off the optional record too and must be emptied while that still
  // exists.
  RemoveAllWindowProperties(window);
  screen->DestroyWindow(window);
  // After the screen's DestroyWindow, which can thus still read the optional attributes. This also
  // releases the cursor.
  DiscardWindowOptional(window);
  ChildBoxesFree(window);
}
