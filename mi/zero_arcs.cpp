// The generic thin PolyArc: each arc's points listed by the shared quadrant
// walk (solid) or sorted into dashes along the arc (dashed), then drawn
// through the GC's PolyPoint, or as one-pixel spans when the line is dashed
// or the fill is not solid.  Large ellipses go to the wide-arc code.
#include <algorithm>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_arcs.h"
#include "mi_drawing.h"
#include "mi_zero_line_walk.h"
#include "zero_arc_dashes.h"

miPoint32 *miZeroArcListPoints(const WireArc &arc, miPoint32 *points) {
  miZeroArcWalk(arc, 0, 0, [&points](int64_t x, int64_t y) { *points++ = {int32_t(x), int32_t(y)}; });
  return points;
}

namespace {

// Draws a list of points (drawable coordinates) with the GC: points outside
// the drawable are left out, so none wraps on its way to 16 bits.
void DrawPoints(DrawableHeader *drawable, GCRecord *gc, const miPoint32 *points, int count, bool spans,
                WirePoint *scratch, int32_t *widths) {
  int n = 0;
  const int ox = gc->translate ? drawable->x : 0, oy = gc->translate ? drawable->y : 0;
  for (int i = 0; i < count; ++i) {
    const miPoint32 p = points[i];
    if (p.x < 0 || p.y < 0 || p.x >= drawable->width || p.y >= drawable->height) continue;
    scratch[n++] = spans ? WirePoint{int16_t(p.x + ox), int16_t(p.y + oy)} : WirePoint{int16_t(p.x), int16_t(p.y)};
  }
  if (!n) return;
  if (spans)
    gc->ops->PaintSpans(drawable, gc, n, scratch, widths, false);
  else
    gc->ops->PolyPoint(drawable, gc, CoordModeOrigin, n, scratch);
}

void SetForeground(DrawableHeader *drawable, GCRecord *gc, uint32_t pixel) {
  uintptr_t value = pixel;
  ApplyGCValueList(gc, GCForeground, &value, false);
  ValidateGCForDrawable(drawable, gc);
}

}  // namespace

void miPolyArcZeroWidth(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  int64_t most = 0;
  for (int i = 0; i < count; ++i) {
    const WireArc &arc = arcs[i];
    if (!miArcFitsIntegers(arc)) {
      miPolyArcWide(drawable, gc, 1, &arcs[i]);
      continue;
    }
    const int64_t big = std::max(arc.width, arc.height), small = std::min(arc.width, arc.height);
    most = std::max<int64_t>(most, big + small / 2);
  }
  if (!most) return;
  const bool dashed = gc->lineStyle != LineSolid;
  const bool spans = dashed || gc->fillStyle != FillSolid;
  // Cap style NotLast leaves each arc's final point out, as it does a
  // line's: solid arcs are then listed in order along the arc too.
  const bool notLast = gc->capStyle == CapNotLast;
  const bool ordered = dashed || notLast;
  // Room for the points of the largest arc: four quadrants of `most` each,
  // formed in 64 bits; arcs listed in order are listed by quadrant first,
  // then dealt to the even and the odd dashes.
  const int64_t capacity = most + 1, all = 4 * capacity, room = ordered ? 3 * all : all;
  auto *points = static_cast<miPoint32 *>(ServerAlloc(long(room * int64_t(sizeof(miPoint32)))));
  auto *scratch = static_cast<WirePoint *>(ServerAlloc(long(all * int64_t(sizeof(WirePoint)))));
  auto *widths = spans ? static_cast<int32_t *>(ServerAlloc(long(all * int64_t(sizeof(int32_t))))) : nullptr;
  if (!points || !scratch || (spans && !widths)) {
    ServerFree(points);
    ServerFree(scratch);
    ServerFree(widths);
    return;
  }
  if (spans) std::fill(widths, widths + all, 1);
  mi_zero_arc_dashes::Dashes dash;
  if (dashed) dash.Start(gc);
  const uint32_t foreground = gc->foreground;
  miPoint32 *even = points + all, *odd = points + 2 * all;
  for (int i = 0; i < count; ++i) {
    const WireArc &arc = arcs[i];
    if (!miArcFitsIntegers(arc)) continue;
    const bool partial = arc.angle2 != 0 && arc.angle2 > -FullCircle && arc.angle2 < FullCircle;
    if (!dashed && !(notLast && partial)) {
      DrawPoints(drawable, gc, points, int(miZeroArcListPoints(arc, points) - points), spans, scratch, widths);
      continue;
    }
    if (!dashed) dash.StartSolid(true);
    int evenCount = 0, oddCount = 0;
    dash.skipLast = i + 1 < count;
    mi_zero_arc_dashes::ListDashedPoints(arc, dash, points, int(capacity), even, &evenCount, odd, &oddCount);
    dash.skipStart = true;
    DrawPoints(drawable, gc, even, evenCount, spans, scratch, widths);
    if (gc->lineStyle != LineDoubleDash || !oddCount) continue;
    const bool recolour = gc->fillStyle == FillSolid || gc->fillStyle == FillStippled;
    if (recolour) SetForeground(drawable, gc, gc->background);
    DrawPoints(drawable, gc, odd, oddCount, spans, scratch, widths);
    if (recolour) SetForeground(drawable, gc, foreground);
  }
  ServerFree(points);
  ServerFree(scratch);
  ServerFree(widths);
}
