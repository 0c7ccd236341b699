// SEAM: the 1-bit arcs are not built yet; their stand-ins hand the call to
// the generic code.  The 1-bit drawing work deletes this file.
#include "mi_drawing.h"
#include "monofb.h"

void monofbPolyArcZero(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyArcZeroWidth(drawable, gc, count, arcs);
}
void monofbPolyFillArc(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyFillArcGeneric(drawable, gc, count, arcs);
}
