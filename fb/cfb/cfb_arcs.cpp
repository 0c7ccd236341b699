// Zero-width solid PolyArc and solid PolyFillArc of the colour frame buffer:
// arcs inside the composite clip through the shared arc walks with this
// build's run drawers, the rest through the generic code.
#include "cfb.h"
#include "cfb_line_runs.h"
#include "mi_arc_paths.h"

namespace {

// Point writers of a fixed raster op for the thin arcs' fast path: a store
// (copy) or an xor of the GC private's xor word, else the general merge.
template <int PSZ, int Op>
struct PointRuns {
  cfbLineRuns<PSZ> runs;
  void Point(int, int x, int y) {
    auto *p = cfb_lines::PixelAt<PSZ>(runs.target, x, y);
    const auto v = cfb_lines::Pixel<PSZ>(runs.pair[0].xorWord);
    if constexpr (Op == GXcopy) *p = v;
    else if constexpr (Op == GXxor) *p ^= v;
    else cfb_lines::Write<PSZ>(p, runs.pair[0]);
  }
};

template <int PSZ, int Op>
void ZeroArcs(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyArcZeroThrough(drawable, gc, cfbGCPrivateOf(gc)->compositeClip, count, arcs,
                       [drawable, gc] { return PointRuns<PSZ, Op>{cfbLineRunsOf<PSZ>(drawable, gc)}; });
}

template <int PSZ>
void FilledArcs(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyFillArcThrough(drawable, gc, cfbGCPrivateOf(gc)->compositeClip, count, arcs,
                       [drawable, gc] { return cfbLineRunsOf<PSZ>(drawable, gc); });
}

}  // namespace

// The fill entries differ only in the reduced raster op the GC's private
// holds, which the run drawers apply.
template <int PSZ>
void cfbPolyArcZeroCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  ZeroArcs<PSZ, GXcopy>(drawable, gc, count, arcs);
}
template <int PSZ>
void cfbPolyArcZeroXor(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  ZeroArcs<PSZ, GXxor>(drawable, gc, count, arcs);
}
template <int PSZ>
void cfbPolyArcZeroGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  ZeroArcs<PSZ, -1>(drawable, gc, count, arcs);
}
template <int PSZ>
void cfbPolyFillArcCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  FilledArcs<PSZ>(drawable, gc, count, arcs);
}
template <int PSZ>
void cfbPolyFillArcGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  FilledArcs<PSZ>(drawable, gc, count, arcs);
}

#define CFB_INSTANTIATE(PSZ)                                                               \
  template void cfbPolyArcZeroCopy<PSZ>(DrawableHeader *, GCRecord *, int, WireArc *);     \
  template void cfbPolyArcZeroXor<PSZ>(DrawableHeader *, GCRecord *, int, WireArc *);      \
  template void cfbPolyArcZeroGeneral<PSZ>(DrawableHeader *, GCRecord *, int, WireArc *);  \
  template void cfbPolyFillArcCopy<PSZ>(DrawableHeader *, GCRecord *, int, WireArc *);     \
  template void cfbPolyFillArcGeneral<PSZ>(DrawableHeader *, GCRecord *, int, WireArc *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
