// Stand-ins that draw nothing for the procedures the GC tables name but that
// are not built yet, so that every slot of a frame-buffer GC can be called.
// SEAM: frame-buffer lines, points, arcs, polygons and glyphs and the mi drawing fallbacks; the drawing-primitive work (cfb, mi, fb/monofb) replaces this file.
#include "cfb_unbuilt.h"

#define CFB_NOTHING(name, ...) \
  template <int PSZ>           \
  void name(__VA_ARGS__) {}    \
  template void name<8>(__VA_ARGS__); \
  template void name<16>(__VA_ARGS__); \
  template void name<32>(__VA_ARGS__);

CFB_NOTHING(cfbPolyPoint, DrawableHeader *, GCRecord *, int, int, WirePoint *)
CFB_NOTHING(cfbPolyLineOneRect, DrawableHeader *, GCRecord *, int, int, WirePoint *)
CFB_NOTHING(cfbPolyLineSolid, DrawableHeader *, GCRecord *, int, int, WirePoint *)
CFB_NOTHING(cfbPolyLineDashed, DrawableHeader *, GCRecord *, int, int, WirePoint *)
CFB_NOTHING(cfbPolySegmentOneRect, DrawableHeader *, GCRecord *, int, WireSegment *)
CFB_NOTHING(cfbPolySegmentSolid, DrawableHeader *, GCRecord *, int, WireSegment *)
CFB_NOTHING(cfbPolySegmentDashed, DrawableHeader *, GCRecord *, int, WireSegment *)
CFB_NOTHING(cfbPolyArcZeroCopy, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyArcZeroXor, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyArcZeroGeneral, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbFillPolyOneRectCopy, DrawableHeader *, GCRecord *, int, int, int, WirePoint *)
CFB_NOTHING(cfbFillPolyOneRectGeneral, DrawableHeader *, GCRecord *, int, int, int, WirePoint *)
CFB_NOTHING(cfbPolyFillArcCopy, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbPolyFillArcGeneral, DrawableHeader *, GCRecord *, int, WireArc *)
CFB_NOTHING(cfbDrawImageGlyphsTerminal, DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *)
CFB_NOTHING(cfbDrawImageGlyphs, DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *)
CFB_NOTHING(cfbDrawGlyphs, DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *)
CFB_NOTHING(cfbDrawGlyphsAnyRop, DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *)
CFB_NOTHING(cfbFillThroughBitmapSolid, GCRecord *, PixmapRecord *, DrawableHeader *, int, int, int, int)

// Weak, so that the mi and 1-bit procedures replace them as they are built.
#define MI_NOTHING(result, name, ...) \
  __attribute__((weak)) result name(__VA_ARGS__) { return result(); }
MI_NOTHING(void, miPolyRectangleByLines, DrawableHeader *, GCRecord *, int, WireRectangle *)
MI_NOTHING(void, miFillPolyGeneric, DrawableHeader *, GCRecord *, int, int, int, WirePoint *)
MI_NOTHING(void, miPolyArcZeroWidth, DrawableHeader *, GCRecord *, int, WireArc *)
MI_NOTHING(void, miPolyArcWide, DrawableHeader *, GCRecord *, int, WireArc *)
MI_NOTHING(void, miPolySegmentByLines, DrawableHeader *, GCRecord *, int, WireSegment *)
MI_NOTHING(void, miPolyLineZeroWidth, DrawableHeader *, GCRecord *, int, int, WirePoint *)
MI_NOTHING(void, miPolyLineWide, DrawableHeader *, GCRecord *, int, int, WirePoint *)
MI_NOTHING(void, miPolyLineWideDashed, DrawableHeader *, GCRecord *, int, int, WirePoint *)
MI_NOTHING(int, miDrawPolyText8, DrawableHeader *, GCRecord *, int, int, int, uint8_t *)
MI_NOTHING(int, miDrawPolyText16, DrawableHeader *, GCRecord *, int, int, int, uint16_t *)
MI_NOTHING(void, miDrawImageText8, DrawableHeader *, GCRecord *, int, int, int, uint8_t *)
MI_NOTHING(void, miDrawImageText16, DrawableHeader *, GCRecord *, int, int, int, uint16_t *)
MI_NOTHING(void, miDrawGlyphsViaBitmap, DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *)
MI_NOTHING(void, miDrawImageGlyphsGeneric, DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *)
MI_NOTHING(void, miPolyFillArcGeneric, DrawableHeader *, GCRecord *, int, WireArc *)
MI_NOTHING(void, monofbFillThroughBitmap, GCRecord *, PixmapRecord *, DrawableHeader *, int, int, int, int)

// SEAM: font metrics; the server side of fonts replaces it (no font is ever set on a GC before it exists).
bool cfbFontFitsGlyphCode(FontRecord *, bool *terminal, int *maxWidth) {
  *terminal = false;
  *maxWidth = 0;
  return false;
}
