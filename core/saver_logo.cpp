// The logo of the screen saver: a thin stroke from top right to bottom left
// cut in the middle and a thick stroke from top left to bottom right apart
// from it by a gap, at a random size and place on the saver window, in
// white or black against the window's background.
#include <algorithm>
#include <cstdlib>

#include "colormap.h"
#include "gc.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver.h"
#include "window.h"

namespace {

constexpr int ShapeConvex = 1;
constexpr int CoordModeOrigin = 0;
// The logo is at least this big where the screen allows.
constexpr int MinimumLogoSide = 32;

// A random number below limit; 0 when there is no room to choose.
int RandomBelow(int limit) { return limit > 0 ? std::rand() % limit : 0; }

// The two paints of the logo: its ink and the window's background, as GC
// value lists in pointer form.
struct LogoPaint {
  uint32_t mask;
  uintptr_t values[2];
};

bool SameColour(ColormapRecord *colormap, uint32_t a, uint32_t b) {
  const uint32_t pixels[2] = {a, b};
  WireRGBEntry rgb[2];
  if (ColormapQueryColors(colormap, 2, pixels, rgb).error) return false;
  return rgb[0].red == rgb[1].red && rgb[0].green == rgb[1].green && rgb[0].blue == rgb[1].blue;
}

// White about one time in six, else black; the other of the two when it
// would not show against a pixel background.
uint32_t InkPixel(WindowRecord *window) {
  ScreenRecord *screen = window->drawable.screen;
  uint32_t ink = std::rand() % 100 < 18 ? screen->whitePixel : screen->blackPixel;
  if (window->backgroundKind != BackgroundPixel) return ink;
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(EffectiveColormap(window), ResourceTypeColormap));
  if (colormap && SameColour(colormap, ink, window->background.pixel))
    ink = ink == screen->whitePixel ? screen->blackPixel : screen->whitePixel;
  return ink;
}

LogoPaint BackgroundPaint(WindowRecord *window, GCRecord *gc, uint32_t ink) {
  ScreenRecord *screen = window->drawable.screen;
  if (window->backgroundKind == BackgroundPixmap) {
    gc->patternOrigin = {0, 0};
    return {GCFillStyle | GCTile, {FillTiled, reinterpret_cast<uintptr_t>(window->background.pixmap)}};
  }
  // A window without a background of its own shows the logo's gaps in the
  // other of white and black.
  uint32_t pixel = window->backgroundKind == BackgroundPixel ? window->background.pixel
                   : ink == screen->whitePixel                ? screen->blackPixel
                                                              : screen->whitePixel;
  return {GCForeground | GCFillStyle, {pixel, FillSolid}};
}

void FillQuad(WindowRecord *window, GCRecord *gc, const LogoPaint *&current, const LogoPaint &paint,
              std::initializer_list<WirePoint> corners) {
  if (current != &paint) {
    ApplyGCValueList(gc, paint.mask, paint.values, true);
    current = &paint;
  }
  ValidateGCForDrawable(&window->drawable, gc);
  WirePoint points[4];
  std::copy(corners.begin(), corners.end(), points);
  gc->ops->FillPoly(&window->drawable, gc, ShapeConvex, CoordModeOrigin, 4, points);
}

WirePoint At(long x, long y) { return {ClampWindowCoordinate(x), ClampWindowCoordinate(y)}; }

}  // namespace

void DrawSaverLogo(WindowRecord *window) {
  ScreenRecord *screen = window->drawable.screen;
  GCRecord *gc = BorrowScratchGC(screen->rootDepth, screen);
  if (!gc) return;
  const uint32_t ink = InkPixel(window);
  const LogoPaint fore = {GCForeground | GCFillStyle, {ink, FillSolid}};
  const LogoPaint back = BackgroundPaint(window, gc, ink);
  // Size and place, drawn in this order; a screen too small for the usual
  // range gets a logo as big as it allows.
  const int W = screen->width, H = screen->height, S = std::min(W, H);
  const int s = (S > MinimumLogoSide ? MinimumLogoSide + RandomBelow(S - MinimumLogoSide) : S) & ~1;
  const long x = -long(window->origin.x) + RandomBelow(W - s);
  const long y = -long(window->origin.y) + RandomBelow(H - s);
  const long thin = std::max(s / 11, 1), gap = (thin + 3) / 4, d = 2 * thin + gap;
  const long half = d / 2, rest = d - d / 2;
  const LogoPaint *current = nullptr;
  FillQuad(window, gc, current, fore, {At(x + s, y), At(x + s - d, y), At(x, y + s), At(x + d, y + s)});
  FillQuad(window, gc, current, back,
           {At(x + half, y + s), At(x + s / 2, y + s / 2), At(x + s / 2 + rest, y + s / 2), At(x + d, y + s)});
  FillQuad(window, gc, current, back,
           {At(x + s - half, y), At(x + s / 2, y + s / 2), At(x + s / 2 - rest, y + s / 2), At(x + s - d, y)});
  FillQuad(window, gc, current, fore, {At(x, y), At(x + s / 4, y), At(x + s, y + s), At(x + s - s / 4, y + s)});
  FillQuad(window, gc, current, back,
           {At(x + s - thin, y), At(x + s - thin - gap, y), At(x + thin, y + s), At(x + thin + gap, y + s)});
  ReturnScratchGC(gc);
}
