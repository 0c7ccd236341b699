// The colour frame buffer's drawing procedures that its GC tables name but
// that are built later (points, lines, arcs, polygons), declared for
// the tables; cfb_drawing_seams.cpp stands in for them.
#pragma once
#include <cstdint>

#include "gc.h"
#include "mi_drawing.h"
#include "monofb.h"
#include "region.h"

struct CharInfo;
struct FontRecord;

template <int PSZ> void cfbPolyArcZeroCopy(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyArcZeroXor(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyArcZeroGeneral(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyFillArcCopy(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyFillArcGeneral(DrawableHeader *, GCRecord *, int, WireArc *);
