// The event swappers: each writes a copy of an event (or error packet) with
// its 16- and 32-bit fields reversed.  Type and detail bytes stay as they
// are; the sequence number is reversed except in KeymapNotify, which has
// none.
#include <cstring>

#include "byte_swap.h"
#include "window_events.h"
#include "wire_layouts.h"

// Each layout describes the record the window and exposure code builds.
static_assert(LayoutDescribes(CoreEventLayout(EventCreateNotify), 4, sizeof(CreateNotifyEvent),
                              {WIRE_FIELD(CreateNotifyEvent, parent), WIRE_FIELD(CreateNotifyEvent, window),
                               WIRE_FIELD(CreateNotifyEvent, x), WIRE_FIELD(CreateNotifyEvent, y),
                               WIRE_FIELD(CreateNotifyEvent, width), WIRE_FIELD(CreateNotifyEvent, height),
                               WIRE_FIELD(CreateNotifyEvent, borderWidth)}));
static_assert(LayoutDescribes(CoreEventLayout(EventDestroyNotify), 4, sizeof(DestroyNotifyEvent),
                              {WIRE_FIELD(DestroyNotifyEvent, event), WIRE_FIELD(DestroyNotifyEvent, window)}));
static_assert(LayoutDescribes(CoreEventLayout(EventUnmapNotify), 4, sizeof(UnmapNotifyEvent),
                              {WIRE_FIELD(UnmapNotifyEvent, event), WIRE_FIELD(UnmapNotifyEvent, window)}));
static_assert(LayoutDescribes(CoreEventLayout(EventMapNotify), 4, sizeof(MapNotifyEvent),
                              {WIRE_FIELD(MapNotifyEvent, event), WIRE_FIELD(MapNotifyEvent, window)}));
static_assert(LayoutDescribes(CoreEventLayout(EventMapRequest), 4, sizeof(MapRequestEvent),
                              {WIRE_FIELD(MapRequestEvent, parent), WIRE_FIELD(MapRequestEvent, window)}));
static_assert(LayoutDescribes(CoreEventLayout(EventReparentNotify), 4, sizeof(ReparentNotifyEvent),
                              {WIRE_FIELD(ReparentNotifyEvent, event), WIRE_FIELD(ReparentNotifyEvent, window),
                               WIRE_FIELD(ReparentNotifyEvent, parent), WIRE_FIELD(ReparentNotifyEvent, x),
                               WIRE_FIELD(ReparentNotifyEvent, y)}));
static_assert(LayoutDescribes(CoreEventLayout(EventConfigureNotify), 4, sizeof(ConfigureNotifyEvent),
                              {WIRE_FIELD(ConfigureNotifyEvent, event), WIRE_FIELD(ConfigureNotifyEvent, window),
                               WIRE_FIELD(ConfigureNotifyEvent, aboveSibling), WIRE_FIELD(ConfigureNotifyEvent, x),
                               WIRE_FIELD(ConfigureNotifyEvent, y), WIRE_FIELD(ConfigureNotifyEvent, width),
                               WIRE_FIELD(ConfigureNotifyEvent, height),
                               WIRE_FIELD(ConfigureNotifyEvent, borderWidth)}));
static_assert(LayoutDescribes(CoreEventLayout(EventConfigureRequest), 4, sizeof(ConfigureRequestEvent),
                              {WIRE_FIELD(ConfigureRequestEvent, parent), WIRE_FIELD(ConfigureRequestEvent, window),
                               WIRE_FIELD(ConfigureRequestEvent, sibling), WIRE_FIELD(ConfigureRequestEvent, x),
                               WIRE_FIELD(ConfigureRequestEvent, y), WIRE_FIELD(ConfigureRequestEvent, width),
                               WIRE_FIELD(ConfigureRequestEvent, height),
                               WIRE_FIELD(ConfigureRequestEvent, borderWidth),
                               WIRE_FIELD(ConfigureRequestEvent, valueMask)}));
static_assert(LayoutDescribes(CoreEventLayout(EventGravityNotify), 4, sizeof(GravityNotifyEvent),
                              {WIRE_FIELD(GravityNotifyEvent, event), WIRE_FIELD(GravityNotifyEvent, window),
                               WIRE_FIELD(GravityNotifyEvent, x), WIRE_FIELD(GravityNotifyEvent, y)}));
static_assert(LayoutDescribes(CoreEventLayout(EventResizeRequest), 4, sizeof(ResizeRequestEvent),
                              {WIRE_FIELD(ResizeRequestEvent, window), WIRE_FIELD(ResizeRequestEvent, width),
                               WIRE_FIELD(ResizeRequestEvent, height)}));
static_assert(LayoutDescribes(CoreEventLayout(EventCirculateNotify), 4, sizeof(CirculateEvent),
                              {WIRE_FIELD(CirculateEvent, event), WIRE_FIELD(CirculateEvent, window),
                               WIRE_FIELD(CirculateEvent, unused2)}));
static_assert(LayoutDescribes(CoreEventLayout(EventPropertyNotify), 4, sizeof(PropertyNotifyEvent),
                              {WIRE_FIELD(PropertyNotifyEvent, window), WIRE_FIELD(PropertyNotifyEvent, atom),
                               WIRE_FIELD(PropertyNotifyEvent, time)}));
static_assert(LayoutDescribes(CoreEventLayout(EventSelectionClear), 4, sizeof(SelectionClearEvent),
                              {WIRE_FIELD(SelectionClearEvent, time), WIRE_FIELD(SelectionClearEvent, owner),
                               WIRE_FIELD(SelectionClearEvent, selection)}));
static_assert(LayoutDescribes(CoreEventLayout(EventSelectionRequest), 4, sizeof(SelectionRequestEvent),
                              {WIRE_FIELD(SelectionRequestEvent, time), WIRE_FIELD(SelectionRequestEvent, owner),
                               WIRE_FIELD(SelectionRequestEvent, requestor),
                               WIRE_FIELD(SelectionRequestEvent, selection), WIRE_FIELD(SelectionRequestEvent, target),
                               WIRE_FIELD(SelectionRequestEvent, property)}));
static_assert(LayoutDescribes(CoreEventLayout(EventSelectionNotify), 4, sizeof(SelectionNotifyEvent),
                              {WIRE_FIELD(SelectionNotifyEvent, time), WIRE_FIELD(SelectionNotifyEvent, requestor),
                               WIRE_FIELD(SelectionNotifyEvent, selection), WIRE_FIELD(SelectionNotifyEvent, target),
                               WIRE_FIELD(SelectionNotifyEvent, property)}));
static_assert(LayoutDescribes(CoreEventLayout(EventColormapNotify), 4, sizeof(ColormapNotifyEvent),
                              {WIRE_FIELD(ColormapNotifyEvent, window), WIRE_FIELD(ColormapNotifyEvent, colormap)}));
static_assert(LayoutDescribes(CoreEventLayout(EventExpose), 4, sizeof(ExposeEvent),
                              {WIRE_FIELD(ExposeEvent, window), WIRE_FIELD(ExposeEvent, x), WIRE_FIELD(ExposeEvent, y),
                               WIRE_FIELD(ExposeEvent, width), WIRE_FIELD(ExposeEvent, height),
                               WIRE_FIELD(ExposeEvent, count)}));
static_assert(LayoutDescribes(CoreEventLayout(EventGraphicsExpose), 4, sizeof(GraphicsExposeEvent),
                              {WIRE_FIELD(GraphicsExposeEvent, drawable), WIRE_FIELD(GraphicsExposeEvent, x),
                               WIRE_FIELD(GraphicsExposeEvent, y), WIRE_FIELD(GraphicsExposeEvent, width),
                               WIRE_FIELD(GraphicsExposeEvent, height), WIRE_FIELD(GraphicsExposeEvent, minorOpcode),
                               WIRE_FIELD(GraphicsExposeEvent, count)}));
static_assert(LayoutDescribes(CoreEventLayout(EventNoExpose), 4, sizeof(NoExposeEvent),
                              {WIRE_FIELD(NoExposeEvent, drawable), WIRE_FIELD(NoExposeEvent, minorOpcode)}));
static_assert(LayoutDescribes(CoreEventLayout(EventVisibilityNotify), 4, sizeof(VisibilityNotifyEvent),
                              {WIRE_FIELD(VisibilityNotifyEvent, window)}));

namespace {

void CopySwapped(const WireEvent *source, WireEvent *destination, const char *layout) {
  std::memcpy(destination, source, sizeof *destination);
  uint8_t *bytes = reinterpret_cast<uint8_t *>(destination);
  SwapFieldsInPlace(bytes + 2, "s");
  SwapFieldsInPlace(bytes + 4, layout);
}

}  // namespace

// Code byte, sequence, resource value and minor opcode; the major opcode
// byte is kept.
void SwapErrorPacket(const WireEvent *source, WireEvent *destination) { CopySwapped(source, destination, "ls"); }

void SwapCoreEvent(const WireEvent *source, WireEvent *destination) {
  CopySwapped(source, destination, CoreEventLayout(source->type & 0x7F));
}

void SwapKeymapNotify(const WireEvent *source, WireEvent *destination) {
  std::memcpy(destination, source, sizeof *destination);
}

// Window and type, then the 20 data bytes by the format byte.  A format it
// cannot swap leaves the data zero, so nothing uninitialised is sent.
void SwapClientMessage(const WireEvent *source, WireEvent *destination) {
  std::memset(destination, 0, sizeof *destination);
  std::memcpy(destination, source, 12);
  uint8_t *bytes = reinterpret_cast<uint8_t *>(destination);
  SwapFieldsInPlace(bytes + 2, "sll");
  const uint8_t *data = reinterpret_cast<const uint8_t *>(source) + 12;
  switch (source->detail) {
    case 8: std::memcpy(bytes + 12, data, 20); break;
    case 16:
      std::memcpy(bytes + 12, data, 20);
      SwapFieldsInPlace(bytes + 12, "ssssssssss");
      break;
    case 32:
      std::memcpy(bytes + 12, data, 20);
      SwapFieldsInPlace(bytes + 12, "lllll");
      break;
    default: break;
  }
}
