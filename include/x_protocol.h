// The X11 core protocol as the server speaks it: opcodes, error codes, event
// types and the wire records shared by the dispatcher, the swappers and the
// request handlers.  Grouped by protocol area; add new areas as sections.
// Names carry a prefix (Op, Error, Event, Wire) so that they never collide
// with the font library's own X headers in the one file that includes both.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// Protocol version and sizes
// ---------------------------------------------------------------------------

constexpr uint16_t ProtocolMajorVersion = 11;
constexpr uint16_t ProtocolMinorVersion = 0;
// Every reply, event and error is at least this long.
constexpr int WirePacketSize = 32;
// Largest request in bytes the dispatcher hands to a handler (the 16-bit
// length field in 4-byte units, less one unit).
constexpr uint32_t MaxRequestBytes = 4194300;

// ---------------------------------------------------------------------------
// Core request major opcodes
// ---------------------------------------------------------------------------

enum CoreRequestOpcode : uint8_t {
  OpCreateWindow = 1,
  OpChangeWindowAttributes = 2,
  OpGetWindowAttributes = 3,
  OpDestroyWindow = 4,
  OpDestroySubwindows = 5,
  OpChangeSaveSet = 6,
  OpReparentWindow = 7,
  OpMapWindow = 8,
  OpMapSubwindows = 9,
  OpUnmapWindow = 10,
  OpUnmapSubwindows = 11,
  OpConfigureWindow = 12,
  OpCirculateWindow = 13,
  OpGetGeometry = 14,
  OpQueryTree = 15,
  OpInternAtom = 16,
  OpGetAtomName = 17,
  OpChangeProperty = 18,
  OpDeleteProperty = 19,
  OpGetProperty = 20,
  OpListProperties = 21,
  OpSetSelectionOwner = 22,
  OpGetSelectionOwner = 23,
  OpConvertSelection = 24,
  OpSendEvent = 25,
  OpGrabPointer = 26,
  OpUngrabPointer = 27,
  OpGrabButton = 28,
  OpUngrabButton = 29,
  OpChangeActivePointerGrab = 30,
  OpGrabKeyboard = 31,
  OpUngrabKeyboard = 32,
  OpGrabKey = 33,
  OpUngrabKey = 34,
  OpAllowEvents = 35,
  OpGrabServer = 36,
  OpUngrabServer = 37,
  OpQueryPointer = 38,
  OpGetMotionEvents = 39,
  OpTranslateCoordinates = 40,
  OpWarpPointer = 41,
  OpSetInputFocus = 42,
  OpGetInputFocus = 43,
  OpQueryKeymap = 44,
  OpOpenFont = 45,
  OpCloseFont = 46,
  OpQueryFont = 47,
  OpQueryTextExtents = 48,
  OpListFonts = 49,
  OpListFontsWithInfo = 50,
  OpSetFontPath = 51,
  OpGetFontPath = 52,
  OpCreatePixmap = 53,
  OpFreePixmap = 54,
  OpCreateGC = 55,
  OpChangeGC = 56,
  OpCopyGC = 57,
  OpSetDashes = 58,
  OpSetClipRectangles = 59,
  OpFreeGC = 60,
  OpClearArea = 61,
  OpCopyArea = 62,
  OpCopyPlane = 63,
  OpPolyPoint = 64,
  OpPolyLine = 65,
  OpPolySegment = 66,
  OpPolyRectangle = 67,
  OpPolyArc = 68,
  OpFillPoly = 69,
  OpPolyFillRectangle = 70,
  OpPolyFillArc = 71,
  OpPutImage = 72,
  OpGetImage = 73,
  OpPolyText8 = 74,
  OpPolyText16 = 75,
  OpImageText8 = 76,
  OpImageText16 = 77,
  OpCreateColormap = 78,
  OpFreeColormap = 79,
  OpCopyColormapAndFree = 80,
  OpInstallColormap = 81,
  OpUninstallColormap = 82,
  OpListInstalledColormaps = 83,
  OpAllocColor = 84,
  OpAllocNamedColor = 85,
  OpAllocColorCells = 86,
  OpAllocColorPlanes = 87,
  OpFreeColors = 88,
  OpStoreColors = 89,
  OpStoreNamedColor = 90,
  OpQueryColors = 91,
  OpLookupColor = 92,
  OpCreateCursor = 93,
  OpCreateGlyphCursor = 94,
  OpFreeCursor = 95,
  OpRecolorCursor = 96,
  OpQueryBestSize = 97,
  OpQueryExtension = 98,
  OpListExtensions = 99,
  OpChangeKeyboardMapping = 100,
  OpGetKeyboardMapping = 101,
  OpChangeKeyboardControl = 102,
  OpGetKeyboardControl = 103,
  OpBell = 104,
  OpChangePointerControl = 105,
  OpGetPointerControl = 106,
  OpSetScreenSaver = 107,
  OpGetScreenSaver = 108,
  OpChangeHosts = 109,
  OpListHosts = 110,
  OpSetAccessControl = 111,
  OpSetCloseDownMode = 112,
  OpKillClient = 113,
  OpRotateProperties = 114,
  OpForceScreenSaver = 115,
  OpSetPointerMapping = 116,
  OpGetPointerMapping = 117,
  OpSetModifierMapping = 118,
  OpGetModifierMapping = 119,
  OpNoOperation = 127,
};
// Major opcodes from here up belong to extensions.
constexpr int FirstExtensionOpcode = 128;

// ---------------------------------------------------------------------------
// Error codes (0 is success)
// ---------------------------------------------------------------------------

enum CoreErrorCode : uint8_t {
  ErrorSuccess = 0,
  ErrorBadRequest = 1,
  ErrorBadValue = 2,
  ErrorBadWindow = 3,
  ErrorBadPixmap = 4,
  ErrorBadAtom = 5,
  ErrorBadCursor = 6,
  ErrorBadFont = 7,
  ErrorBadMatch = 8,
  ErrorBadDrawable = 9,
  ErrorBadAccess = 10,
  ErrorBadAlloc = 11,
  ErrorBadColor = 12,
  ErrorBadGC = 13,
  ErrorBadIDChoice = 14,
  ErrorBadName = 15,
  ErrorBadLength = 16,
  ErrorBadImplementation = 17,
};
// Error codes from here up belong to extensions.
constexpr int FirstExtensionError = 128;

// An error found below a request handler, with the value the error reports
// (the resource ID or the bad value); the handler passes both to FailRequest.
struct ErrorReport {
  int error = ErrorSuccess;
  uint32_t value = 0;
  bool operator==(const ErrorReport &) const = default;
};

// ---------------------------------------------------------------------------
// Event types (byte 0 of an event; bit 7 marks an event sent by SendEvent)
// ---------------------------------------------------------------------------

enum CoreEventType : uint8_t {
  EventError = 0,   // byte 0 of an error packet
  EventReply = 1,   // byte 0 of a reply
  EventKeyPress = 2,
  EventKeyRelease = 3,
  EventButtonPress = 4,
  EventButtonRelease = 5,
  EventMotionNotify = 6,
  EventEnterNotify = 7,
  EventLeaveNotify = 8,
  EventFocusIn = 9,
  EventFocusOut = 10,
  EventKeymapNotify = 11,
  EventExpose = 12,
  EventGraphicsExpose = 13,
  EventNoExpose = 14,
  EventVisibilityNotify = 15,
  EventCreateNotify = 16,
  EventDestroyNotify = 17,
  EventUnmapNotify = 18,
  EventMapNotify = 19,
  EventMapRequest = 20,
  EventReparentNotify = 21,
  EventConfigureNotify = 22,
  EventConfigureRequest = 23,
  EventGravityNotify = 24,
  EventResizeRequest = 25,
  EventCirculateNotify = 26,
  EventCirculateRequest = 27,
  EventPropertyNotify = 28,
  EventSelectionClear = 29,
  EventSelectionRequest = 30,
  EventSelectionNotify = 31,
  EventColormapNotify = 32,
  EventClientMessage = 33,
  EventMappingNotify = 34,
};
// Event types from here up belong to extensions; the swapper table has 128.
constexpr int FirstExtensionEvent = 64;
constexpr int EventTypeCount = 128;
constexpr uint8_t EventSentBit = 0x80;

// ---------------------------------------------------------------------------
// Wire records: request header, replies, errors, events
// ---------------------------------------------------------------------------

// The first four bytes of every request.
struct WireRequestHeader {
  uint8_t majorOpcode;
  uint8_t data;
  uint16_t length;  // in 4-byte units, in the client's byte order
};
static_assert(sizeof(WireRequestHeader) == 4);

// An error packet as sent to a client.
struct WireError {
  uint8_t type;  // EventError
  uint8_t errorCode;
  uint16_t sequence;
  uint32_t resourceId;  // the bad resource ID or value
  uint16_t minorOpcode;
  uint8_t majorOpcode;
  uint8_t unused[21];
};
static_assert(sizeof(WireError) == WirePacketSize);

// The fixed header of every reply; replies are at least 32 bytes.
struct WireReplyHeader {
  uint8_t type;  // EventReply
  uint8_t data;
  uint16_t sequence;
  uint32_t length;  // extra bytes after the 32, in 4-byte units
};
static_assert(sizeof(WireReplyHeader) == 8);

// An event as stored and sent: 32 bytes, type, detail and sequence first.
struct WireEvent {
  uint8_t type;
  uint8_t detail;
  uint16_t sequence;
  uint8_t body[28];
};
static_assert(sizeof(WireEvent) == WirePacketSize);

// ---------------------------------------------------------------------------
// Geometry items of drawing requests
// ---------------------------------------------------------------------------

struct WirePoint {
  int16_t x, y;
};
struct WireRectangle {
  int16_t x, y;
  uint16_t width, height;
};
struct WireSegment {
  int16_t x1, y1, x2, y2;
};
struct WireArc {
  int16_t x, y;
  uint16_t width, height;
  int16_t angle1, angle2;
};

// ---------------------------------------------------------------------------
// Colour items
// ---------------------------------------------------------------------------

// One entry of StoreColors (12 bytes on the wire).
struct WireColorItem {
  uint32_t pixel;
  uint16_t red, green, blue;
  uint8_t flags;  // bit 0 red, bit 1 green, bit 2 blue
  uint8_t pad;
};
static_assert(sizeof(WireColorItem) == 12);

// ---------------------------------------------------------------------------
// Connection set-up
// ---------------------------------------------------------------------------

// The 12 bytes a client sends first.
struct WireConnectionPrefix {
  uint8_t byteOrder;  // 'l' (0x6C) little-endian or 'B' (0x42) big-endian
  uint8_t pad;
  uint16_t majorVersion;
  uint16_t minorVersion;
  uint16_t authorizationNameLength;
  uint16_t authorizationDataLength;
  uint16_t pad2;
};
static_assert(sizeof(WireConnectionPrefix) == 12);

// The 8 bytes in front of the set-up block or refusal text.
struct WireSetupPrefix {
  uint8_t success;
  uint8_t reasonLength;
  uint16_t majorVersion;
  uint16_t minorVersion;
  uint16_t length;  // 4-byte units that follow
};
static_assert(sizeof(WireSetupPrefix) == 8);
