// The request swappers for clients of the other byte order: each reverses
// the length field, checks the length against the request's fixed part
// before touching anything else, reverses the fixed fields and the trailing
// list, and then calls the normal handler.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "byte_swap.h"
#include "dispatch.h"
#include "request_io.h"

namespace {

enum LengthCheck : uint8_t { NoCheck, AtLeast, Exactly };
enum TrailingList : uint8_t { NoList, List16, List32 };

// How one request is swapped: the length check in 4-byte units, the layout
// of the fields from byte 4, and the list after them.
struct RequestLayout {
  LengthCheck check;
  uint8_t units;
  const char *fields;
  TrailingList list;
};

// By major opcode, in the protocol's field order.
const RequestLayout &LayoutOf(int opcode) {
  static const RequestLayout none = {NoCheck, 0, "", NoList};
  static const RequestLayout value = {AtLeast, 2, "l", NoList};
  static const struct Row {
    uint8_t opcode;
    RequestLayout layout;
  } rows[] = {
      {OpCreateWindow, {AtLeast, 8, "llssssssll", List32}},
      {OpChangeWindowAttributes, {AtLeast, 3, "ll", List32}},
      {OpReparentWindow, {Exactly, 4, "llss", NoList}},
      {OpConfigureWindow, {AtLeast, 3, "lsbb", List32}},
      {OpInternAtom, {AtLeast, 2, "sbb", NoList}},
      {OpChangeProperty, {AtLeast, 6, "lllbbbbl", NoList}},
      {OpDeleteProperty, {Exactly, 3, "ll", NoList}},
      {OpGetProperty, {Exactly, 6, "lllll", NoList}},
      {OpSetSelectionOwner, {Exactly, 4, "lll", NoList}},
      {OpConvertSelection, {Exactly, 6, "lllll", NoList}},
      {OpSendEvent, {Exactly, 11, "ll", NoList}},
      {OpGrabPointer, {Exactly, 6, "lsbblll", NoList}},
      {OpGrabButton, {Exactly, 6, "lsbbllbbs", NoList}},
      {OpUngrabButton, {Exactly, 3, "lsbb", NoList}},
      {OpChangeActivePointerGrab, {Exactly, 4, "llsbb", NoList}},
      {OpGrabKeyboard, {Exactly, 4, "llbbbb", NoList}},
      {OpGrabKey, {Exactly, 4, "lsbbbbbb", NoList}},
      {OpUngrabKey, {Exactly, 3, "lsbb", NoList}},
      {OpGetMotionEvents, {Exactly, 4, "lll", NoList}},
      {OpTranslateCoordinates, {Exactly, 4, "llss", NoList}},
      {OpWarpPointer, {Exactly, 6, "llssssss", NoList}},
      {OpSetInputFocus, {Exactly, 3, "ll", NoList}},
      {OpOpenFont, {AtLeast, 3, "lsbb", NoList}},
      {OpListFonts, {AtLeast, 2, "ss", NoList}},
      {OpListFontsWithInfo, {AtLeast, 2, "ss", NoList}},
      {OpSetFontPath, {AtLeast, 2, "sbb", NoList}},
      {OpCreatePixmap, {Exactly, 4, "llss", NoList}},
      {OpCreateGC, {AtLeast, 4, "lll", List32}},
      {OpChangeGC, {AtLeast, 3, "ll", List32}},
      {OpCopyGC, {Exactly, 4, "lll", NoList}},
      {OpSetDashes, {AtLeast, 3, "lss", NoList}},
      {OpSetClipRectangles, {AtLeast, 3, "lss", List16}},
      {OpClearArea, {Exactly, 4, "lssss", NoList}},
      {OpCopyArea, {Exactly, 7, "lllssssss", NoList}},
      {OpCopyPlane, {Exactly, 8, "lllssssssl", NoList}},
      {OpPolyPoint, {AtLeast, 3, "ll", List16}},
      {OpPolyLine, {AtLeast, 3, "ll", List16}},
      {OpPolySegment, {AtLeast, 3, "ll", List16}},
      {OpPolyRectangle, {AtLeast, 3, "ll", List16}},
      {OpPolyArc, {AtLeast, 3, "ll", List16}},
      {OpFillPoly, {AtLeast, 4, "llbbbb", List16}},
      {OpPolyFillRectangle, {AtLeast, 3, "ll", List16}},
      {OpPolyFillArc, {AtLeast, 3, "ll", List16}},
      {OpPutImage, {AtLeast, 6, "llssssbbbb", NoList}},
      {OpGetImage, {Exactly, 5, "lssssl", NoList}},
      {OpPolyText8, {AtLeast, 4, "llss", NoList}},
      {OpPolyText16, {AtLeast, 4, "llss", NoList}},
      {OpImageText8, {AtLeast, 4, "llss", NoList}},
      {OpImageText16, {AtLeast, 4, "llss", NoList}},
      {OpCreateColormap, {Exactly, 4, "lll", NoList}},
      {OpCopyColormapAndFree, {Exactly, 3, "ll", NoList}},
      {OpAllocColor, {Exactly, 4, "lsssbb", NoList}},
      {OpAllocNamedColor, {AtLeast, 3, "lsbb", NoList}},
      {OpAllocColorCells, {Exactly, 3, "lss", NoList}},
      {OpAllocColorPlanes, {Exactly, 4, "lssss", NoList}},
      {OpFreeColors, {AtLeast, 3, "ll", List32}},
      {OpStoreColors, {AtLeast, 2, "l", NoList}},
      {OpStoreNamedColor, {AtLeast, 4, "llsbb", NoList}},
      {OpQueryColors, {AtLeast, 2, "l", List32}},
      {OpLookupColor, {AtLeast, 3, "lsbb", NoList}},
      {OpCreateCursor, {Exactly, 8, "lllssssssss", NoList}},
      {OpCreateGlyphCursor, {Exactly, 8, "lllssssssss", NoList}},
      {OpRecolorCursor, {Exactly, 5, "lssssss", NoList}},
      {OpQueryBestSize, {Exactly, 3, "lss", NoList}},
      {OpQueryExtension, {AtLeast, 2, "sbb", NoList}},
      {OpChangeKeyboardMapping, {AtLeast, 2, "bbbb", List32}},
      {OpChangeKeyboardControl, {AtLeast, 2, "l", List32}},
      {OpChangePointerControl, {Exactly, 3, "sssbb", NoList}},
      {OpSetScreenSaver, {Exactly, 3, "ssbbbb", NoList}},
      {OpChangeHosts, {AtLeast, 2, "bbs", NoList}},
      {OpRotateProperties, {AtLeast, 3, "lss", List32}},
  };
  static const RequestLayout *table[RequestVectorSize];
  static bool built = false;
  if (!built) {
    for (const RequestLayout *&entry : table) entry = &value;
    for (const Row &row : rows) table[row.opcode] = &row.layout;
    for (int op : {36, 37, 43, 44, 52, 99, 101, 103, 104, 106, 108, 110, 111, 112, 115, 116, 117, 118, 119, 127})
      table[op] = &none;
    built = true;
  }
  return *table[opcode];
}

bool LengthFits(const ClientRecord *client, const RequestLayout &layout) {
  switch (layout.check) {
    case AtLeast: return client->requestLength >= layout.units;
    case Exactly: return client->requestLength == layout.units;
    default: return true;
  }
}

// Bytes of the request from the end of its fixed part to its end.
int TrailingBytes(const ClientRecord *client, int fixedBytes) {
  int total = int(client->requestLength) * 4;
  return total > fixedBytes ? total - fixedBytes : 0;
}

void SwapTrailingList(ClientRecord *client, int fixedBytes, TrailingList list) {
  uint8_t *start = client->requestBuffer + fixedBytes;
  int bytes = TrailingBytes(client, fixedBytes);
  if (list == List32) SwapLongArray(reinterpret_cast<uint32_t *>(start), bytes / 4);
  if (list == List16) SwapShortArray(reinterpret_cast<uint16_t *>(start), bytes / 2);
}

// Length field, length check, fixed fields: 0, or BadLength with nothing
// but the length field touched.  fixedBytes is where the fixed part ends.
int SwapFixedPart(ClientRecord *client, const RequestLayout &layout, int *fixedBytes) {
  uint8_t *request = client->requestBuffer;
  std::swap(request[2], request[3]);
  if (!LengthFits(client, layout)) return ErrorBadLength;
  *fixedBytes = 4 + SwapFieldsInPlace(request + 4, layout.fields);
  return 0;
}

int CallHandler(ClientRecord *client) { return RequestVector[client->requestBuffer[0]](client); }

// The common path of every swapper whose list is plain 16- or 32-bit values.
int SwapByLayout(ClientRecord *client) {
  const RequestLayout &layout = LayoutOf(client->requestBuffer[0]);
  int fixedBytes;
  if (int error = SwapFixedPart(client, layout, &fixedBytes)) return error;
  SwapTrailingList(client, fixedBytes, layout.list);
  return CallHandler(client);
}

}  // namespace

int SwapLengthOnlyRequest(ClientRecord *client) { return SwapByLayout(client); }
int SwapLengthAndValueRequest(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedCreateWindow(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedChangeWindowAttributes(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedConfigureWindow(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedChangeGC(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedFreeColors(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedRotateProperties(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedCreateGC(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedQueryColors(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedChangeKeyboardMapping(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedChangeKeyboardControl(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedSetClipRectangles(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedPolyShape(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedFillPoly(ClientRecord *client) { return SwapByLayout(client); }
int SwapFixedSizeRequest(ClientRecord *client) { return SwapByLayout(client); }
// Strings, image data, text items and host addresses stay as they are.
int SwapRequestWithString(ClientRecord *client) { return SwapByLayout(client); }
int HandleSwappedNoOperation(ClientRecord *client) { return SwapByLayout(client); }

// The data follows the format byte (offset 16): 8-bit data stays.
int HandleSwappedChangeProperty(ClientRecord *client) {
  const RequestLayout &layout = LayoutOf(OpChangeProperty);
  int fixedBytes;
  if (int error = SwapFixedPart(client, layout, &fixedBytes)) return error;
  uint8_t format = client->requestBuffer[16];
  SwapTrailingList(client, fixedBytes, format == 16 ? List16 : format == 32 ? List32 : NoList);
  return CallHandler(client);
}

int HandleSwappedStoreColors(ClientRecord *client) {
  const RequestLayout &layout = LayoutOf(OpStoreColors);
  int fixedBytes;
  if (int error = SwapFixedPart(client, layout, &fixedBytes)) return error;
  uint8_t *item = client->requestBuffer + fixedBytes;
  for (int n = TrailingBytes(client, fixedBytes) / 12; n > 0; n--, item += 12) SwapColorItem(item);
  return CallHandler(client);
}

// The embedded event (bytes 12 to 43) is swapped through its type's event
// swapper; a type without one is refused.
int HandleSwappedSendEvent(ClientRecord *client) {
  const RequestLayout &layout = LayoutOf(OpSendEvent);
  int fixedBytes;
  if (int error = SwapFixedPart(client, layout, &fixedBytes)) return error;
  uint8_t *embedded = client->requestBuffer + fixedBytes;
  EventSwapper swapper = EventByteSwappers[embedded[0] & 0x7F];
  if (!swapper || swapper == EventSwapNotImplemented) return FailRequest(client, ErrorBadValue, embedded[0]);
  WireEvent source, swapped;
  std::memcpy(&source, embedded, sizeof source);
  swapper(&source, &swapped);
  std::memcpy(embedded, &swapped, sizeof swapped);
  return CallHandler(client);
}
