// Wire layouts of the events the window, property, selection and exposure
// code builds: each is the 32-byte protocol event, type byte first and the
// event window (where there is one) in bytes 4-7.
#pragma once
#include <cstdint>

// Gives the window code typed views of 32-byte events, so that filling the named fields puts the
// values at their wire offsets. There is no packing directive: every field sits at a multiple of
// its own size, so the compiler inserts no gaps, and the trailing pad brings the record to 32
// bytes. Field order and widths must agree with the strings in CoreEventLayout, which drive byte
// swapping from byte 4 on; a field moved here must move there too.
struct CreateNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t parent, window;
  int16_t x, y;
  uint16_t width, height, borderWidth;
  uint8_t overrideRedirect, pad[9];
};
struct DestroyNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window;
  uint8_t pad[20];
};
// event is the window the notice is reported on, window the one unmapped; they differ when the
// parent's selection is being served.
struct UnmapNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window;
  uint8_t fromConfigure, pad[19];
};
struct MapNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window;
  uint8_t overrideRedirect, pad[19];
};
struct MapRequestEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t parent, window;
  uint8_t pad[20];
};
struct ReparentNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window, parent;
  int16_t x, y;
  uint8_t overrideRedirect, pad[11];
};
struct ConfigureNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window, aboveSibling;
  int16_t x, y;
  uint16_t width, height, borderWidth;
  uint8_t overrideRedirect, pad[5];
};
// stackMode takes the detail byte, which swapping leaves alone. valueMask ends at byte 28 (4 + 3*4
// + 6*2), leaving 4 bytes of pad.
struct ConfigureRequestEvent {
  uint8_t type, stackMode;
  uint16_t sequence;
  uint32_t parent, window, sibling;
  int16_t x, y;
  uint16_t width, height, borderWidth, valueMask;
  uint8_t pad[4];
};
struct GravityNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window;
  int16_t x, y;
  uint8_t pad[16];
};
struct ResizeRequestEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t window;
  uint16_t width, height;
  uint8_t pad[20];
};
// unused2 keeps place at byte 16; the swap layout "lll" covers it as a third 32-bit field.
struct CirculateEvent {  // CirculateNotify and CirculateRequest
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t event, window, unused2;
  uint8_t place, pad[15];
};
struct PropertyNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t window, atom, time;
  uint8_t state, pad[15];
};
// Bytes 4-7 hold the time here, not a window; the owner follows at byte 8.
struct SelectionClearEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t time, owner, selection;
  uint8_t pad[16];
};
struct SelectionRequestEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t time, owner, requestor, selection, target, property;
  uint8_t pad[4];
};
struct SelectionNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t time, requestor, selection, target, property;
  uint8_t pad[8];
};
struct ColormapNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t window, colormap;
  uint8_t isNew, state, pad[18];
};
// count is a lower bound on the Expose events still to follow for this window; 0 marks the last of
// a series.
struct ExposeEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t window;
  uint16_t x, y, width, height, count;
  uint8_t pad[14];
};
// minorOpcode comes before count, so count is at byte 18 rather than at 16 as in ExposeEvent.
struct GraphicsExposeEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t drawable;
  uint16_t x, y, width, height, minorOpcode, count;
  uint8_t majorOpcode, pad[11];
};
struct NoExposeEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t drawable;
  uint16_t minorOpcode;
  uint8_t majorOpcode, pad[21];
};
struct VisibilityNotifyEvent {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t window;
  uint8_t state, pad[23];
};

// Checks total size only: a new 2-byte field fails here until pad shrinks by 2, but swapping two
// fields of equal width still compiles.
static_assert(sizeof(CreateNotifyEvent) == 32 && sizeof(DestroyNotifyEvent) == 32 &&
              sizeof(UnmapNotifyEvent) == 32 && sizeof(MapNotifyEvent) == 32 &&
              sizeof(MapRequestEvent) == 32 && sizeof(ReparentNotifyEvent) == 32 &&
              sizeof(ConfigureNotifyEvent) == 32 && sizeof(ConfigureRequestEvent) == 32 &&
              sizeof(GravityNotifyEvent) == 32 && sizeof(ResizeRequestEvent) == 32 &&
              sizeof(CirculateEvent) == 32 && sizeof(PropertyNotifyEvent) == 32 &&
              sizeof(SelectionClearEvent) == 32 && sizeof(SelectionRequestEvent) == 32 &&
              sizeof(SelectionNotifyEvent) == 32 && sizeof(ColormapNotifyEvent) == 32 &&
              sizeof(ExposeEvent) == 32 && sizeof(GraphicsExposeEvent) == 32 &&
              sizeof(NoExposeEvent) == 32 && sizeof(VisibilityNotifyEvent) == 32);

// Event-mask bits the window code tests.
constexpr uint32_t EventMaskExposure = 0x8000;
constexpr uint32_t EventMaskVisibilityChange = 0x10000;
// Selected on the window itself, whereas the Substructure bits are selected on its parent.
constexpr uint32_t EventMaskStructureNotify = 0x20000;
constexpr uint32_t EventMaskResizeRedirect = 0x40000;
constexpr uint32_t EventMaskSubstructureNotify = 0x80000;
// The protocol lets only one client at a time select this on a window; the same holds for
// ResizeRedirect.
constexpr uint32_t EventMaskSubstructureRedirect = 0x100000;
constexpr uint32_t EventMaskPropertyChange = 0x400000;
constexpr uint32_t EventMaskColormapChange = 0x800000;
