// The 8-bit SVGA screen's set-up: the 8-bit colour frame buffer fills the
// screen record, the procedures that must know about banked video memory
// take its place, and the depth-8 visuals finish the screen.
#include "cfb.h"
#include "mi_screen.h"
#include "monofb.h"
#include "screen.h"
#include "screen_bringup.h"
#include "vga256.h"

namespace {

constexpr uint32_t Depth8Mask = 0x80;
constexpr int DacBitsPerRGB = 6;

BackingStoreSaveRestore BankedBackingPair = {vga256BackingSave, vga256BackingRestore};

}  // namespace

int vga256PrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                        int pixelsPerLine) {
  if (!cfb8PrepareScreen(screen)) return 0;
  screen->GetImage = vga256GetImage;
  screen->GetSpans = vga256GetSpans;
  screen->CopyWindowBits = vga256CopyWindowBits;
  screen->PaintBackground = vga256PaintWindowArea;
  screen->PaintBorder = vga256PaintWindowArea;
  screen->CreateGC = vga256CreateGC;
  if (!monofbRegisterCopyPlane(screen, vga256CopyPlane)) return 0;
  return vga256CompleteScreen(screen, pixels, width, height, dpiX, dpiY, pixelsPerLine);
}

int vga256CompleteScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                         int pixelsPerLine) {
  VisualRecord *visuals = nullptr;
  DepthRecord *depths = nullptr;
  int visualCount = 0, depthCount = 0, rootDepth = 8;
  uint32_t defaultVisual = 0;
  if (!cfbBuildVisualLists(&visuals, &depths, &visualCount, &depthCount, &rootDepth, &defaultVisual, Depth8Mask,
                           DacBitsPerRGB))
    return 0;
  if (!miScreenSetup(screen, pixels, width, height, dpiX, dpiY, pixelsPerLine, rootDepth, depthCount, depths,
                     defaultVisual, visualCount, visuals, nullptr))
    return 0;
  screen->ScreenTeardown = cfb8ScreenTeardown;
  miBackingStoreInit(screen, &BankedBackingPair);
  return 1;
}
