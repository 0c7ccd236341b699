// The pattern table: entries would hold cell arrays of colour values (the
// type's value size each, owned by the entry), but its tables have no
// slots, so every read answers with the empty default pattern and every
// store finds no room.  Cell counts are sized in 64 bits.
#include <cstring>

#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

// Reads, stores, writes, copies and frees pattern entries, whose cells live in a separate block
// owned by the entry. The colour type and the two counts determine the block's size, so they must
// change together with the pointer. With numDefinable 0 the common code finds no slot to store
// into, and reads go to Write with the default record.
constexpr uint32_t HeaderSize = 8;

miPatternEntry DefaultRecord, HandedOut;

struct Cells {
  int16_t colourType;
  uint16_t numx, numy;
};

CheckedSize CellBytes(int16_t colourType, uint16_t numx, uint16_t numy) {
  // Starting from CheckedSize widens the whole product: 65535 x 65535 cells of several bytes each
  // would not fit in 32 bits.
  return CheckedSize(numx) * numy * PEXColourValueSize(colourType);
}

Cells ReadHeader(ddWireReader &data) {
  // Braced initializers are evaluated left to right, so the fields are read in wire order. With
  // the two skipped bytes they make up HeaderSize.
  Cells cells = {data.Int16(), data.Card16(), data.Card16()};
  data.Skip(2);
  return cells;
}

void InitDefaults() { DefaultRecord = {}; }

int Check(ddLookupTable *, ddWireReader *data) {
  Cells cells = ReadHeader(*data);
  if (!data->ok()) return ErrorBadLength;
  ddColourSpecifier colour = {};
  colour.colourType = cells.colourType;
  // The type must be known to be supported before it is used to size the cells.
  if (int error = miCheckColour(colour)) return error;
  data->Skip(CellBytes(cells.colourType, cells.numx, cells.numy).value());
  return miCheckRead(*data);
}

int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  auto *pattern = static_cast<miPatternEntry *>(entry);
  Cells cells = ReadHeader(*data);
  uint64_t bytes = CellBytes(cells.colourType, cells.numx, cells.numy).value();
  if (!data->Holds(1, bytes)) return ErrorBadLength;
  // Computed from the current counts, this may be less than the block's real size: after 2 x 2
  // cells replace 4 x 4 in place, only the 2 x 2 size is counted.
  uint64_t held = pattern->colours ? CellBytes(pattern->colourType, pattern->numx, pattern->numy).value() : 0;
  if (bytes > held) {
    void *block = ServerRealloc(pattern->colours, long(bytes));
    // The type and counts are not yet changed here, so they still describe the old cells.
    if (!block) return ErrorBadAlloc;
    pattern->colours = static_cast<uint8_t *>(block);
  }
  pattern->colourType = cells.colourType;
  pattern->numx = cells.numx;
  pattern->numy = cells.numy;
  if (bytes) std::memcpy(pattern->colours, data->here(), bytes);
  data->Skip(bytes);
  return ErrorSuccess;
}

int Write(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  auto *pattern = static_cast<const miPatternEntry *>(entry);
  uint64_t bytes = pattern->colours ? CellBytes(pattern->colourType, pattern->numx, pattern->numy).value() : 0;
  uint8_t *at = reply->Take(HeaderSize + bytes);
  if (!at) return ErrorBadAlloc;
  PEXStore16(at, uint16_t(pattern->colourType));
  // Without cells both counts are sent as 0, even for a 3 x 0 pattern, so they agree with the data
  // that follows.
  PEXStore16(at + 2, bytes ? pattern->numx : 0);
  PEXStore16(at + 4, bytes ? pattern->numy : 0);
  if (bytes) std::memcpy(at + HeaderSize, pattern->colours, bytes);
  return ErrorSuccess;
}

void Release(void *entry) {
  auto *pattern = static_cast<miPatternEntry *>(entry);
  ServerFree(pattern->colours);
  // A later Store then counts nothing as held and allocates afresh.
  pattern->colours = nullptr;
  pattern->numx = pattern->numy = 0;
}

// After a byte copy the copy shares the original's cells: it gets its own.
int CopyEntry(void *destination, const void *) {
  auto *pattern = static_cast<miPatternEntry *>(destination);
  uint64_t bytes = CellBytes(pattern->colourType, pattern->numx, pattern->numy).value();
  const uint8_t *cells = pattern->colours;
  // The shared pointer is dropped before any return, or both entries would free the same block.
  pattern->colours = nullptr;
  if (!cells || !bytes) return ErrorSuccess;
  auto *copy = static_cast<uint8_t *>(ServerAlloc(long(bytes)));
  if (!copy) {
    pattern->numx = pattern->numy = 0;
    return ErrorBadAlloc;
  }
  std::memcpy(copy, cells, bytes);
  pattern->colours = copy;
  return ErrorSuccess;
}

}  // namespace

const miLutFormat miPatternFormat = {
    .type = PEXPatternLUT,
    .entrySize = sizeof(miPatternEntry),
    .startIndex = 1,
    .defaultIndex = 1,
    .numDefinable = 0,
    .numPredefined = 0,
    .predefinedMin = 0,
    .predefinedMax = 0,
    .contentsBit = 0x4000000,
    .workstationCode = 7,
    .checkEntry = Check,
    .storeEntry = Store,
    .writeEntry = Write,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = CopyEntry,
    .releaseEntry = Release,
};
