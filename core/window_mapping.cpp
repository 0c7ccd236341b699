// Mapping and unmapping: MapWindow, MapSubwindows, UnmapWindow and
// UnmapSubwindows with MapRequest redirection and the structure events,
// realizing and unrealizing subtrees, and the save set of a closing client.
// The screen's window-tree slots are called in the fixed order: mark,
// save-under change, revalidate, expose, save-under after, after-revalidate.
#include <vector>

#include "allocator.h"
#include "client.h"
#include "event_delivery.h"
#include "screen.h"
#include "tree_change.h"
#include "window.h"
#include "window_events.h"
#include "window_internal.h"

// Maps and unmaps windows, singly or all children of a parent, and rescues the windows in a
// closing client's save set. A map is first offered to a redirecting client; if none takes it, the
// mapped flag is set, the notify event goes out, and the subtree is realized if the parent is
// realized. Where viewable windows change, a TreeChange carries the marked windows through
// revalidation, exposure and the finishing steps. Unmapping marks overlaps before it unrealizes
// the subtree, while the window still counts as viewable. The sprite window is refreshed last,
// when the tree has settled.
static bool RedirectMap(WindowRecord *window, ClientRecord *client) {
  if (window->overrideRedirect || !ParentRedirects(window)) return false;
  MapRequestEvent event = {};
  event.type = EventMapRequest;
  event.parent = window->parent->drawable.id;
  event.window = window->drawable.id;
  // The redirect is selected on the parent, so the event goes there. Any result but 1 means that
  // nobody took it and the caller maps the window itself.
  return RedirectToWindow(window->parent, &event, EventMaskSubstructureRedirect, client) == 1;
}

static void SendMapNotify(WindowRecord *window) {
  MapNotifyEvent event = {};
  event.type = EventMapNotify;
  event.window = window->drawable.id;
  event.overrideRedirect = window->overrideRedirect;
  SendWindowEvent(window, &event, nullptr);
}

// Callers test the event selections first and send this while the mapped flag is still set.
static void SendUnmapNotify(WindowRecord *window, bool fromConfigure) {
  UnmapNotifyEvent event = {};
  event.type = EventUnmapNotify;
  event.window = window->drawable.id;
  event.fromConfigure = fromConfigure;
  SendWindowEvent(window, &event, nullptr);
}

// ---------------------------------------------------------------------------
// Realizing
// ---------------------------------------------------------------------------

static int RealizeOne(WindowRecord *window, void *) {
  // An unmapped window hides its whole subtree: mapped windows below it stay unrealized until it
  // is mapped too.
  if (!window->mapped) return VisitSkipChildren;
  window->realized = 1;
  // An input-only window becomes realized but not viewable, so the save-under count and the
  // callers' marking pass it by.
  window->viewable = window->drawable.windowClass == WindowClassInputOutput;
  if (window->saveUnder && window->viewable) ViewableSaveUnderCount++;
  window->drawable.screen->MapWindow(window);
  return VisitDescend;
}

void RealizeWindowTree(WindowRecord *window) { VisitWindowTree(window, RealizeOne, nullptr); }

namespace {
struct UnrealizeWalk {
  WindowRecord *top;
  bool fromConfigure;
};
}  // namespace

static int UnrealizeOne(WindowRecord *window, void *data) {
  auto *walk = static_cast<UnrealizeWalk *>(data);
  // Nothing below an unrealized window is realized, so the walk can skip the subtree.
  if (!window->realized) return VisitSkipChildren;
  ScreenRecord *screen = window->drawable.screen;
  window->realized = 0;
  window->visibility = VisibilityNotViewable;
  screen->UnmapWindow(window);
  ForgetWindowInEvents(window, false);
  if (window->viewable) {
    // Tested before viewable is cleared, to balance the increment in RealizeOne.
    if (window->saveUnder) ViewableSaveUnderCount--;
    window->viewable = 0;
    // Revalidation comes only after the walk, so the clip list still describes what was visible
    // until now.
    if (window->backingStoreData && screen->SaveObscured)
      screen->SaveObscured(window, &window->clipList, 0, 0);
    screen->MarkUnmapped(window, walk->top, walk->fromConfigure);
    window->drawable.serialNumber = NextSerialNumber();
  }
  return VisitDescend;
}

void UnrealizeWindowTree(WindowRecord *window, bool fromConfigure) {
  UnrealizeWalk walk{window, fromConfigure};
  // Held for the whole walk, so that no replay starts while the subtree is half unrealized.
  // Handing back the earlier state keeps an outer hold in force.
  bool wasHeld = HoldReplay();
  VisitWindowTree(window, UnrealizeOne, &walk);
  ResumeReplay(wasHeld);
}

// ---------------------------------------------------------------------------
// Mapping
// ---------------------------------------------------------------------------

static void MapRootWindow(WindowRecord *window) {
  // A root has no parent to redirect the request or to be revalidated, so it is realized directly
  // and its children are not visited.
  ScreenRecord *screen = window->drawable.screen;
  window->mapped = 1;
  window->realized = 1;
  window->viewable = window->drawable.windowClass == WindowClassInputOutput;
  screen->MapWindow(window);
  if (screen->ClipChanged) screen->ClipChanged(window, 0, 0);
  if (screen->AfterTreeRevalidate) screen->AfterTreeRevalidate(nullptr, window, TreeChangeKind::Map);
  // The expose call gets a copy, which keeps the window's own clip list out of its reach.
  OwnedRegion copy = NewOwnedRegion();
  miRegionAssign(copy.get(), &window->clipList);
  screen->WindowExposeRegion(window, copy.get(), nullptr);
}

int DoMapWindow(WindowRecord *window, ClientRecord *client) {
  if (window->mapped) return 0;
  if (!window->parent) {
    MapRootWindow(window);
    return 0;
  }
  if (RedirectMap(window, client)) return 0;
  window->mapped = 1;
  if (StructureEventsGoOut(window)) SendMapNotify(window);
  // Below an unrealized parent only the flag and the event change; RealizeOne picks the window up
  // when the parent is realized.
  if (!window->parent->realized) return 0;
  RealizeWindowTree(window);
  if (window->viewable) {
    TreeChange change{window->drawable.screen, window};
    change.marked = change.screen->MarkOverlaps(window, window, &change.layer);
    change.Run(window->nextSibling, change.layer, TreeChangeKind::Map);
  }
  RefreshSpriteWindow();
  return 0;
}

void DoMapSubwindows(WindowRecord *parent, ClientRecord *client) {
  ScreenRecord *screen = parent->drawable.screen;
  bool marked = false, savePass = false;
  WindowRecord *firstMapped = nullptr;
  // The children that became viewable, top first, marked in one walk where
  // the screen can.
  std::vector<WindowRecord *> viewable;
  bool notifyParent = WindowSelects(parent, EventMaskSubstructureNotify);
  for (WindowRecord *child = parent->firstChild; child; child = child->nextSibling) {
    if (child->mapped || RedirectMap(child, client)) continue;
    child->mapped = 1;
    if (notifyParent || WindowSelects(child, EventMaskStructureNotify)) SendMapNotify(child);
    // The topmost newly mapped child, where revalidation starts. If it stays null, every child was
    // already mapped or redirected and nothing is left to do.
    if (!firstMapped) firstMapped = child;
    if (!parent->realized) continue;
    RealizeWindowTree(child);
    if (child->viewable) {
      // With the batch slot the children are collected and marked in one call after the loop;
      // without it each is marked here.
      if (screen->MarkMappedChildren)
        viewable.push_back(child);
      else
        marked |= screen->MarkOverlaps(child, child, nullptr);
      if (CoreSaveUnders(screen)) savePass = true;
    }
  }
  if (!viewable.empty()) marked |= screen->MarkMappedChildren(parent, viewable.data(), int(viewable.size()));
  if (!firstMapped) return;
  TreeChange change{screen, screen->WindowLayerOf(parent), marked};
  if (marked) {
    // Each newly mapped child has its own save-under pass.
    if (savePass) {
      for (WindowRecord *child = parent->firstChild; child; child = child->nextSibling) {
        if (CoreSaveUnders(screen)) change.saveUnders |= screen->SaveUnderChange(child, child->nextSibling);
        // Keeps the sibling below the first child with which a change was reported: if that is the
        // second of four children, the third is kept.
        if (change.saveUnders && !change.saveUndersFrom) change.saveUndersFrom = child->nextSibling;
      }
    }
    change.Revalidate(firstMapped, TreeChangeKind::Map);
    change.Expose();
    change.Finish(firstMapped, TreeChangeKind::Map);
  }
  RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// Unmapping
// ---------------------------------------------------------------------------

int DoUnmapWindow(WindowRecord *window, bool fromConfigure) {
  // A root window can't be unmapped, which DestroyWindowResource relies on when it calls this for
  // any window.
  if (!window->mapped || !window->parent) return 0;
  ScreenRecord *screen = window->drawable.screen;
  if (StructureEventsGoOut(window)) SendUnmapNotify(window, fromConfigure);
  // Unrealizing clears both flags, so the later steps need these copies.
  bool wasViewable = window->viewable, wasRealized = window->realized;
  // A window unmapped to be configured is revalidated by the configure.
  TreeChange change{screen, window, wasViewable && !fromConfigure};
  if (change.marked) {
    // The marker tells validation that this window is going away. It and the overlap marks must be
    // set before the mapped flag is cleared.
    window->validationData = UnmapValidationMarker;
    screen->MarkOverlaps(window, window->nextSibling, &change.layer);
    screen->MarkForValidate(change.layer->parent);
  }
  window->mapped = 0;
  if (window->realized) UnrealizeWindowTree(window, fromConfigure);
  if (wasViewable) {
    // The save-unders follow the revalidation here: they see the window gone.
    change.Revalidate(window, TreeChangeKind::Unmap);
    change.Expose();
    change.CheckSaveUnders(window->nextSibling);
    change.Finish(window, TreeChangeKind::Unmap);
    window->saveUnderInEffect = 0;
  }
  if (wasRealized && !fromConfigure) RefreshSpriteWindow();
  return 0;
}

// Unmaps the children from the bottom up; returns whether a viewable child
// was among them.
static bool UnmapChildren(WindowRecord *window) {
  ScreenRecord *screen = window->drawable.screen;
  WindowRecord *saver = SaverWindowOnTop(window);
  bool notifyParent = WindowSelects(window, EventMaskSubstructureNotify);
  bool marked = false;
  // The saver is the root's top child when set, so a walk from the bottom reaches it last and
  // leaves it mapped.
  for (WindowRecord *child = window->lastChild; child && child != saver; child = child->previousSibling) {
    if (!child->mapped) continue;
    if (notifyParent || WindowSelects(child, EventMaskStructureNotify)) SendUnmapNotify(child, false);
    if (child->viewable) {
      child->validationData = UnmapValidationMarker;
      marked = true;
    }
    child->mapped = 0;
    if (child->realized) UnrealizeWindowTree(child, false);
    if (window->viewable) {
      child->saveUnderInEffect = 0;
      if (child->backingStoreData && screen->SaveObscured)
        screen->SaveObscured(child, &child->clipList, 0, 0);
    }
  }
  return marked;
}

void DoUnmapSubwindows(WindowRecord *window) {
  if (!window->firstChild) return;
  ScreenRecord *screen = window->drawable.screen;
  bool wasRealized = window->realized;
  bool marked = UnmapChildren(window);
  if (window->viewable) {
    TreeChange change{screen, screen->WindowLayerOf(window), marked};
    WindowRecord *layer = change.layer;
    WindowRecord *start = nullptr;
    if (marked) {
      // If the layer is a child of this window, marking the window is enough and start stays null.
      // Otherwise the overlaps and the whole chain from the window up to the layer's parent are
      // marked, and revalidation starts at the first child.
      if (layer->parent == window) {
        screen->MarkForValidate(window);
      } else {
        screen->MarkOverlaps(window, layer, nullptr);
        screen->MarkForValidate(layer->parent);
        for (WindowRecord *w = window; w != layer->parent; w = w->parent) screen->MarkForValidate(w);
        start = window->firstChild;
      }
    }
    change.Revalidate(start, TreeChangeKind::Unmap);
    change.Expose();
    change.CheckSaveUnders(layer);
    change.Finish(start, TreeChangeKind::Unmap);
  }
  if (wasRealized) RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// The save set of a closing client
// ---------------------------------------------------------------------------

void ApplySaveSetOnClose(ClientRecord *client) {
  // Must run before the client's own windows are destroyed, since TearDownChildWindows would take
  // the saved windows inside them along.
  for (int i = 0; i < client->saveSetCount; i++) {
    WindowRecord *window = client->saveSet[i];
    WindowRecord *ancestor = window->parent;
    // Climbs past the closing client's windows: a window inside two nested frames of that client
    // ends up below the frames' parent.
    while (ancestor && ClientIndexOfId(ancestor->drawable.id) == client->index)
      ancestor = ancestor->parent;
    if (!ancestor) continue;
    if (ancestor != window->parent) {
      int bw = window->borderWidth;
      // Keeps the place on the screen: with the inside at 112, a border of 2 and the ancestor at
      // 10, the new x is 100.
      ReparentWindowTo(window, ancestor, window->drawable.x - bw - ancestor->drawable.x,
                       window->drawable.y - bw - ancestor->drawable.y, client);
      // Otherwise DoMapWindow would see the mapped flag and return without realizing the window.
      if (window->mapped && !window->realized) window->mapped = 0;
    }
    DoMapWindow(window, client);
  }
  ServerFree(client->saveSet);
  client->saveSet = nullptr;
  client->saveSetCount = 0;
}
