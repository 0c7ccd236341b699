// The event swappers: each writes a copy of an event (or error packet) with
// its 16- and 32-bit fields reversed.  Type and detail bytes stay as they
// are; the sequence number is reversed except in KeymapNotify, which has
// none.
#include <cstring>

#include "byte_swap.h"

namespace {

// The fields of each core event after type, detail and sequence.
const char *EventLayoutOf(int type) {
  switch (type) {
    case EventKeyPress:
    case EventKeyRelease:
    case EventButtonPress:
    case EventButtonRelease:
    case EventMotionNotify:
    case EventEnterNotify:
    case EventLeaveNotify: return "llllsssss";
    case EventFocusIn:
    case EventFocusOut: return "l";
    case EventExpose: return "lsssss";
    case EventGraphicsExpose: return "lssssss";
    case EventNoExpose: return "ls";
    case EventVisibilityNotify: return "l";
    case EventCreateNotify: return "llsssss";
    case EventDestroyNotify: return "ll";
    case EventUnmapNotify: return "ll";
    case EventMapNotify: return "ll";
    case EventMapRequest: return "ll";
    case EventReparentNotify: return "lllss";
    case EventConfigureNotify: return "lllsssss";
    case EventConfigureRequest: return "lllssssss";
    case EventGravityNotify: return "llss";
    case EventResizeRequest: return "lss";
    case EventCirculateNotify:
    case EventCirculateRequest: return "lll";
    case EventPropertyNotify: return "lll";
    case EventSelectionClear: return "lll";
    case EventSelectionRequest: return "llllll";
    case EventSelectionNotify: return "lllll";
    case EventColormapNotify: return "ll";
    default: return "";  // MappingNotify: bytes only
  }
}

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
  CopySwapped(source, destination, EventLayoutOf(source->type & 0x7F));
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
