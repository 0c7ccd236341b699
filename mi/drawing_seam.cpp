// SEAM: stand-ins for the machine-independent drawing operations, which are
// not built yet: they draw nothing.  The mi drawing work defines them and
// deletes this file (a second definition fails the link).
#include "mi_drawing.h"

void miPolyRectangleByLines(DrawableHeader *, GCRecord *, int, WireRectangle *) {}
void miFillPolyGeneric(DrawableHeader *, GCRecord *, int, int, int, WirePoint *) {}
void miPolyArcZeroWidth(DrawableHeader *, GCRecord *, int, WireArc *) {}
void miPolyArcWide(DrawableHeader *, GCRecord *, int, WireArc *) {}
void miPolySegmentByLines(DrawableHeader *, GCRecord *, int, WireSegment *) {}
void miPolyLineZeroWidth(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}
void miPolyLineWide(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}
void miPolyLineWideDashed(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}
void miPolyFillArcGeneric(DrawableHeader *, GCRecord *, int, WireArc *) {}
