// The 16- and 32-bit SVGA screens' set-up: the colour frame buffer of the
// screen's pixel size works straight on the linear frame buffer, and this
// glue adds the one TrueColor visual whose masks follow the RGB weight.
#include <algorithm>

#include "cfb.h"
#include "device_options.h"
#include "diagnostics.h"
#include "screen.h"
#include "screen_bringup.h"
#include "screen_driver.h"

namespace {

struct Weight {
  int red, green, blue;
};

// The weight the probe settled, refused when a primary would have no bits
// (a Weight of 5 0 5: the static colormap divides by each primary's range)
// or when its masks would not fit the pixel (a Weight of 888 at 16 bits per
// pixel).
bool WeightFits(const Weight &w, int bitsPerPixel) {
  if (w.red <= 0 || w.green <= 0 || w.blue <= 0) {
    PrintError("%s: RGB weight %d%d%d leaves a primary without bits\n", SvgaScreenDriver.screenName, w.red, w.green,
               w.blue);
    return false;
  }
  if (w.red + w.green + w.blue <= bitsPerPixel) return true;
  PrintError("%s: RGB weight %d%d%d does not fit %d bits per pixel\n", SvgaScreenDriver.screenName, w.red, w.green,
             w.blue, bitsPerPixel);
  return false;
}

// Red above green above blue, blue in the low bits.
void SetWeightMasks(VisualRecord *visuals, int count, const Weight &w) {
  auto ones = [](int n) { return (1u << n) - 1; };
  for (int i = 0; i < count; ++i) {
    VisualRecord &v = visuals[i];
    if (v.visualClass != VisualTrueColor && v.visualClass != VisualDirectColor) continue;
    v.redOffset = uint32_t(w.green + w.blue);
    v.greenOffset = uint32_t(w.blue);
    v.blueOffset = 0;
    v.redMask = ones(w.red) << v.redOffset;
    v.greenMask = ones(w.green) << v.greenOffset;
    v.blueMask = ones(w.blue);
    // A primary has as many values as its widest mask holds.
    v.colormapEntries = uint16_t(1u << std::max({w.red, w.green, w.blue}));
  }
}

template <int PSZ>
int svgaDirectCompleteScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                             int pixelsPerLine) {
  const Weight w{RequestedWeight[0], RequestedWeight[1], RequestedWeight[2]};
  if (!WeightFits(w, PSZ)) return 0;
  // Depth 1 is listed (without visuals) so that bitmaps are a depth of the
  // screen as every client expects.
  if (!cfbSetDepthVisualClasses(SvgaScreenDriver.depth, 1u << VisualTrueColor, w.green) ||
      !cfbSetDepthVisualClasses(1, 0, w.green))
    return 0;
  cfbVisualLists lists;
  if (!cfbBuildVisualLists(&lists.visuals, &lists.depths, &lists.visualCount, &lists.depthCount, &lists.rootDepth,
                           &lists.defaultVisual, 1u << (PSZ - 1), w.green))
    return 0;
  SetWeightMasks(lists.visuals, lists.visualCount, w);
  return cfbFinishScreen<PSZ>(screen, pixels, width, height, dpiX, dpiY, pixelsPerLine, lists) ? 1 : 0;
}

template <int PSZ>
int svgaDirectPrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                            int pixelsPerLine) {
  if (!cfbPrepareScreen<PSZ>(screen)) return 0;
  return svgaDirectCompleteScreen<PSZ>(screen, pixels, width, height, dpiX, dpiY, pixelsPerLine);
}

}  // namespace

int svga16PrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                        int pixelsPerLine) {
  return svgaDirectPrepareScreen<16>(screen, pixels, width, height, dpiX, dpiY, pixelsPerLine);
}

int svga32PrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                        int pixelsPerLine) {
  return svgaDirectPrepareScreen<32>(screen, pixels, width, height, dpiX, dpiY, pixelsPerLine);
}
