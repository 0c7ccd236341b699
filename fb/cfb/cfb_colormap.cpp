// The colormap procedures of the colour frame buffer, one copy for every
// depth: the one installed colormap per screen with its ColormapNotify
// walks, colour rounding, the fixed cells of static visuals, DirectColor
// spreading and the default colormap.
#include "cfb.h"
#include "colormap.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

ColormapRecord *InstalledColormaps[MaxScreens] = {};

namespace {

struct Scale {
  uint32_t shift, lim;
  explicit Scale(const VisualRecord *v) : shift(16 - v->bitsPerRGBValue), lim((1u << v->bitsPerRGBValue) - 1) {}
  uint16_t operator()(uint32_t v) const { return static_cast<uint16_t>(((v >> shift) * 65535u) / lim); }
};

uint32_t Maximum(uint32_t mask, uint32_t offset) { return mask >> offset; }

uint16_t RoundChannel(uint32_t v, uint32_t max, const Scale &scale) {
  if (max == 0) return 0;
  return scale((((v * (max + 1)) >> 16) * 65535u) / max);
}

}  // namespace

int cfbListInstalledColormaps(ScreenRecord *screen, uint32_t *ids) {
  // Between freeing the installed colormap and the next install, none is.
  ColormapRecord *installed = InstalledColormaps[screen->index];
  if (!installed) return 0;
  ids[0] = installed->id;
  return 1;
}

void cfbInstallColormap(ColormapRecord *colormap) {
  ScreenRecord *screen = colormap->screen;
  ColormapRecord *old = InstalledColormaps[screen->index];
  if (colormap == old) return;
  if (old) {
    uint32_t id = old->id;
    VisitScreenWindows(screen, NotifyColormapUninstalled, &id);
  }
  InstalledColormaps[screen->index] = colormap;
  uint32_t id = colormap->id;
  VisitScreenWindows(screen, NotifyColormapInstalled, &id);
}

void cfbUninstallColormap(ColormapRecord *colormap) {
  ScreenRecord *screen = colormap->screen;
  if (colormap != InstalledColormaps[screen->index] || colormap->id == screen->defaultColormap) return;
  auto *fallback = static_cast<ColormapRecord *>(FindResourceByType(screen->defaultColormap, ResourceTypeColormap));
  if (fallback) screen->InstallColormap(fallback);
}

void cfbFreeColormap(ColormapRecord *colormap) {
  ScreenRecord *screen = colormap->screen;
  if (screen && screen->index >= 0 && screen->index < MaxScreens && InstalledColormaps[screen->index] == colormap)
    InstalledColormaps[screen->index] = nullptr;
}

void cfbRoundColourToVisual(uint16_t *red, uint16_t *green, uint16_t *blue, VisualRecord *visual) {
  Scale scale(visual);
  switch (visual->visualClass) {
    case VisualPseudoColor:
    case VisualDirectColor:
      *red = scale(*red);
      *green = scale(*green);
      *blue = scale(*blue);
      break;
    case VisualGrayScale: {
      uint32_t y = (30u * *red + 59u * *green + 11u * *blue) / 100;
      *red = *green = *blue = scale(y);
      break;
    }
    case VisualStaticGray: {
      uint32_t y = (30u * *red + 59u * *green + 11u * *blue) / 100;
      uint32_t e = visual->colormapEntries - 1;
      uint32_t quantised = e ? (((y * (e + 1)) >> 16) * 65535u) / e : 0;
      *red = *green = *blue = scale(quantised);
      break;
    }
    default:  // StaticColor and TrueColor
      *red = RoundChannel(*red, Maximum(visual->redMask, visual->redOffset), scale);
      *green = RoundChannel(*green, Maximum(visual->greenMask, visual->greenOffset), scale);
      *blue = RoundChannel(*blue, Maximum(visual->blueMask, visual->blueOffset), scale);
      break;
  }
}

bool cfbFillStaticColormap(ColormapRecord *colormap) {
  const VisualRecord *v = colormap->visual;
  Scale scale(v);
  const uint32_t mr = Maximum(v->redMask, v->redOffset), mg = Maximum(v->greenMask, v->greenOffset),
                 mb = Maximum(v->blueMask, v->blueOffset);
  auto part = [&](uint32_t i, uint32_t max) { return max ? scale((i * 65535u) / max) : uint16_t(0); };
  const int entries = v->colormapEntries;
  switch (v->visualClass) {
    case VisualTrueColor:
      for (int i = 0; i < entries; ++i) {
        colormap->red[i].colour.plain.red = part(i, mr);
        colormap->green[i].colour.plain.green = part(i, mg);
        colormap->blue[i].colour.plain.blue = part(i, mb);
      }
      break;
    case VisualStaticColor:
      for (int i = 0; i < entries; ++i)
        colormap->red[i].colour.plain = {part((i & v->redMask) >> v->redOffset, mr),
                                         part((i & v->greenMask) >> v->greenOffset, mg),
                                         part((i & v->blueMask) >> v->blueOffset, mb)};
      break;
    case VisualStaticGray:
      for (int i = 0; i < entries; ++i) {
        uint16_t g = part(i, entries - 1);
        colormap->red[i].colour.plain = {g, g, g};
      }
      break;
    default:
      break;
  }
  return true;
}

namespace {

void AddSpreadPixel(ColormapRecord *cm, uint32_t pixel, uint8_t flag, WireColorItem *out, int *count) {
  const VisualRecord *v = cm->visual;
  int k = 0;
  while (k < *count && out[k].pixel != pixel) ++k;
  if (k == *count) {
    out[k] = {};
    out[k].pixel = pixel;
    ++*count;
  }
  out[k].flags |= flag;
  out[k].red = CellRed(cm->red[(pixel & v->redMask) >> v->redOffset]);
  out[k].green = CellGreen(cm->green[(pixel & v->greenMask) >> v->greenOffset]);
  out[k].blue = CellBlue(cm->blue[(pixel & v->blueMask) >> v->blueOffset]);
}

// Every pixel with the given channel value and any value of the other two.
void SpreadChannel(ColormapRecord *cm, uint32_t fixed, uint32_t outerMask, uint32_t outerOffset, uint32_t innerMask,
                   uint32_t innerOffset, uint8_t flag, WireColorItem *out, int *count) {
  // The loops end on the mask itself, which they always reach exactly.
  for (uint32_t a = 0;; a += 1u << outerOffset) {
    for (uint32_t b = 0;; b += 1u << innerOffset) {
      AddSpreadPixel(cm, fixed | a | b, flag, out, count);
      if (b >= innerMask) break;
    }
    if (a >= outerMask) break;
  }
}

}  // namespace

int cfbSpreadDirectColours(ColormapRecord *cm, int count, const WireColorItem *in, WireColorItem *out) {
  const VisualRecord *v = cm->visual;
  constexpr uint8_t DoRed = 1, DoGreen = 2, DoBlue = 4;
  int written = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t p = in[i].pixel;
    if (in[i].flags & DoRed)
      SpreadChannel(cm, p & v->redMask, v->greenMask, v->greenOffset, v->blueMask, v->blueOffset, DoRed, out,
                    &written);
    if (in[i].flags & DoGreen)
      SpreadChannel(cm, p & v->greenMask, v->redMask, v->redOffset, v->blueMask, v->blueOffset, DoGreen, out,
                    &written);
    if (in[i].flags & DoBlue)
      SpreadChannel(cm, p & v->blueMask, v->redMask, v->redOffset, v->greenMask, v->greenOffset, DoBlue, out,
                    &written);
  }
  return written;
}

bool cfbMakeDefaultColormap(ScreenRecord *screen) {
  VisualRecord *visual = FindScreenVisual(screen, screen->rootVisual);
  if (!visual) return false;
  ColormapRecord *cm = nullptr;
  int mode = (visual->visualClass & 1) ? AllocNone : AllocAll;
  if (MakeColormap(screen->defaultColormap, screen, visual, &cm, mode, 0) != 0) return false;
  uint16_t r = 65535, g = 65535, b = 65535;
  uint32_t white = screen->whitePixel, black = screen->blackPixel;
  if (ColormapAllocColor(cm, &r, &g, &b, &white, 0) != 0) return false;
  r = g = b = 0;
  if (ColormapAllocColor(cm, &r, &g, &b, &black, 0) != 0) return false;
  screen->whitePixel = white;
  screen->blackPixel = black;
  screen->InstallColormap(cm);
  return true;
}
