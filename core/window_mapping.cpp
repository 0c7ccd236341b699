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
#include "window.h"
#include "window_events.h"
#include "window_internal.h"

static bool RedirectMap(WindowRecord *window, ClientRecord *client) {
  if (window->overrideRedirect || !ParentRedirects(window)) return false;
  MapRequestEvent event = {};
  event.type = EventMapRequest;
  event.parent = window->parent->drawable.id;
  event.window = window->drawable.id;
  return RedirectToWindow(window->parent, &event, EventMaskSubstructureRedirect, client) == 1;
}

static void SendMapNotify(WindowRecord *window) {
  MapNotifyEvent event = {};
  event.type = EventMapNotify;
  event.window = window->drawable.id;
  event.overrideRedirect = window->overrideRedirect;
  SendWindowEvent(window, &event, nullptr);
}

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
  if (!window->mapped) return VisitSkipChildren;
  window->realized = 1;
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
  if (!window->realized) return VisitSkipChildren;
  ScreenRecord *screen = window->drawable.screen;
  window->realized = 0;
  window->visibility = VisibilityNotViewable;
  screen->UnmapWindow(window);
  ForgetWindowInEvents(window, false);
  if (window->viewable) {
    if (window->saveUnder) ViewableSaveUnderCount--;
    window->viewable = 0;
    if (window->backingStoreData && screen->SaveObscured)
      screen->SaveObscured(window, &window->clipList, 0, 0);
    screen->MarkUnmapped(window, walk->top, walk->fromConfigure);
    window->drawable.serialNumber = NextSerialNumber();
  }
  return VisitDescend;
}

void UnrealizeWindowTree(WindowRecord *window, bool fromConfigure) {
  UnrealizeWalk walk{window, fromConfigure};
  VisitWindowTree(window, UnrealizeOne, &walk);
}

// ---------------------------------------------------------------------------
// Mapping
// ---------------------------------------------------------------------------

static void MapRootWindow(WindowRecord *window) {
  ScreenRecord *screen = window->drawable.screen;
  window->mapped = 1;
  window->realized = 1;
  window->viewable = window->drawable.windowClass == WindowClassInputOutput;
  screen->MapWindow(window);
  if (screen->ClipChanged) screen->ClipChanged(window, 0, 0);
  if (screen->AfterTreeRevalidate) screen->AfterTreeRevalidate(nullptr, window, TreeChangeKind::Map);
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
  if (!window->parent->realized) return 0;
  RealizeWindowTree(window);
  if (window->viewable) {
    ScreenRecord *screen = window->drawable.screen;
    WindowRecord *layer = window;
    bool marked = screen->MarkOverlaps(window, window, &layer);
    bool dosave = CoreSaveUnders(screen) && screen->SaveUnderChange(layer, window->nextSibling);
    if (marked) {
      screen->WindowTreeRevalidate(layer->parent, layer, TreeChangeKind::Map);
      screen->ExposeAfterValidate(layer->parent);
    }
    if (dosave) screen->SaveUnderAfter(layer, window->nextSibling);
    if (marked && screen->AfterTreeRevalidate)
      screen->AfterTreeRevalidate(layer->parent, layer, TreeChangeKind::Map);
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
    if (!firstMapped) firstMapped = child;
    if (!parent->realized) continue;
    RealizeWindowTree(child);
    if (child->viewable) {
      if (screen->MarkMappedChildren)
        viewable.push_back(child);
      else
        marked |= screen->MarkOverlaps(child, child, nullptr);
      if (CoreSaveUnders(screen)) savePass = true;
    }
  }
  if (!viewable.empty()) marked |= screen->MarkMappedChildren(parent, viewable.data(), int(viewable.size()));
  if (!firstMapped) return;
  WindowRecord *layer = screen->WindowLayerOf(parent);
  if (marked) {
    WindowRecord *saved = nullptr;
    bool dosave = false;
    if (savePass) {
      for (WindowRecord *child = parent->firstChild; child; child = child->nextSibling) {
        if (CoreSaveUnders(screen)) dosave |= screen->SaveUnderChange(child, child->nextSibling);
        if (dosave && !saved) saved = child;
      }
    }
    screen->WindowTreeRevalidate(layer->parent, firstMapped, TreeChangeKind::Map);
    screen->ExposeAfterValidate(layer->parent);
    if (dosave) screen->SaveUnderAfter(layer, saved->nextSibling);
    if (screen->AfterTreeRevalidate) screen->AfterTreeRevalidate(layer->parent, firstMapped, TreeChangeKind::Map);
  }
  RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// Unmapping
// ---------------------------------------------------------------------------

int DoUnmapWindow(WindowRecord *window, bool fromConfigure) {
  if (!window->mapped || !window->parent) return 0;
  ScreenRecord *screen = window->drawable.screen;
  if (StructureEventsGoOut(window)) SendUnmapNotify(window, fromConfigure);
  bool wasViewable = window->viewable, wasRealized = window->realized;
  WindowRecord *layer = window;
  if (wasViewable && !fromConfigure) {
    window->validationData = UnmapValidationMarker;
    screen->MarkOverlaps(window, window->nextSibling, &layer);
    screen->MarkForValidate(layer->parent);
  }
  window->mapped = 0;
  if (window->realized) UnrealizeWindowTree(window, fromConfigure);
  if (wasViewable) {
    if (!fromConfigure) {
      screen->WindowTreeRevalidate(layer->parent, window, TreeChangeKind::Unmap);
      screen->ExposeAfterValidate(layer->parent);
    }
    if (CoreSaveUnders(screen) && screen->SaveUnderChange(layer, window->nextSibling))
      screen->SaveUnderAfter(layer, window->nextSibling);
    window->saveUnderInEffect = 0;
    if (!fromConfigure && screen->AfterTreeRevalidate)
      screen->AfterTreeRevalidate(layer->parent, window, TreeChangeKind::Unmap);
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
    WindowRecord *layer = screen->WindowLayerOf(window);
    WindowRecord *start = nullptr;
    if (marked) {
      if (layer->parent == window) {
        screen->MarkForValidate(window);
      } else {
        screen->MarkOverlaps(window, layer, nullptr);
        screen->MarkForValidate(layer->parent);
        for (WindowRecord *w = window; w != layer->parent; w = w->parent) screen->MarkForValidate(w);
        start = window->firstChild;
      }
      screen->WindowTreeRevalidate(layer->parent, start, TreeChangeKind::Unmap);
      screen->ExposeAfterValidate(layer->parent);
    }
    if (CoreSaveUnders(screen) && screen->SaveUnderChange(layer, layer)) screen->SaveUnderAfter(layer, layer);
    if (marked && screen->AfterTreeRevalidate)
      screen->AfterTreeRevalidate(layer->parent, start, TreeChangeKind::Unmap);
  }
  if (wasRealized) RefreshSpriteWindow();
}

// ---------------------------------------------------------------------------
// The save set of a closing client
// ---------------------------------------------------------------------------

void ApplySaveSetOnClose(ClientRecord *client) {
  for (int i = 0; i < client->saveSetCount; i++) {
    WindowRecord *window = client->saveSet[i];
    WindowRecord *ancestor = window->parent;
    while (ancestor && ClientIndexOfId(ancestor->drawable.id) == client->index)
      ancestor = ancestor->parent;
    if (!ancestor) continue;
    if (ancestor != window->parent) {
      int bw = window->borderWidth;
      ReparentWindowTo(window, ancestor, window->drawable.x - bw - ancestor->drawable.x,
                       window->drawable.y - bw - ancestor->drawable.y, client);
      if (window->mapped && !window->realized) window->mapped = 0;
    }
    DoMapWindow(window, client);
  }
  ServerFree(client->saveSet);
  client->saveSet = nullptr;
  client->saveSetCount = 0;
}
