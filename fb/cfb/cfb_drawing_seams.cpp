// Stand-ins that draw nothing for the colour frame buffer's procedures that
// the GC tables name but that are not built yet, so that every slot of a
// frame-buffer GC can be called.
// SEAM: frame-buffer points, lines, arcs and polygons; the cfb drawing-primitive work replaces this file.
#include "cfb_unbuilt.h"

#define CFB_NOTHING(name, ...) \
  template <int PSZ>           \
  void name(__VA_ARGS__) {}    \
  template void name<8>(__VA_ARGS__); \
  template void name<16>(__VA_ARGS__); \
  template void name<32>(__VA_ARGS__);

CFB_NOTHING(cfbPolyArcZeroCopy, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyArcZeroXor, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyArcZeroGeneral, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyFillArcCopy, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyFillArcGeneral, DrawableHeader *, GCRecord *, int, WireArc *)
