// The byte-order layouts of the core replies and events: the letters the
// swappers walk for a client of the other byte order ('l' a 32-bit field,
// 's' a 16-bit field, 'b' a byte left alone), and the compile-time check
// that a layout describes the wire record it is written for.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "x_protocol.h"

// A field of a wire record: where it starts and how wide it is.
struct WireField {
  size_t offset, size;
};
#define WIRE_FIELD(Record, member) WireField{offsetof(Record, member), sizeof(Record::member)}

// Whether `layout`, read from byte `start` of a record of `recordSize`
// bytes, describes `fields` (the record's named fields from `start` up to
// where the layout ends, in order): each begins where the layout has got
// to, an 'l' or 's' is one field of that width, and a byte field or byte
// array takes one 'b' a byte.
constexpr bool LayoutDescribes(const char *layout, size_t start, size_t recordSize,
                               std::initializer_list<WireField> fields) {
  size_t at = start;
  const char *letter = layout;
  for (const WireField &field : fields) {
    if (field.offset != at || !*letter) return false;
    if (*letter == 'l' || *letter == 's') {
      if (field.size != (*letter == 'l' ? 4u : 2u)) return false;
      letter++;
    } else {
      for (size_t i = 0; i < field.size; i++, letter++)
        if (*letter != 'b') return false;
    }
    at += field.size;
  }
  return !*letter && at <= recordSize;
}

// The fields of each core reply after its 8-byte header, by major opcode;
// empty for replies whose body holds no multi-byte field.
constexpr const char *CoreReplyLayout(int opcode) {
  switch (opcode) {
    case OpGetWindowAttributes: return "lsbbllbbbblllsbb";
    case OpGetGeometry: return "lsssss";
    case OpQueryTree: return "lls";
    case OpInternAtom: return "l";
    case OpGetAtomName: return "s";
    case OpGetProperty: return "lll";
    case OpListProperties: return "s";
    case OpGetSelectionOwner: return "l";
    case OpQueryPointer: return "llsssss";
    case OpGetMotionEvents: return "l";
    case OpTranslateCoordinates: return "lss";
    case OpGetInputFocus: return "l";
    case OpQueryTextExtents: return "sssslll";
    case OpListFonts: return "s";
    case OpGetFontPath: return "s";
    case OpGetImage: return "l";
    case OpListInstalledColormaps: return "s";
    case OpAllocColor: return "sssbbl";
    case OpAllocNamedColor: return "lssssss";
    case OpAllocColorCells: return "ss";
    case OpAllocColorPlanes: return "sbblll";
    case OpQueryColors: return "s";
    case OpLookupColor: return "ssssss";
    case OpQueryBestSize: return "ss";
    case OpGetKeyboardControl: return "lbbss";
    case OpGetPointerControl: return "sss";
    case OpGetScreenSaver: return "ssbb";
    case OpListHosts: return "s";
    default: return "";  // QueryKeymap, ListExtensions, GetKeyboardMapping, ...
  }
}

// The fields of each core event after type, detail and sequence (from
// byte 4); empty for events of bytes only.
constexpr const char *CoreEventLayout(int type) {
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
