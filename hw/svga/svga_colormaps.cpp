// The SVGA screens' colormap procedures at 8 bits per pixel: the one
// installed colormap of each screen is the one whose colours are in the VGA
// DAC; stored colours go to the DAC and to the register image, and the
// border (overscan) colour is kept on a black entry.
#include "svga_colormaps.h"

#include "allocator.h"
#include "cfb.h"
#include "colormap.h"
#include "display_flags.h"
#include "platform/dos/dpmi.h"
#include "resource.h"
#include "screen.h"
#include "vga_state.h"
#include "window.h"
#include "x_protocol.h"

namespace {

constexpr int OverscanRegister = 0x11;
constexpr uint8_t AllComponents = 7;

bool SplitsPixels(const ColormapRecord *colormap) {
  return colormap->visualClass == VisualTrueColor || colormap->visualClass == VisualDirectColor;
}

uint8_t DacComponent(uint16_t value) {
  uint8_t c = static_cast<uint8_t>(value >> 10);
  return LcdDacWorkaround && c == 0x3F ? 0x3E : c;
}

void WriteDacEntry(uint32_t pixel, const uint8_t *rgb) {
  outportb(VgaDacWriteIndexPort, static_cast<uint8_t>(pixel));
  inportb(VgaInputStatusPort());
  inportb(VgaInputStatusPort());
  for (int i = 0; i < 3; i++) {
    outportb(VgaDacDataPort, rgb[i]);
    inportb(VgaInputStatusPort());
    inportb(VgaInputStatusPort());
  }
}

bool IsBlack(const uint8_t *rgb) { return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0; }
bool Darker(const uint8_t *a, const uint8_t *b) { return a[0] < b[0] && a[1] < b[1] && a[2] < b[2]; }

// The highest-numbered black entry, else the darkest one found scanning
// down from 255 (starting from the old border entry).
uint8_t ChooseOverscan(uint8_t old) {
  const uint8_t *dac = NewVideoState->dac;
  int best = old;
  for (int i = 255; i >= 0; i--) {
    if (IsBlack(dac + 3 * i)) return static_cast<uint8_t>(i);
    if (Darker(dac + 3 * i, dac + 3 * best)) best = i;
  }
  return static_cast<uint8_t>(best);
}

void SetOverscan(uint8_t index) {
  NewVideoState->attribute[OverscanRegister] = index;
  if (!ScreensActive) return;
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, OverscanRegister);
  outportb(VgaAttributePort, index);
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, 0x20);
}

// A non-black colour stored into the border's entry moves the border.
void KeepOverscanBlack(uint8_t overscan, int count, const WireColorItem *items) {
  for (int i = 0; i < count; i++) {
    if (items[i].pixel != overscan) continue;
    if (items[i].red == 0 && items[i].green == 0 && items[i].blue == 0) return;
    SetOverscan(ChooseOverscan(overscan));
    return;
  }
}

void StoreItems(int count, const WireColorItem *items) {
  uint8_t overscan = NewVideoState->attribute[OverscanRegister];
  bool overscanTouched = false;
  for (int i = 0; i < count; i++) {
    uint32_t pixel = items[i].pixel & 0xFF;
    if (pixel == overscan) overscanTouched = true;
    uint8_t *entry = NewVideoState->dac + 3 * pixel;
    entry[0] = DacComponent(items[i].red);
    entry[1] = DacComponent(items[i].green);
    entry[2] = DacComponent(items[i].blue);
    if (ScreensActive) WriteDacEntry(pixel, entry);
  }
  if (overscanTouched) KeepOverscanBlack(overscan, count, items);
}

int EntryCount(const ColormapRecord *colormap) {
  const VisualRecord *v = colormap->visual;
  if (SplitsPixels(colormap)) return static_cast<int>((v->redMask | v->greenMask | v->blueMask) + 1);
  return v->colormapEntries;
}

// The DAC has 256 entries; a larger colormap cannot be shown here.
constexpr int DacEntries = 256;

}  // namespace

void svgaStoreColors(ColormapRecord *colormap, int count, WireColorItem *items) {
  if (colormap != InstalledColormaps[colormap->screen->index]) return;
  if (!SplitsPixels(colormap)) {
    StoreItems(count, items);
    return;
  }
  WireColorItem spread[DacEntries];
  int n = cfbSpreadDirectColours(colormap, count, items, spread);
  StoreItems(n, spread);
}

void svgaInstallColormap(ColormapRecord *colormap) {
  ScreenRecord *screen = colormap->screen;
  ColormapRecord *old = InstalledColormaps[screen->index];
  if (colormap == old) return;
  int n = EntryCount(colormap);
  if (n > DacEntries) n = DacEntries;
  auto *items = static_cast<WireColorItem *>(ServerAlloc(long(n) * long(sizeof(WireColorItem))));
  // Without the work array the colormap is not installed and nothing is
  // announced: the DAC keeps the colours of the one that is.
  if (!items) return;
  if (old) {
    uint32_t id = old->id;
    VisitScreenWindows(screen, NotifyColormapUninstalled, &id);
  }
  InstalledColormaps[screen->index] = colormap;
  uint32_t pixels[DacEntries];
  WireRGBEntry rgb[DacEntries];
  for (int i = 0; i < n; i++) pixels[i] = uint32_t(i);
  ColormapQueryColors(colormap, n, pixels, rgb);
  for (int i = 0; i < n; i++) items[i] = {uint32_t(i), rgb[i].red, rgb[i].green, rgb[i].blue, AllComponents, 0};
  svgaStoreColors(colormap, n, items);
  uint32_t id = colormap->id;
  VisitScreenWindows(screen, NotifyColormapInstalled, &id);
  ServerFree(items);
}

void svgaUninstallColormap(ColormapRecord *colormap) {
  ScreenRecord *screen = colormap->screen;
  if (colormap != InstalledColormaps[screen->index]) return;
  auto *fallback = static_cast<ColormapRecord *>(FindResourceByType(screen->defaultColormap, ResourceTypeColormap));
  if (fallback && fallback != colormap) screen->InstallColormap(fallback);
}

int svgaListInstalledColormaps(ScreenRecord *screen, uint32_t *ids) {
  ColormapRecord *installed = InstalledColormaps[screen->index];
  if (!installed) return 0;
  ids[0] = installed->id;
  return 1;
}

void svgaForgetInstalledColormap(ScreenRecord *screen) { InstalledColormaps[screen->index] = nullptr; }
