// Multi-Buffering's buffer operations: making a window's buffers, showing
// one of them (with the update action for the one it replaces), painting
// the window's background into a buffer, the buffers' event selections and
// their Expose and UpdateNotify events.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "ext/multibuffer.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "request_io.h"
#include "window.h"
#include "window_events.h"

namespace {

// Shows, updates and reports on a window's buffers, relying on one rule: the drawable ID of the
// displayed buffer resolves to the window itself, while the other buffers' IDs resolve to their
// pixmaps. Creation makes the buffers in order and displays the first. A display request checks
// its IDs, applies the update action to the outgoing buffer, copies the new one into the window,
// sends UpdateNotify and then moves the ID mapping. Events go to the buffer's owner by ownerMask
// and to other clients by their selection records, with otherMask as their union for quick tests.
struct UpdateNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t buffer;
  uint32_t time;
  uint8_t pad[20];
};
static_assert(sizeof(UpdateNotifyEvent) == WirePacketSize);

// Offers events to the buffer's owner and to every selecting client.
void mbufDeliverEvents(Multibuffer *buffer, WireEvent *events, int count, uint32_t filter) {
  // The union of the masks spares the walk when nobody selected the event. Past this test each
  // client's own mask still decides what it is offered.
  if (!((buffer->ownerMask | buffer->otherMask) & filter)) return;
  ClientRecord *owner = ClientTable[ClientIndexOfId(buffer->id)];
  TryDeliverToClient(owner, events, count, buffer->ownerMask, filter, nullptr);
  for (MultibufferSelection *s = buffer->selections; s; s = s->next)
    TryDeliverToClient(ClientTable[ClientIndexOfId(s->resource)], events, count, s->mask, filter, nullptr);
}

// Takes the time from the set, so lastUpdate must be stored before the call.
void mbufSendUpdateNotify(Multibuffer *buffer) {
  UpdateNotifyEvent event = {};
  event.type = uint8_t(Mbuf.eventBase + 1);
  event.buffer = buffer->id;
  event.time = buffer->set->lastUpdate.milliseconds;
  WireEvent wire;
  std::memcpy(&wire, &event, sizeof wire);
  mbufDeliverEvents(buffer, &wire, 1, MultibufferUpdateMask);
}

// A scratch GC for drawing into the drawable, with graphics exposures as
// asked; null when none can be had.
GCRecord *CopyGC(DrawableHeader *drawable, bool exposures) {
  GCRecord *gc = BorrowScratchGC(drawable->depth, drawable->screen);
  if (!gc) return nullptr;
  uint32_t value = exposures;
  ChangeGCValues(gc, GCGraphicsExposures, &value);
  ValidateGCForDrawable(drawable, gc);
  return gc;
}

void Copy(DrawableHeader *source, DrawableHeader *destination, int width, int height) {
  if (GCRecord *gc = CopyGC(destination, false)) {
    // No exposures are wanted here; the returned region is held just so that it is freed.
    OwnedRegion unwanted(gc->ops->CopyArea(source, destination, gc, 0, 0, width, height, 0, 0));
    ReturnScratchGC(gc);
  }
}

// The window's contents kept in the buffer it no longer shows; what could
// not be copied (obscured parts) is exposed on that buffer.
void KeepWindowContents(WindowRecord *window, Multibuffer *previous) {
  int width = window->drawable.width, height = window->drawable.height;
  // Exposures are computed only when some client has selected them on this buffer.
  bool exposures = (previous->ownerMask | previous->otherMask) & MultibufferExposureMask;
  GCRecord *gc = CopyGC(&previous->pixmap->drawable, exposures);
  if (!gc) return;
  OwnedRegion exposed(
      gc->ops->CopyArea(&window->drawable, &previous->pixmap->drawable, gc, 0, 0, width, height, 0, 0));
  ReturnScratchGC(gc);
  if (!exposed) return;
  if (OwnedRegion shape{MakeWindowShapeRegion(window)}) {
    // The exposed region is relative to the window, the shape to the screen. For a window at
    // 100,50 a shape box starting at 110,60 moves to 10,10 before the two are intersected.
    miRegionShift(shape.get(), -window->drawable.x, -window->drawable.y);
    miRegionIntersect(exposed.get(), exposed.get(), shape.get());
    mbufSendExposures(previous, exposed.get());
  }
}

// Must run before the new buffer is copied into the window, because the untouched action saves
// what the window shows at that moment. The undefined action leaves the previous buffer's pixmap
// as it was.
void UpdatePrevious(MultibufferSet *set, Multibuffer *previous, Multibuffer *next) {
  WindowRecord *window = set->window;
  int width = window->drawable.width, height = window->drawable.height;
  switch (set->updateAction) {
    case MultibufferUpdateBackground:
      mbufPaintBackground(window, &previous->pixmap->drawable, 0, 0, width, height);
      break;
    case MultibufferUpdateUntouched: KeepWindowContents(window, previous); break;
    case MultibufferUpdateCopied: Copy(&next->pixmap->drawable, &previous->pixmap->drawable, width, height); break;
    default: break;
  }
}

// Makes buffer i of the set from its ID: its resources and its pixmap;
// false (with nothing of it left) when one cannot be had.
bool MakeBuffer(MultibufferSet *set, int i, uint32_t id) {
  WindowRecord *window = set->window;
  ScreenRecord *screen = window->drawable.screen;
  Multibuffer *buffer = &set->Buffers()[i];
  *buffer = {set, id, 0, 0, nullptr, i, 0, 0, nullptr};
  set->refCount += 1;  // a failed add takes it back through the delete procedure
  if (!AddResource(id, Mbuf.bufferType, buffer)) return false;
  PixmapRecord *pixmap = screen->CreatePixmap(screen, window->drawable.width, window->drawable.height,
                                              window->drawable.depth);
  if (pixmap) {
    // Buffer and pixmap share one ID under two resource types, so the ID serves both as a buffer
    // and as a drawable.
    pixmap->drawable.id = id;
    // A failed add has destroyed the pixmap through the drawable type.
    if (AddResource(id, Mbuf.drawableType, pixmap)) {
      buffer->pixmap = pixmap;
      return true;
    }
  }
  // Reached with no drawable resource left under this ID, so releasing the buffer resource is
  // enough to undo the reference taken above.
  ReleaseResourceOfType(id, Mbuf.bufferType, false);
  return false;
}

}  // namespace

// A parent-relative window takes the background of the nearest ancestor that has its own, with the
// tile origin moved so the pattern lines up. A window at 10,20 inside a parent gets tile origin
// -10,-20; if that parent is also parent-relative and sits at 5,5, it becomes -15,-25. Drawing
// still goes to the drawable passed in.
bool mbufPaintBackground(WindowRecord *window, DrawableHeader *drawable, int x, int y, int width, int height) {
  int tileX = 0, tileY = 0;
  while (window->backgroundKind == BackgroundParentRelative && window->parent) {
    tileX -= window->origin.x;
    tileY -= window->origin.y;
    window = window->parent;
  }
  if (window->backgroundKind != BackgroundPixel && window->backgroundKind != BackgroundPixmap) return false;
  GCRecord *gc = BorrowScratchGC(drawable->depth, drawable->screen);
  if (!gc) return false;
  if (window->backgroundKind == BackgroundPixel) {
    uintptr_t values[] = {window->background.pixel, FillSolid};
    ApplyGCValueList(gc, GCForeground | GCFillStyle, values, true);
  } else {
    // The values must stand in the order of their mask bits: fill style, tile, then the x and y
    // origins.
    uintptr_t values[] = {FillTiled, reinterpret_cast<uintptr_t>(window->background.pixmap), uintptr_t(tileX),
                          uintptr_t(tileY)};
    ApplyGCValueList(gc, GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, values, true);
  }
  ValidateGCForDrawable(drawable, gc);
  WireRectangle box = {int16_t(x), int16_t(y), uint16_t(width), uint16_t(height)};
  gc->ops->PolyFillRectangle(drawable, gc, 1, &box);
  ReturnScratchGC(gc);
  return true;
}

// The region must be in the buffer's own coordinates. Without boxes, without a selecting client or
// without memory, nothing is sent.
void mbufSendExposures(Multibuffer *buffer, BoxRegion *region) {
  int count = miRegionHasArea(region) ? miRegionBoxCount(region) : 0;
  if (!count || !((buffer->ownerMask | buffer->otherMask) & MultibufferExposureMask)) return;
  auto *events = static_cast<WireEvent *>(ServerAlloc(long(count) * long(sizeof(WireEvent))));
  if (!events) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < count; i++) {
    ExposeEvent event = {};
    event.type = EventExpose;
    event.window = buffer->id;
    event.x = uint16_t(boxes[i].x1);
    event.y = uint16_t(boxes[i].y1);
    event.width = uint16_t(boxes[i].x2 - boxes[i].x1);
    event.height = uint16_t(boxes[i].y2 - boxes[i].y1);
    // Counts the Expose events still to follow: three boxes get 2, 1 and 0, and the 0 tells the
    // client the series is complete.
    event.count = uint16_t(count - 1 - i);
    std::memcpy(&events[i], &event, sizeof event);
  }
  mbufDeliverEvents(buffer, events, count, MultibufferExposureMask);
  ServerFree(events);
}

// The window's old buffers go first, so they are lost even when the new set cannot be allocated.
// Fewer buffers than asked for is not an error: creation stops at the first failure and set->count
// tells how many exist.
int mbufCreateBuffers(WindowRecord *window, int count, const uint32_t *ids, int updateAction, int updateHint) {
  mbufDestroyBuffers(window);
  auto *set = static_cast<MultibufferSet *>(
      ServerAllocZeroed(long(sizeof(MultibufferSet)) + long(count) * long(sizeof(Multibuffer))));
  if (!set) return ErrorBadAlloc;
  // Held while the buffers are made, so that a failed one cannot free it.
  set->refCount = 1;
  if (!AddResource(window->drawable.id, Mbuf.setType, set)) return ErrorBadAlloc;
  set->window = window;
  set->displayed = -1;
  int made = 0;
  while (made < count && MakeBuffer(set, made, ids[made])) {
    // Buffer 0 is not painted, because it is displayed right away and its ID then draws into the
    // window.
    if (made > 0) mbufPaintBackground(window, &set->Buffers()[made].pixmap->drawable, 0, 0, window->drawable.width,
                                      window->drawable.height);
    set->count = ++made;
  }
  set->refCount -= 1;
  // This changes just the ID mapping and copies no pixels, so the window keeps its present
  // contents.
  if (made) mbufSetDisplayedBuffer(set, 0);
  set->updateAction = uint8_t(updateAction);
  set->updateHint = uint8_t(updateHint);
  set->windowMode = 0;
  set->lastUpdate = {0, 0};
  set->width = window->drawable.width;
  set->height = window->drawable.height;
  set->x = window->drawable.x;
  set->y = window->drawable.y;
  window->privates[Mbuf.windowPrivateIndex] = set;
  return ErrorSuccess;
}

// Gives the buffer's pixmap even for the displayed buffer, whose ID leads to the window instead.
// Valid indexes run from 0 to count - 1; others give null.
PixmapRecord *mbufBufferPixmap(WindowRecord *window, int index) {
  MultibufferSet *set = mbufSetOf(window);
  if (!set || index < 0 || index >= set->count) return nullptr;
  return set->Buffers()[index].pixmap;
}

void mbufDestroyBuffers(WindowRecord *window) {
  if (mbufSetOf(window)) ReleaseResourceOfType(window->drawable.id, Mbuf.setType, false);
  window->privates[Mbuf.windowPrivateIndex] = nullptr;
}

int mbufCollectBuffers(const uint32_t *ids, int count, MultibufferSet **sets, Multibuffer **buffers,
                       uint32_t *badId) {
  for (int i = 0; i < count; i++) {
    *badId = ids[i];
    buffers[i] = static_cast<Multibuffer *>(FindResourceByType(ids[i], Mbuf.bufferType));
    if (!buffers[i]) return Mbuf.errorBase + 0;
    sets[i] = buffers[i]->set;
    // Two buffers of one set cannot both be shown in its window. Here badId is the later of the
    // two, so the same ID given twice is a mismatch at its second place.
    for (int j = 0; j < i; j++)
      if (sets[j] == sets[i]) return ErrorBadMatch;
  }
  return ErrorSuccess;
}

int mbufDisplayBuffers(const uint32_t *ids, int count) {
  auto *sets = static_cast<MultibufferSet **>(ServerAlloc(long(count) * long(sizeof(MultibufferSet *))));
  auto *buffers = static_cast<Multibuffer **>(ServerAlloc(long(count) * long(sizeof(Multibuffer *))));
  uint32_t badId;
  // The whole list is checked before anything is drawn, so one bad ID leaves every window as it
  // was.
  int error = sets && buffers ? mbufCollectBuffers(ids, count, sets, buffers, &badId) : ErrorBadAlloc;
  if (!error) mbufPerformDisplay(sets, buffers, count);
  ServerFree(sets);
  ServerFree(buffers);
  return error;
}

void mbufPerformDisplay(MultibufferSet **sets, Multibuffer **buffers, int count) {
  // Taken once, so all sets displayed together report the same time.
  RefreshCurrentTime();
  for (int i = 0; i < count; i++) {
    MultibufferSet *set = sets[i];
    Multibuffer *next = buffers[i];
    WindowRecord *window = set->window;
    // A set whose window has gone shows nothing.  The buffer shown now
    // already draws straight into the window: of the update actions only
    // the background one changes what it shows.
    if (window && set->displayed == next->index) {
      if (set->updateAction == MultibufferUpdateBackground)
        mbufPaintBackground(window, &window->drawable, 0, 0, window->drawable.width, window->drawable.height);
    } else if (window) {
      // The order matters: the previous buffer is updated while the window still holds its
      // contents, and the mapping moves last, because set->displayed names the previous buffer
      // until then.
      if (set->displayed >= 0) UpdatePrevious(set, &set->Buffers()[set->displayed], next);
      Copy(&next->pixmap->drawable, &window->drawable, window->drawable.width, window->drawable.height);
    }
    set->lastUpdate = CurrentServerTime;
    mbufSendUpdateNotify(next);
    if (window) mbufSetDisplayedBuffer(set, next->index);
  }
}

// Gives the old buffer's ID its pixmap back before the new ID is pointed at the window. Going from
// 0 to 2, ID 0 leads to its pixmap again and ID 2 to the window; an index of -1 does the first
// half alone. No pixels are copied.
void mbufSetDisplayedBuffer(MultibufferSet *set, int index) {
  if (index == set->displayed) return;
  Multibuffer *buffers = set->Buffers();
  if (set->displayed >= 0) ReplaceResourceValue(buffers[set->displayed].id, Mbuf.drawableType, buffers[set->displayed].pixmap);
  if (index >= 0) ReplaceResourceValue(buffers[index].id, Mbuf.drawableType, set->window);
  set->displayed = index;
}

// Rebuilt from the list because a bit cannot simply be taken out of the union: if two clients
// select 0x8000 and one drops it, the other still needs it.
void mbufRecomputeOtherMask(Multibuffer *buffer) {
  buffer->otherMask = 0;
  for (MultibufferSelection *s = buffer->selections; s; s = s->next) buffer->otherMask |= s->mask;
}

int mbufSelectInput(Multibuffer *buffer, ClientRecord *client, uint32_t mask) {
  if (mask & ~MultibufferEventMasks) return FailRequest(client, ErrorBadValue, mask);
  // The client whose ID range holds the buffer keeps its mask in the buffer itself and has no
  // selection record.
  if (ClientIndexOfId(buffer->id) == client->index) {
    buffer->ownerMask = mask;
    return ErrorSuccess;
  }
  for (MultibufferSelection *s = buffer->selections; s; s = s->next) {
    if (ClientIndexOfId(s->resource) != client->index) continue;
    if (!mask) {
      // The selection is gone after this call, so the function returns without touching it or its
      // next pointer again.
      ReleaseResourceOfType(s->resource, Mbuf.selectionType, false);
      return ErrorSuccess;
    }
    s->mask = mask;
    mbufRecomputeOtherMask(buffer);
    return ErrorSuccess;
  }
  auto *selection = static_cast<MultibufferSelection *>(ServerAlloc(sizeof(MultibufferSelection)));
  if (!selection) return ErrorBadAlloc;
  // On the list first: a failed add unlinks and frees it.
  *selection = {buffer->selections, FakeClientID(client->index), mask, buffer};
  buffer->selections = selection;
  buffer->otherMask |= mask;
  return AddResource(selection->resource, Mbuf.selectionType, selection) ? ErrorSuccess : ErrorBadAlloc;
}
