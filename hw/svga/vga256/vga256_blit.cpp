// Copies on the banked screen: the copy blit core, which walks the boxes in
// an order safe for overlap and hands each to the box copier that suits
// where its two sides lie; the core dispatch; CopyArea, CopyPlane and the
// bitmap-to-pixels plane copy.
#include "cfb.h"
#include "diagnostics.h"
#include "drawable.h"
#include "vga256.h"
#include "vga256_stipple_rows.h"
#include "vga256_target.h"

namespace {

// Picks the blit core from the raster op and plane mask. Only the low eight bits of the mask
// count, so 0xFF and 0xFFFFFFFF both mean every plane, while GXcopy under 0x0F goes to the general
// core, which can merge.
vga256BlitCoreProc CoreOf(int rop, uint32_t planeMask) {
  if ((planeMask & 0xFF) != 0xFF) return vga256BlitGeneral;
  if (rop == GXcopy) return Vga256LowLevelProcs.blitCopy;
  if (rop == GXxor) return vga256BlitXor;
  if (rop == GXor) return vga256BlitOr;
  return vga256BlitGeneral;
}

// The box copiers return without drawing unless the op is GXcopy with every plane, so they suit
// only requests that CoreOf sends to the copy core.
vga256CopyBoxProc CopierFor(bool sourceBanked, bool destinationBanked) {
  if (sourceBanked) return destinationBanked ? Vga256LowLevelProcs.copyBox : vga256ReadRowsToBuffer;
  return destinationBanked ? vga256WriteRowsFromBuffer : vga256CopyBoxUnbanked;
}

}  // namespace

void vga256BlitCopy(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                    const WirePoint *points, uint32_t planeMask, uint32_t) {
  const cfbBlitSchedule order(source, destination, region, points);
  // An empty schedule leaves before the two video memory flags are touched.
  if (order.count == 0) return;
  const Vga256Target s = vga256TargetOf(source), d = vga256TargetOf(destination);
  SourceInVideoMemory = s.banked;
  DestInVideoMemory = d.banked;
  // Which sides are banked is fixed for the whole call, so one copier serves all the boxes.
  const vga256CopyBoxProc copy = CopierFor(s.banked, d.banked);
  // Walking upward, both strides are negated.
  const int yDirection = order.up ? -1 : 1, xDirection = order.left ? -1 : 1;
  for (int i = 0; i < order.count; ++i) {
    const RegionBox &b = order.boxes[i];
    // The bases stay unnegated: RowStart takes a negative stride as a request for the box's last
    // row. With y 10, height 5 and stride -1024 it computes row -14, and -14 * -1024 lands on row
    // 14. Negating both strides together also keeps them equal, which vga256CopyBoxOneWindow
    // requires.
    copy(d.base, s.base, yDirection * s.stride, yDirection * d.stride, order.points[i].x, order.points[i].y, b.x1,
         b.y1, b.x2 - b.x1, b.y2 - b.y1, xDirection, yDirection, rop, planeMask);
  }
}

void vga256BlitDispatch(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                        const WirePoint *points, uint32_t planeMask) {
  CoreOf(rop, planeMask)(source, destination, rop, region, points, planeMask, 0);
}

BoxRegion *vga256CopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                          int sourceY, int width, int height, int destinationX, int destinationY) {
  return cfbBlitWithClip<8>(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                            CoreOf(gc->function, gc->planeMask), 0);
}

// The source must be a pixmap, since its header is cast to the whole record. Rop and plane mask
// are ignored here; the painter works from cfbStippleCache, which must be set up beforehand.
void vga256CopyPlaneFromBitmap(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                               const WirePoint *points, uint32_t, uint32_t) {
  cfb_stipple::CopyBitmapBoxes(vga256::BankedRows{vga256DestinationOf(destination)},
                               reinterpret_cast<PixmapRecord *>(source), region, points,
                               cfb_stipple::Painter{cfbStippleCache, true});
}

BoxRegion *vga256CopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane) {
  // A single window on either side is enough to take the banked path below.
  if (source->type == DrawablePixmap && destination->type == DrawablePixmap)
    return cfb8CopyPlane(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY, plane);
  BoxRegion *exposed = nullptr;
  // A false result means no core took this pair of depths, and exposed is then not returned.
  if (cfbCopyPlaneWithCores<8>({Vga256LowLevelProcs.copyPlaneFromBitmap, vga256CopyPlaneToBitmap}, source,
                               destination, gc, sourceX, sourceY, width, height, destinationX, destinationY, plane,
                               &exposed))
    return exposed;
  PrintError("vga256CopyPlane(). Unhandled combinations of bitsPerPixel\n");
  return nullptr;
}
