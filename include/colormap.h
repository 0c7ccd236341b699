// Colormap records: the colour cells of one visual of a screen and, per
// client, the cells it holds; the operations the display layers call to
// make a colormap, allocate a colour and tell windows about installs.
#pragma once
#include <cstdint>

struct ClientRecord;
struct ScreenRecord;
struct VisualRecord;
struct WindowRecord;

constexpr int ColormapClients = 128;

// ColormapRecord::flags
constexpr uint16_t ColormapIsDefault = 1;
constexpr uint16_t ColormapAllAllocated = 2;
constexpr uint16_t ColormapBeingCreated = 4;

// Allocation modes of MakeColormap.
constexpr int AllocNone = 0;
constexpr int AllocAll = 1;

struct SharedColour {
  uint16_t colour;
  int16_t refCount;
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

// The 16-bit red, green or blue of a cell, shared or not.
inline uint16_t CellRed(const ColormapCell &c) { return c.shared ? c.colour.shared.red->colour : c.colour.plain.red; }
inline uint16_t CellGreen(const ColormapCell &c) {
  return c.shared ? c.colour.shared.green->colour : c.colour.plain.green;
}
inline uint16_t CellBlue(const ColormapCell &c) { return c.shared ? c.colour.shared.blue->colour : c.colour.plain.blue; }

int MakeColormap(uint32_t id, ScreenRecord *screen, VisualRecord *visual, ColormapRecord **colormap, int allocMode,
                 int clientIndex);
int ColormapAllocColor(ColormapRecord *colormap, uint16_t *red, uint16_t *green, uint16_t *blue, uint32_t *pixel,
                       int clientIndex);
// Window-walk visitors; data points at the colormap ID.
int NotifyColormapUninstalled(WindowRecord *window, void *data);
int NotifyColormapInstalled(WindowRecord *window, void *data);
