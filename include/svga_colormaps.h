// The colormap procedures of the SVGA screens at 8 bits per pixel: one
// installed colormap per screen, whose colours are loaded into the VGA DAC
// and mirrored in the driver's register image.
#pragma once
#include <cstdint>

struct ColormapRecord;
struct ScreenRecord;
struct WireColorItem;

void svgaInstallColormap(ColormapRecord *colormap);
void svgaUninstallColormap(ColormapRecord *colormap);
int svgaListInstalledColormaps(ScreenRecord *screen, uint32_t *ids);
void svgaStoreColors(ColormapRecord *colormap, int count, WireColorItem *items);
// Forgets the screen's installed colormap, which does not outlive the
// generation.
void svgaForgetInstalledColormap(ScreenRecord *screen);
