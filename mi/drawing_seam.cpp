// SEAM: stand-ins for the machine-independent drawing operations, which are
// not built yet: they draw nothing.  The mi drawing work defines them and
// deletes this file (a second definition fails the link).
#include "mi_drawing.h"

void miPolyArcZeroWidth(DrawableHeader *, GCRecord *, int, WireArc *) {}
void miPolyArcWide(DrawableHeader *, GCRecord *, int, WireArc *) {}
void miPolyFillArcGeneric(DrawableHeader *, GCRecord *, int, WireArc *) {}
