// Window attributes: ChangeWindowAttributes (and CreateWindow's value list)
// applied bit by bit from the lowest, and the GetWindowAttributes reply.
// Screen layers hear of the applied bits through ChangeWindowAttributes.
#include <cstring>

#include "client.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "privates.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "window_events.h"
#include "window_links.h"
#include "wire_layouts.h"

namespace {

constexpr uint32_t InputOnlyAttributes =
    CWWinGravity | CWOverrideRedirect | CWEventMask | CWDontPropagate | CWCursor;
constexpr uint32_t KnownAttributes = 0x7FFF;
constexpr uint32_t ParentRelativeValue = 1;

// What one pass over the value list carries from bit to bit.
struct AttributeChange {
  WindowRecord *window;
  ClientRecord *client;
  uint32_t applied = 0;  // the mask reported to the screen
  bool trimWanted = false;
  bool backgroundTouched = false;
  bool wasParentRelative = false;
};

void ReleaseBackgroundPixmap(WindowRecord *window) {
  if (window->backgroundKind == BackgroundPixmap)
    window->drawable.screen->FreePixmap(window->background.pixmap);
}

void ReleaseBorderPixmap(WindowRecord *window) {
  if (!window->borderPixelSet) window->drawable.screen->FreePixmap(window->border.pixmap);
}

// A pixmap for a background or border: the window's depth and screen.
int LookUpPixmap(AttributeChange &c, uint32_t id, PixmapRecord **out) {
  auto *pixmap = static_cast<PixmapRecord *>(FindResourceByType(id, ResourceTypePixmap));
  if (!pixmap) return ErrorBadPixmap;
  if (pixmap->drawable.depth != c.window->drawable.depth ||
      pixmap->drawable.screen != c.window->drawable.screen)
    return ErrorBadMatch;
  *out = pixmap;
  return 0;
}

int SetBackgroundPixmap(AttributeChange &c, uint32_t value) {
  WindowRecord *w = c.window;
  c.backgroundTouched = true;
  if (value == 0 || value == ParentRelativeValue) {
    if (value == ParentRelativeValue && w->parent && w->parent->drawable.depth != w->drawable.depth)
      return ErrorBadMatch;
    ReleaseBackgroundPixmap(w);
    if (!w->parent) {
      BuildRootTile(w);
    } else {
      w->backgroundKind = value ? BackgroundParentRelative : BackgroundNone;
    }
    return 0;
  }
  PixmapRecord *pixmap;
  if (int error = LookUpPixmap(c, value, &pixmap)) return error;
  ReleaseBackgroundPixmap(w);
  w->backgroundKind = BackgroundPixmap;
  w->background.pixmap = pixmap;
  pixmap->refCount++;
  return 0;
}

int SetBackgroundPixel(AttributeChange &c, uint32_t value) {
  c.backgroundTouched = true;
  ReleaseBackgroundPixmap(c.window);
  c.window->backgroundKind = BackgroundPixel;
  c.window->background.pixel = value;
  c.applied &= ~CWBackPixmap;
  return 0;
}

int SetBorderPixmap(AttributeChange &c, uint32_t value) {
  WindowRecord *w = c.window;
  if (value == 0) {  // CopyFromParent
    if (!w->parent || w->parent->drawable.depth != w->drawable.depth) return ErrorBadMatch;
    ReleaseBorderPixmap(w);
    w->border = w->parent->border;
    w->borderPixelSet = w->parent->borderPixelSet;
    if (w->borderPixelSet) {
      c.applied = (c.applied & ~CWBorderPixmap) | CWBorderPixel;
      return -1;  // reported as the pixel bit
    }
    w->border.pixmap->refCount++;
    return 0;
  }
  PixmapRecord *pixmap;
  if (int error = LookUpPixmap(c, value, &pixmap)) return error;
  ReleaseBorderPixmap(w);
  w->borderPixelSet = 0;
  w->border.pixmap = pixmap;
  pixmap->refCount++;
  return 0;
}

int SetBorderPixel(AttributeChange &c, uint32_t value) {
  ReleaseBorderPixmap(c.window);
  c.window->borderPixelSet = 1;
  c.window->border.pixel = value;
  c.applied &= ~CWBorderPixmap;
  return 0;
}

int SetBackingWord(AttributeChange &c, uint32_t value, uint32_t neutral, bool planes) {
  WindowRecord *w = c.window;
  if (!w->optional && value == neutral) return 0;
  if (!EnsureWindowOptional(w)) return ErrorBadAlloc;
  (planes ? w->optional->backingPlanes : w->optional->backingPixel) = value;
  if (value == neutral) c.trimWanted = true;
  return 0;
}

int SetSaveUnder(AttributeChange &c, uint32_t value) {
  WindowRecord *w = c.window;
  if (value > 1) return ErrorBadValue;
  ScreenRecord *screen = w->drawable.screen;
  if (w->parent && value != w->saveUnder && w->viewable && CoreSaveUnders(screen)) {
    ViewableSaveUnderCount += w->saveUnder ? -1 : 1;
    w->saveUnder = value;
    WindowRecord *layerParent = w->firstChild ? screen->WindowLayerOf(w)->parent : w;
    if (screen->SaveUnderChange(layerParent, w->nextSibling))
      screen->SaveUnderAfter(layerParent, w->nextSibling);
  } else {
    w->saveUnder = value;
  }
  return 0;
}

int SetColormap(AttributeChange &c, uint32_t value) {
  WindowRecord *w = c.window;
  uint32_t id = value;
  if (id == 0) {  // CopyFromParent
    bool sameVisual = w->parent && (!w->optional || w->optional->visual == EffectiveVisual(w->parent));
    id = sameVisual ? EffectiveColormap(w->parent) : 0;
    if (id == 0) return ErrorBadMatch;
  }
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(id, ResourceTypeColormap));
  if (!colormap) return ErrorBadColor;
  if (ColormapVisual(colormap) != EffectiveVisual(w) || ColormapScreen(colormap) != w->drawable.screen)
    return ErrorBadMatch;
  if (id == EffectiveColormap(w)) {
    if (value == 0) c.trimWanted = true;
    return 0;
  }
  // Children that inherit keep the colormap they had.
  if (!EnsureWindowOptional(w)) return ErrorBadAlloc;
  for (WindowRecord *child = w->firstChild; child; child = child->nextSibling)
    if (!child->optional && !EnsureWindowOptional(child)) return ErrorBadAlloc;
  w->optional->colormap = id;
  for (WindowRecord *child = w->firstChild; child; child = child->nextSibling)
    if (child->optional->colormap == id) TrimWindowOptional(child);
  ColormapNotifyEvent event = {};
  event.type = EventColormapNotify;
  event.window = w->drawable.id;
  event.colormap = id;
  event.isNew = 1;
  event.state = IsColormapInstalled(id);
  DeliverWindowEvent(w, reinterpret_cast<WireEvent *>(&event), 1, nullptr);
  if (value == 0) c.trimWanted = true;
  return 0;
}

int SetCursor(AttributeChange &c, uint32_t value) {
  WindowRecord *w = c.window;
  CursorRecord *cursor = nullptr;
  if (value == 0) {
    if (!w->parent) cursor = RootCursorOf();
  } else {
    cursor = static_cast<CursorRecord *>(FindResourceByType(value, ResourceTypeCursor));
    if (!cursor) return ErrorBadCursor;
  }
  if (cursor == EffectiveCursor(w)) return 0;
  // Children that inherit keep the cursor they had.
  for (WindowRecord *child = w->firstChild; child; child = child->nextSibling)
    if (!child->optional && !child->cursorNone && !EnsureWindowOptional(child)) return ErrorBadAlloc;
  CursorRecord *old = nullptr;
  if (!cursor) {
    w->cursorNone = 1;
    if (w->optional) {
      old = w->optional->cursor;
      w->optional->cursor = nullptr;
      c.trimWanted = true;
    }
  } else {
    if (!EnsureWindowOptional(w)) return ErrorBadAlloc;
    old = w->optional->cursor;
    w->optional->cursor = cursor;
    ReferenceCursor(cursor);
    w->cursorNone = 0;
    for (WindowRecord *child = w->firstChild; child; child = child->nextSibling)
      if (child->optional && child->optional->cursor == cursor) TrimWindowOptional(child);
  }
  if (w->realized) RecheckSpriteCursor(w);
  if (old) ReleaseCursor(old, 0);
  return 0;
}

// One bit of the value list: 0 applied, -1 applied under another bit,
// else the error that ends the list (it reports the bit's value).
int ApplyOne(AttributeChange &c, uint32_t bit, uint32_t value) {
  WindowRecord *w = c.window;
  switch (bit) {
    case CWBackPixmap: return SetBackgroundPixmap(c, value);
    case CWBackPixel: return SetBackgroundPixel(c, value);
    case CWBorderPixmap: return SetBorderPixmap(c, value);
    case CWBorderPixel: return SetBorderPixel(c, value);
    case CWBitGravity:
      if (value > GravityStatic) return ErrorBadValue;
      w->bitGravity = value;
      return 0;
    case CWWinGravity:
      if (value > GravityStatic) return ErrorBadValue;
      w->windowGravity = value;
      return 0;
    case CWBackingStore:
      if (value > BackingStoreAlways) return ErrorBadValue;
      w->backingStore = value;
      w->forcedBackingStore = 0;
      return 0;
    case CWBackingPlanes: return SetBackingWord(c, value, ~0u, true);
    case CWBackingPixel: return SetBackingWord(c, value, 0, false);
    case CWOverrideRedirect:
      if (value > 1) return ErrorBadValue;
      w->overrideRedirect = value;
      return 0;
    case CWSaveUnder: return SetSaveUnder(c, value);
    case CWEventMask: return SelectWindowEvents(w, c.client, value);
    case CWDontPropagate: {
      bool trim = false;
      int error = SetDoNotPropagateMask(w, value, &trim);
      c.trimWanted |= trim;
      return error;
    }
    case CWColormap: return SetColormap(c, value);
    case CWCursor: return SetCursor(c, value);
  }
  return 0;
}

void RepaintBorder(WindowRecord *window) {
  ScratchRegion border;
  miRegionSubtract(border.get(), &window->borderClip, &window->insideRegion);
  window->drawable.screen->PaintBorder(window, border.get(), 1);
}

}  // namespace

bool CoreSaveUnders(const ScreenRecord *screen) { return screen->saveUnderSupport == SaveUnderByCore; }

ErrorReport ApplyWindowAttributes(WindowRecord *window, uint32_t valueMask, const uint32_t *values,
                                  ClientRecord *client) {
  if (window->drawable.windowClass == WindowClassInputOnly && (valueMask & ~InputOnlyAttributes))
    return {ErrorBadMatch};
  AttributeChange c{window, client};
  c.wasParentRelative = window->backgroundKind == BackgroundParentRelative;
  ErrorReport refused;
  for (uint32_t rest = valueMask; rest; rest &= rest - 1) {
    uint32_t bit = rest & -rest;
    if (!(bit & KnownAttributes)) {
      refused = {ErrorBadValue, valueMask};
      break;
    }
    uint32_t value = *values++;
    int result = ApplyOne(c, bit, value);
    if (result > 0) {
      refused = {result, value};
      break;
    }
    if (result == 0) c.applied |= bit;
  }
  if (c.trimWanted) TrimWindowOptional(window);
  window->drawable.screen->ChangeWindowAttributes(window, c.applied);
  bool parentRelative = c.backgroundTouched &&
                        (c.wasParentRelative || window->backgroundKind == BackgroundParentRelative);
  if (((c.applied & (CWBorderPixmap | CWBorderPixel)) || parentRelative) && window->viewable &&
      WindowHasBorder(window))
    RepaintBorder(window);
  return refused;
}

// ---------------------------------------------------------------------------
// GetWindowAttributes
// ---------------------------------------------------------------------------

namespace {

struct WindowAttributesReply {
  uint8_t type, backingStore;
  uint16_t sequence;
  uint32_t length;
  uint32_t visual;
  uint16_t windowClass;
  uint8_t bitGravity, windowGravity;
  uint32_t backingPlanes, backingPixel;
  uint8_t saveUnder, mapIsInstalled, mapState, overrideRedirect;
  uint32_t colormap, allEventMasks, yourEventMask;
  uint16_t doNotPropagateMask, pad;
};
static_assert(sizeof(WindowAttributesReply) == 44);
static_assert(
    LayoutDescribes(CoreReplyLayout(OpGetWindowAttributes), 8, sizeof(WindowAttributesReply),
                    {WIRE_FIELD(WindowAttributesReply, visual), WIRE_FIELD(WindowAttributesReply, windowClass),
                     WIRE_FIELD(WindowAttributesReply, bitGravity), WIRE_FIELD(WindowAttributesReply, windowGravity),
                     WIRE_FIELD(WindowAttributesReply, backingPlanes), WIRE_FIELD(WindowAttributesReply, backingPixel),
                     WIRE_FIELD(WindowAttributesReply, saveUnder), WIRE_FIELD(WindowAttributesReply, mapIsInstalled),
                     WIRE_FIELD(WindowAttributesReply, mapState), WIRE_FIELD(WindowAttributesReply, overrideRedirect),
                     WIRE_FIELD(WindowAttributesReply, colormap), WIRE_FIELD(WindowAttributesReply, allEventMasks),
                     WIRE_FIELD(WindowAttributesReply, yourEventMask),
                     WIRE_FIELD(WindowAttributesReply, doNotPropagateMask), WIRE_FIELD(WindowAttributesReply, pad)}));

}  // namespace

void FillWindowAttributesReply(WindowRecord *window, ClientRecord *client) {
  auto reply = ReplyFor<WindowAttributesReply>(client, (sizeof(WindowAttributesReply) - 32) / 4);
  reply.bitGravity = window->bitGravity;
  reply.windowGravity = window->windowGravity;
  reply.backingStore = window->forcedBackingStore && window->backingStore != BackingStoreAlways
                           ? BackingStoreNotUseful
                           : window->backingStore;
  reply.backingPlanes = EffectiveBackingPlanes(window);
  reply.backingPixel = EffectiveBackingPixel(window);
  reply.saveUnder = window->saveUnder;
  reply.overrideRedirect = window->overrideRedirect;
  reply.mapState = !window->mapped ? 0 : window->realized ? 2 : 1;
  reply.colormap = EffectiveColormap(window);
  reply.mapIsInstalled = reply.colormap ? IsColormapInstalled(reply.colormap) : 0;
  reply.yourEventMask = ClientEventMaskOnWindow(window, client);
  reply.allEventMasks = window->eventMask | WindowOtherClientMasks(window);
  reply.doNotPropagateMask = uint16_t(EffectiveDontPropagateMask(window));
  reply.windowClass = window->drawable.windowClass;
  reply.visual = EffectiveVisual(window);
  WriteReplyAs(client, OpGetWindowAttributes, sizeof reply, &reply);
}
