// Exposures: repainting the newly visible part of a window and reporting it
// as Expose events to the clients that selected Exposure, and the
// GraphicsExpose or NoExpose report of a copy.
#include "allocator.h"
#include "client.h"
#include "event_delivery.h"
#include "exposures.h"
#include "screen.h"
#include "window.h"
#include "window_events.h"

// Turns regions into exposure events, one per box, in a temporary array freed after delivery. For
// a window, miWindowExposeRegion drives the work: the backing store restores what it can, an
// over-long report is widened to one box, the background is painted, and miSendExposeEvents
// reports what remains. For a copy, miSendGraphicsExposeEvents answers the one client directly.
// Regions for windows are in screen coordinates, and the window's origin is subtracted on sending.
void miSendExposeEvents(WindowRecord *window, BoxRegion *region, int dx, int dy) {
  int count = miRegionBoxCount(region);
  if (count == 0 || !miRegionHasArea(region)) return;
  auto *events = static_cast<ExposeEvent *>(ServerAlloc(long(count) * sizeof(ExposeEvent)));
  if (!events) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < count; i++) {
    ExposeEvent &e = events[i];
    e = {};
    e.type = EventExpose;
    e.window = window->drawable.id;
    e.x = uint16_t(boxes[i].x1 - dx);
    e.y = uint16_t(boxes[i].y1 - dy);
    e.width = uint16_t(boxes[i].x2 - boxes[i].x1);
    e.height = uint16_t(boxes[i].y2 - boxes[i].y1);
    // Counts the events still to come: three boxes give 2, 1, 0, so a client can wait for 0 and
    // redraw once.
    e.count = uint16_t(count - i - 1);
  }
  DeliverWindowEvent(window, reinterpret_cast<WireEvent *>(events), count, nullptr);
  ServerFree(events);
}

void miSendGraphicsExposeEvents(ClientRecord *client, BoxRegion *region, uint32_t drawable, int major,
                                int minor) {
  // A null or empty region falls through to the single NoExpose at the end.
  if (region && miRegionHasArea(region)) {
    int count = miRegionBoxCount(region);
    auto *events = static_cast<GraphicsExposeEvent *>(ServerAlloc(long(count) * sizeof(GraphicsExposeEvent)));
    if (!events) return;
    const RegionBox *boxes = miRegionBoxArray(region);
    for (int i = 0; i < count; i++) {
      GraphicsExposeEvent &e = events[i];
      e = {};
      e.type = EventGraphicsExpose;
      e.drawable = drawable;
      // Sent unshifted, so the region must already be relative to the drawable.
      e.x = uint16_t(boxes[i].x1);
      e.y = uint16_t(boxes[i].y1);
      e.width = uint16_t(boxes[i].x2 - boxes[i].x1);
      e.height = uint16_t(boxes[i].y2 - boxes[i].y1);
      e.minorOpcode = uint16_t(minor);
      e.count = uint16_t(count - i - 1);
      e.majorOpcode = uint8_t(major);
    }
    TryDeliverToClient(client, reinterpret_cast<WireEvent *>(events), count, 0, 0, nullptr);
    ServerFree(events);
    return;
  }
  NoExposeEvent event = {};
  event.type = EventNoExpose;
  event.drawable = drawable;
  event.minorOpcode = uint16_t(minor);
  event.majorOpcode = uint8_t(major);
  TryDeliverToClient(client, reinterpret_cast<WireEvent *>(&event), 1, 0, 0, nullptr);
}

// Widens an over-long report to its bounding box; the area painted widens
// with it when the report is the area to paint.
static BoxRegion *CompactExposures(WindowRecord *window, BoxRegion *region, BoxRegion *exposures,
                                   OwnedRegion *temporary) {
  // Copied by value, because the resets below rewrite the region these bounds belong to.
  RegionBox box = *miRegionBounds(exposures);
  ScreenRecord *screen = window->drawable.screen;
  // One region serves as both paint area and report here. The report needs its own copy, since the
  // paint area is cut to the clip list below; the caller's `temporary` keeps that copy alive after
  // the return.
  if (region && exposures == region) {
    *temporary = NewOwnedRegion(&box);
    exposures = temporary->get();
    miRegionResetToBox(region, &box);
  } else {
    miRegionResetToBox(exposures, &box);
    if (region) miRegionUnite(region, region, exposures);
  }
  if (region) miRegionIntersect(region, region, &window->clipList);
  if (window->backingStoreData && screen->ClearBackingArea) {
    OwnedRegion unwanted(screen->ClearBackingArea(window, box.x1 - window->drawable.x, box.y1 - window->drawable.y,
                                                  box.x2 - box.x1, box.y2 - box.y1, false));
  }
  return exposures;
}

// Paints and then empties `region`; `other` is only reported, and comes back holding the union
// with the exposures.
void miWindowExposeRegion(WindowRecord *window, BoxRegion *region, BoxRegion *other) {
  ScreenRecord *screen = window->drawable.screen;
  BoxRegion *exposures = region;
  // What the backing store could not restore comes back as a new region,
  // ours to free, or as the region itself.
  OwnedRegion restored;
  if (window->backingStoreData && region && screen->RestoreExposed) {
    exposures = screen->RestoreExposed(window, region);
    if (exposures != region) restored.reset(exposures);
  }
  bool regionHas = region && miRegionHasArea(region);
  bool exposuresHas = exposures && miRegionHasArea(exposures);
  if (!regionHas && !exposuresHas && !other) return;
  // Without interest only the reporting is skipped; the background is still painted.
  bool interested = (window->eventMask | WindowOtherClientMasks(window)) & EventMaskExposure;
  if (other) {
    if (exposures) miRegionUnite(other, other, exposures);
    exposures = other;
  }
  OwnedRegion temporary;
  if (interested && miRegionBoxCount(exposures) > ExposureBoxLimit)
    exposures = CompactExposures(window, region, exposures, &temporary);
  // Painted before the events go out, so that a client's redrawing lands on top of the background.
  // The area is tested again because compacting may have clipped it to nothing.
  if (region && miRegionHasArea(region)) screen->PaintBackground(window, region, 0);
  if (interested && miRegionHasArea(exposures))
    miSendExposeEvents(window, exposures, window->drawable.x, window->drawable.y);
  if (region) miRegionClear(region);
}
