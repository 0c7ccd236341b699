// The banked screen's eleven replaceable drawing procedures, in slot order,
// holding their defaults until the screen probe installs a chipset's faster
// ones.
#include "vga256.h"
#include "vga256_unbuilt.h"

// SEAM: the speed-ups (one-window box copy, fast word stipples, narrow terminal glyphs) are not built yet, so the probe's SpeedUpFlags select nothing here; the banked blit, stipple and glyph work installs them from the probe.
Vga256LowLevelProcTable Vga256LowLevelProcs = {
    vga256CopyBoxBanked,               // copyBox
    vga256BlitCopy,                    // blitCopy
    vga256FillBoxesSolidCopy,          // fillBoxesSolidCopy
    vga256FillBoxesWordStipple,        // fillBoxesStipple
    vga256FillBoxesWordOpaqueStipple,  // fillBoxesOpaqueStipple
    vga256PolySegmentSolid,            // polySegmentSolid
    vga256PolyLineSolid,               // polyLineSolid
    vga256FillBoxesRop,                // fillBoxesRop
    vga256DrawImageGlyphsTerminal,     // imageGlyphsTerminal
    vga256CopyPlaneFromBitmap,         // copyPlaneFromBitmap
    vga256PaintSpansSolidGeneral,      // paintSpansSolid
};
