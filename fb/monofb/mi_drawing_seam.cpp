// SEAM: stand-ins for the machine-independent drawing operations, which are
// not built yet: they draw nothing.  Each is weak so that the real one wins;
// the mi drawing work defines them and deletes this file.
#include "mi_drawing.h"

#define MONOFB_STAND_IN __attribute__((weak))

MONOFB_STAND_IN void miPolyRectangleByLines(DrawableHeader *, GCRecord *, int, WireRectangle *) {}
MONOFB_STAND_IN int miDrawPolyText8(DrawableHeader *, GCRecord *, int x, int, int, uint8_t *) { return x; }
MONOFB_STAND_IN int miDrawPolyText16(DrawableHeader *, GCRecord *, int x, int, int, uint16_t *) { return x; }
MONOFB_STAND_IN void miDrawImageText8(DrawableHeader *, GCRecord *, int, int, int, uint8_t *) {}
MONOFB_STAND_IN void miDrawImageText16(DrawableHeader *, GCRecord *, int, int, int, uint16_t *) {}
MONOFB_STAND_IN void miFillPolyGeneric(DrawableHeader *, GCRecord *, int, int, int, WirePoint *) {}
MONOFB_STAND_IN void miPolyArcZeroWidth(DrawableHeader *, GCRecord *, int, WireArc *) {}
MONOFB_STAND_IN void miPolyArcWide(DrawableHeader *, GCRecord *, int, WireArc *) {}
MONOFB_STAND_IN void miPolySegmentByLines(DrawableHeader *, GCRecord *, int, WireSegment *) {}
MONOFB_STAND_IN void miPolyLineZeroWidth(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}
MONOFB_STAND_IN void miPolyLineWide(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}
MONOFB_STAND_IN void miPolyLineWideDashed(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}
MONOFB_STAND_IN void miDrawGlyphsViaBitmap(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *) {}
MONOFB_STAND_IN void miDrawImageGlyphsGeneric(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **,
                                              void *) {}
MONOFB_STAND_IN void miPolyFillArcGeneric(DrawableHeader *, GCRecord *, int, WireArc *) {}
MONOFB_STAND_IN void miPolyFillRectangleBySpans(DrawableHeader *, GCRecord *, int, WireRectangle *) {}
