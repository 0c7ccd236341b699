// The search-context, pick-device and pick-measure attribute lists: fixed
// items by layout, and the counted paths, filter lists and data records
// with their counts read in the server's form (converted first in the
// request direction, last in the reply direction).
#include "ext/pex/protocol/search_pick_conversion.h"

#include "ext/pex/protocol/pex_wire.h"

namespace {

constexpr int SearchContextBits = 7;
constexpr int PickDeviceBits = 9;
constexpr int PickMeasureBits = 2;

// Where a list holds a layout per item, and how many bytes the layout is.
struct ItemLayout {
  const char *fields;
  uint64_t size;
};
constexpr ItemLayout ElementReference = {"ll", 8};  // structure, offset
constexpr ItemLayout NameSetPair = {"ll", 8};       // inclusion, exclusion
constexpr ItemLayout PickPathEntry = {"lll", 12};   // structure, offset, pick id
constexpr char Viewport[] = "ssfssfxxxx";           // two device coordinates, a flag

uint32_t Steer32(PEXConvertCursor &cursor, PEXDirection direction) {
  return direction == PEXDirection::Request ? cursor.In32() : cursor.Out32();
}

void Counted(PEXConvertCursor &cursor, PEXDirection direction, ItemLayout item) {
  uint32_t count = Steer32(cursor, direction);
  if (!cursor.Holds(count, item.size)) return;
  for (uint32_t i = 0; i < count; i++) cursor.Fields(item.fields);
}

// A 32-bit byte count, then the bytes padded to 4, left as they are.
void DataRecord(PEXConvertCursor &cursor, PEXDirection direction) {
  uint32_t bytes = Steer32(cursor, direction);
  cursor.Skip(PEXPadded(bytes));
}

void SearchContextItem(PEXConvertCursor &cursor, int bit, PEXDirection direction) {
  switch (bit) {
    case 0: cursor.Fields("fff"); break;  // position
    case 1: cursor.Fields("f"); break;    // distance
    case 4: Counted(cursor, direction, ElementReference); break;
    case 5:
    case 6: Counted(cursor, direction, NameSetPair); break;
    default: cursor.Fields("l"); break;  // ceiling, model-clip flag
  }
}

void PickDeviceItem(PEXConvertCursor &cursor, int bit, PEXDirection direction) {
  switch (bit) {
    case 1: Counted(cursor, direction, PickPathEntry); break;
    case 5: DataRecord(cursor, direction); break;
    case 7: cursor.Fields(Viewport); break;  // echo volume
    default: cursor.Fields("l"); break;
  }
}

template <typename Item>
void ByMask(PEXConvertCursor &cursor, uint32_t mask, int bits, PEXDirection direction, Item item) {
  for (int bit = 0; bit < bits && cursor.ok(); bit++)
    if (mask >> bit & 1) item(cursor, bit, direction);
}

}  // namespace

void PEXConvertSearchContextAttributes(PEXConvertCursor &cursor, uint32_t mask, PEXDirection direction) {
  ByMask(cursor, mask, SearchContextBits, direction, SearchContextItem);
}

void PEXConvertPickDeviceAttributes(PEXConvertCursor &cursor, uint32_t mask, PEXDirection direction) {
  ByMask(cursor, mask, PickDeviceBits, direction, PickDeviceItem);
}

void PEXConvertReplyPickMeasureAttributes(PEXConvertCursor &cursor, uint32_t mask) {
  ByMask(cursor, mask, PickMeasureBits, PEXDirection::Reply, [](PEXConvertCursor &c, int bit, PEXDirection d) {
    if (bit == 0) c.Fields("l");  // status
    if (bit == 1) Counted(c, d, PickPathEntry);
  });
}
