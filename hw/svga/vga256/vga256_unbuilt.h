// The banked procedures that the GC tables name but that are not built yet
// (zero-width lines and arcs, filled arcs and polygons); the generic
// code that draws the same thing stands for each name.
#pragma once
#include "gc.h"
#include "mi_drawing.h"
#include "monofb.h"
#include "region.h"

// SEAM: banked zero-width lines and segments draw through the generic code; the banked line work (vga256 lines) replaces these names.
inline constexpr auto vga256PolyLineSolid = &miPolyLineZeroWidth;
inline constexpr auto vga256PolySegmentSolid = &miPolySegmentByLines;
inline constexpr auto vga256PolyLineDashed = &miPolyLineWideDashed;
inline constexpr auto vga256PolySegmentDashed = &miPolySegmentByLines;
// SEAM: banked zero-width and filled arcs and one-box polygons draw through the generic code; the banked arc and polygon work replaces these names.
inline constexpr auto vga256PolyArcZeroCopy = &miPolyArcZeroWidth;
inline constexpr auto vga256PolyArcZeroXor = &miPolyArcZeroWidth;
inline constexpr auto vga256PolyArcZeroGeneral = &miPolyArcZeroWidth;
inline constexpr auto vga256PolyFillArcCopy = &miPolyFillArcGeneric;
inline constexpr auto vga256PolyFillArcGeneral = &miPolyFillArcGeneric;
inline constexpr auto vga256FillPolyOneRectCopy = &miFillPolyGeneric;
inline constexpr auto vga256FillPolyOneRectGeneral = &miFillPolyGeneric;
