// The clipping of PolyFillRectangle that every frame buffer shares: the
// request's rectangles, moved by the drawable's origin in 32 bits, cut to a
// clip region into one list of boxes handed to a box procedure in one call.
#pragma once
#include <cstdint>

#include "region.h"
#include "x_protocol.h"

struct DrawableHeader;
struct GCRecord;

// The box procedures of the frame buffers: boxes non-empty, in the
// coordinates of the drawable's pixels (screen coordinates for a window).
using miBoxFillProc = void (*)(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);

// Boxes held on the stack; larger requests take a block from ServerAlloc.
constexpr int miFillLocalBoxes = 1024;
// Above this many candidate boxes a request draws nothing, as if memory ran
// out: the buffer's byte count stays well inside 32 bits.
constexpr int64_t miFillMaxBoxes = int64_t(1) << 26;

// Each rectangle at (x + dx, y + dy), the sums and far edges formed in 32
// bits, cut to the clip's extents and then to each of its boxes in list
// order; the non-empty pieces go to `out` in request order.  `out` holds
// count x miRegionBoxCount(clip) boxes.  Returns how many were kept.
int miClipRectangles(const BoxRegion *clip, int32_t dx, int32_t dy, int count, const WireRectangle *rectangles,
                     RegionBox *out);

// PolyFillRectangle's clipping for any frame buffer: the rectangles
// (drawable-relative, left unchanged) are clipped to `clip` and, when any
// box is left, `fill` is called once with all of them.  Nothing is drawn
// when the box buffer cannot be had.
void miFillRectanglesClipped(DrawableHeader *drawable, GCRecord *gc, const BoxRegion *clip, int count,
                             const WireRectangle *rectangles, miBoxFillProc fill);
