// The banked screen's eleven replaceable drawing procedures, in slot order,
// holding their defaults until the screen probe installs a chipset's faster
// ones.
#include "bank.h"
#include "vga256.h"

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

void vga256InstallSpeedUps(int32_t speedUpFlags) {
  Vga256LowLevelProcs.copyBox = TwoBankWindows ? vga256CopyBoxBanked : vga256CopyBoxOneWindow;
  const bool fastStipples = speedUpFlags & 0x20;
  Vga256LowLevelProcs.fillBoxesStipple = fastStipples ? vga256FillBoxesWordStippleFast : vga256FillBoxesWordStipple;
  Vga256LowLevelProcs.fillBoxesOpaqueStipple =
      fastStipples ? vga256FillBoxesWordOpaqueStippleFast : vga256FillBoxesWordOpaqueStipple;
  // The narrow terminal-font glyphs also stand in the terminal-font tables.
  const auto terminal = speedUpFlags & 0x10 ? vga256DrawImageGlyphsTerminalNarrow : vga256DrawImageGlyphsTerminal;
  Vga256LowLevelProcs.imageGlyphsTerminal = terminal;
  vga256TerminalOpsOneRect.DrawImageGlyphs = terminal;
  vga256TerminalOps.DrawImageGlyphs = terminal;
}
