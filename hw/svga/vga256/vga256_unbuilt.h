// The banked procedures that the GC tables name but that are not built yet
// (zero-width and filled arcs); the generic code that draws the same thing
// stands for each name.
#pragma once
#include "gc.h"
#include "mi_drawing.h"
#include "monofb.h"
#include "region.h"

// SEAM: banked zero-width and filled arcs draw through the generic code; the banked arc work replaces these names.
inline constexpr auto vga256PolyArcZeroCopy = &miPolyArcZeroWidth;
inline constexpr auto vga256PolyArcZeroXor = &miPolyArcZeroWidth;
inline constexpr auto vga256PolyArcZeroGeneral = &miPolyArcZeroWidth;
inline constexpr auto vga256PolyFillArcCopy = &miPolyFillArcGeneric;
inline constexpr auto vga256PolyFillArcGeneral = &miPolyFillArcGeneric;
