// Zero-width solid and dashed PolyLine and PolySegment, and PolyPoint, of the
// colour frame buffer: the shared clip-box walk with this build's run
// drawers, over every box of the composite clip or, for the one-rectangle
// operations, its one box.
#include "cfb.h"
#include "cfb_line_runs.h"
#include "drawable.h"
#include "gc.h"
#include "mi_zero_line_walk.h"

// Draws zero-width lines, segments and points by giving the shared walk two things: the clip boxes
// of the GC's composite clip and a set of run drawers bound to the drawable's memory. The
// foreground terms are taken as they stand in the GC's private, so the GC must be validated for
// the drawable before a call. The background terms are worked out from the GC on each call. The
// line entry points differ only in two choices passed down to Lines and Segments: dashed or solid,
// and one box or all.
template <int PSZ>
cfbLineRuns<PSZ> cfbLineRunsOf(DrawableHeader *drawable, GCRecord *gc) {
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  cfbLineRuns<PSZ> runs = {cfbTargetOf<PSZ>(drawable), {{priv->rrop, priv->andWord, priv->xorWord}, {}}};
  // Other line styles leave pair 1 empty, so nothing may be drawn through it for them.
  if (gc->lineStyle == LineDoubleDash)
    runs.pair[1].rop = cfbRopToAndXor<PSZ>(gc->function, gc->background, gc->planeMask, &runs.pair[1].andWord,
                                           &runs.pair[1].xorWord);
  return runs;
}

namespace {

miClipBoxes ClipOf(GCRecord *gc) { return miClipBoxesOf(cfbGCPrivateOf(gc)->compositeClip); }

// OneBox hands the walk a count of 1 whatever clip.count says, so the caller must first rule out
// an empty clip.
template <int PSZ, bool OneBox>
void Lines(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points, bool dashed) {
  const miClipBoxes clip = ClipOf(gc);
  cfbLineRuns<PSZ> runs = cfbLineRunsOf<PSZ>(drawable, gc);
  // The pattern is a local whose address is lent to the walk for this call; a null pointer there
  // means a solid line.
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  miZeroPolyLine<OneBox>(runs, clip.boxes, OneBox ? 1 : clip.count, drawable->x, drawable->y, mode, count, points,
                         gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
}

// Each segment carries both its ends, so unlike Lines there is no coordinate mode.
template <int PSZ, bool OneBox>
void Segments(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments, bool dashed) {
  const miClipBoxes clip = ClipOf(gc);
  cfbLineRuns<PSZ> runs = cfbLineRunsOf<PSZ>(drawable, gc);
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  miZeroPolySegment<OneBox>(runs, clip.boxes, OneBox ? 1 : clip.count, drawable->x, drawable->y, count, segments,
                            gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
}

}  // namespace

template <int PSZ>
void cfbPolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  Lines<PSZ, false>(drawable, gc, mode, count, points, false);
}

// Serves both dash styles: the GC's line style, read in cfbLineRunsOf, decides whether the
// background terms are filled in.
template <int PSZ>
void cfbPolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  Lines<PSZ, false>(drawable, gc, mode, count, points, true);
}

// With one clip box the walk visits a single box per line: a line inside it
// is one run, a line leaving it one clipped run.
template <int PSZ>
void cfbPolyLineOneRect(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  // An empty clip has no first box to clip against, so nothing is drawn.
  if (ClipOf(gc).count == 0) return;
  Lines<PSZ, true>(drawable, gc, mode, count, points, false);
}

template <int PSZ>
void cfbPolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  Segments<PSZ, false>(drawable, gc, count, segments, false);
}

template <int PSZ>
void cfbPolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  Segments<PSZ, false>(drawable, gc, count, segments, true);
}

template <int PSZ>
void cfbPolySegmentOneRect(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  if (ClipOf(gc).count == 0) return;
  Segments<PSZ, true>(drawable, gc, count, segments, false);
}

// Points use pair 0 alone, so the line style does not affect their pixels. An empty clip needs no
// test here, since its real count is passed on.
template <int PSZ>
void cfbPolyPoint(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  const miClipBoxes clip = ClipOf(gc);
  cfbLineRuns<PSZ> runs = cfbLineRunsOf<PSZ>(drawable, gc);
  miZeroPolyPoint(clip.boxes, clip.count, drawable->x, drawable->y, mode, count, points,
                  [&runs](int x, int y) { runs.Point(0, x, y); });
}

// The template bodies live in this source file, so other files can link only to the pixel sizes
// instantiated here; a new entry point needs its own row.
#define CFB_INSTANTIATE(PSZ)                                                                            \
  template cfbLineRuns<PSZ> cfbLineRunsOf<PSZ>(DrawableHeader *, GCRecord *);                           \
  template void cfbPolyLineSolid<PSZ>(DrawableHeader *, GCRecord *, int, int, WirePoint *);             \
  template void cfbPolyLineDashed<PSZ>(DrawableHeader *, GCRecord *, int, int, WirePoint *);            \
  template void cfbPolyLineOneRect<PSZ>(DrawableHeader *, GCRecord *, int, int, WirePoint *);           \
  template void cfbPolySegmentSolid<PSZ>(DrawableHeader *, GCRecord *, int, WireSegment *);             \
  template void cfbPolySegmentDashed<PSZ>(DrawableHeader *, GCRecord *, int, WireSegment *);            \
  template void cfbPolySegmentOneRect<PSZ>(DrawableHeader *, GCRecord *, int, WireSegment *);           \
  template void cfbPolyPoint<PSZ>(DrawableHeader *, GCRecord *, int, int, WirePoint *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
