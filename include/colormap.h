// Colormap records: the colour cells of one visual of a screen and, per
// client, the cells it holds; creating and freeing colormaps, allocating,
// freeing, storing and querying cells, and telling windows about installs.
// The screen's colormap slots load the hardware; this code decides which
// cell holds which colour.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct ClientRecord;
struct ScreenRecord;
struct VisualRecord;
struct WindowRecord;
struct WireColorItem;

constexpr int ColormapClients = 128;

// ColormapRecord::flags
constexpr uint16_t ColormapIsDefault = 1;
constexpr uint16_t ColormapAllAllocated = 2;
constexpr uint16_t ColormapBeingCreated = 4;

// Allocation modes of MakeColormap.
constexpr int AllocNone = 0;
constexpr int AllocAll = 1;

// The client index of allocations the server makes for itself.
constexpr int ServerColourClient = -1;

// Components of a colour: TrueColor and DirectColor keep each in its own
// cells; the other classes keep all three together in the red cells.
enum ColourComponent : int { ComponentRed = 0, ComponentGreen = 1, ComponentBlue = 2, ComponentAll = 3 };

// StoreColors item flags.
constexpr uint8_t DoRed = 1;
constexpr uint8_t DoGreen = 2;
constexpr uint8_t DoBlue = 4;
constexpr uint8_t DoAllComponents = 7;

// One component shared by the cells of an AllocColorPlanes group.
struct SharedColour {
  uint16_t colour;
  int16_t refCount;  // cells pointing to it
};

struct ColormapCell {
  union {
    struct {
      uint16_t red, green, blue;
    } plain;
    struct {
      SharedColour *red, *green, *blue;
    } shared;
  } colour;
  int16_t refCount;  // 0 free, -1 writable, -2 held by the server, n read-only
  uint32_t shared;
};

constexpr int16_t CellWritable = -1;
constexpr int16_t CellServerHeld = -2;

struct ColormapRecord {
  VisualRecord *visual;
  uint16_t visualClass;
  uint32_t id;
  ScreenRecord *screen;
  uint16_t flags;
  int32_t freeRed, freeGreen, freeBlue;
  int32_t *pixelCountsRed, *pixelCountsGreen, *pixelCountsBlue;
  uint32_t **clientPixelsRed, **clientPixelsGreen, **clientPixelsBlue;
  ColormapCell *red, *green, *blue;
  uintptr_t layerPrivate;
};

// A client's hold on cells of a colormap it did not create: a resource of
// the colormap-client type, whose deletion frees those cells.
struct ColormapClientEntry {
  uint32_t colormapId;
  int32_t clientIndex;
};

// One colour of a QueryColors reply (8 bytes on the wire).
struct WireRGBEntry {
  uint16_t red, green, blue, pad;
};
static_assert(sizeof(WireRGBEntry) == 8);

// The 16-bit red, green or blue of a cell, shared or not.
inline uint16_t CellRed(const ColormapCell &c) { return c.shared ? c.colour.shared.red->colour : c.colour.plain.red; }
inline uint16_t CellGreen(const ColormapCell &c) {
  return c.shared ? c.colour.shared.green->colour : c.colour.plain.green;
}
inline uint16_t CellBlue(const ColormapCell &c) { return c.shared ? c.colour.shared.blue->colour : c.colour.plain.blue; }

// Creating and freeing.
int MakeColormap(uint32_t id, ScreenRecord *screen, VisualRecord *visual, ColormapRecord **colormap, int allocMode,
                 int clientIndex);
int CopyColormapAndFreeCells(uint32_t newId, ColormapRecord *source, int clientIndex);
void FreeClientColormapPixels(ColormapRecord *colormap, int clientIndex);

// Window-walk visitors; data points at the colormap ID.  Each sends
// ColormapNotify to the windows whose colormap it is and continues.
int NotifyColormapFreed(WindowRecord *window, void *data);
int NotifyColormapUninstalled(WindowRecord *window, void *data);
int NotifyColormapInstalled(WindowRecord *window, void *data);

// Read-only cells.
using SameColourTest = bool (*)(const ColormapCell &cell, const uint16_t *rgb);
bool SameRGB(const ColormapCell &cell, const uint16_t *rgb);
bool SameRed(const ColormapCell &cell, const uint16_t *rgb);
bool SameGreen(const ColormapCell &cell, const uint16_t *rgb);
bool SameBlue(const ColormapCell &cell, const uint16_t *rgb);
// The nearest cell to rgb over the component (ComponentAll: all three);
// ties go to the lowest index, an empty array gives 0.
int FindColorCell(const ColormapCell *cells, int count, const uint16_t *rgb, int component);
int FindOrAllocColorCell(ColormapRecord *colormap, ColormapCell *cells, int count, const uint16_t *rgb,
                         uint32_t *pixel, int component, int clientIndex, SameColourTest same);
int ColormapAllocColor(ColormapRecord *colormap, uint16_t *red, uint16_t *green, uint16_t *blue, uint32_t *pixel,
                       int clientIndex);
// Allocation for the server itself (cursor colours): never fails, falling
// back on the nearest cell; the colour is rounded in place.
void ColormapFakeAlloc(ColormapRecord *colormap, WireColorItem *item);
void ColormapFakeFree(ColormapRecord *colormap, uint32_t pixel);

// Writable cells and planes.
int ColormapAllocColorCells(ClientRecord *client, ColormapRecord *colormap, int colours, int planes, bool contiguous,
                            uint32_t *pixels, uint32_t *masks);
int ColormapAllocColorPlanes(ClientRecord *client, ColormapRecord *colormap, int colours, int red, int green,
                             int blue, bool contiguous, uint32_t *pixels, uint32_t *redMask, uint32_t *greenMask,
                             uint32_t *blueMask);

// Freeing, storing and querying cells; an error reports the offending pixel.
ErrorReport ColormapFreeColors(ColormapRecord *colormap, int clientIndex, int count, const uint32_t *pixels,
                               uint32_t mask);
ErrorReport ColormapStoreColors(ColormapRecord *colormap, int count, WireColorItem *items);
ErrorReport ColormapQueryColors(ColormapRecord *colormap, int count, const uint32_t *pixels, WireRGBEntry *rgb);

// Whether the colormap is among those installed on its screen.
bool IsColormapInstalled(uint32_t colormapId);
