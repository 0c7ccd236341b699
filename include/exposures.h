// Exposure reports: repainting what became visible in a window and the
// Expose, GraphicsExpose and NoExpose events that report it.
#pragma once
#include <cstdint>

#include "region.h"

struct ClientRecord;
struct WindowRecord;

// A report of more boxes than this is painted and sent as its bounding box.
constexpr int ExposureBoxLimit = 25;

// One Expose per box, each moved by (-dx, -dy), counts running down to 0.
void miSendExposeEvents(WindowRecord *window, BoxRegion *region, int dx, int dy);
// One GraphicsExpose per box of the region, or one NoExpose without one.
void miSendGraphicsExposeEvents(ClientRecord *client, BoxRegion *region, uint32_t drawable, int major,
                                int minor);
// Repaints region (screen coordinates; left empty) with the background and
// reports it, with the caller's other area, to the Exposure selectors.
void miWindowExposeRegion(WindowRecord *window, BoxRegion *region, BoxRegion *other);

struct DrawableHeader;
struct GCRecord;

// The destination areas (drawable coordinates) a copy could not fill from
// its source, painted with the destination window's background; a new
// region when the GC asks for graphics exposures, else null.  plane is 0
// for CopyArea.
BoxRegion *miHandleCopyExposures(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int srcX,
                                 int srcY, int width, int height, int dstX, int dstY, uint32_t plane);
// Paints a region (screen coordinates) of a window with its background
// (what 0) or its border (what 1) through a GC.
void miWindowPaintViaGC(WindowRecord *window, BoxRegion *region, int what);
// Clears a whole drawable to the GC's background pixel.
void miDrawableClear(DrawableHeader *drawable, GCRecord *gc);
// The delete procedure of the per-screen painting GCs.
int miFreeExposureGC(void *value, uint32_t id);
