// The one pattern every lookup-table type follows, and what each type
// gives it: its entry record's size, its limits, its default and
// predefined data, its three entry procedures, the data its entries own,
// and the bit and code its changes send.  The common procedures read the
// type's row by the table's type.
#pragma once
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/lookup_table.h"

struct miLutFormat {
  uint16_t type;
  uint32_t entrySize;  // bytes of one entry record, its head included
  uint16_t startIndex, defaultIndex;
  uint16_t numDefinable, numPredefined, predefinedMin, predefinedMax;
  uint32_t contentsBit;  // tablesChanges bit of a referring renderer
  int workstationCode;   // NoWorkstationCode: workstations are not told
  int (*checkEntry)(ddLookupTable *header, ddWireReader *data);
  int (*storeEntry)(ddLookupTable *header, ddWireReader *data, void *entry);
  // Writes a defined entry or the default (the common procedures resolve
  // which before the call).
  int (*writeEntry)(ddLookupTable *header, uint16_t valueType, const void *entry, ddWireWriter *reply);
  // Fills the type's default record; run once per generation.
  void (*initDefaults)();
  void *defaultRecord;  // entrySize bytes: the default data
  void *handedOut;      // entrySize bytes: refilled from the default when handed out
  // The data of a predefined index; null: the default data.
  const void *(*predefinedData)(uint16_t index);
  // Entries that own data (font references, colour arrays) copy and drop
  // it with these; null for entries of plain values.  copyEntry copies the
  // data of a defined source; releaseEntry leaves an entry owning nothing.
  int (*copyEntry)(void *destination, const void *source);
  void (*releaseEntry)(void *entry);
};

// By table type; row 0 is null.
extern const miLutFormat *const miLutFormats[PEXLutTypeCount + 1];

// The formats of the types, each in its own file.
extern const miLutFormat miLineBundleFormat, miMarkerBundleFormat, miTextBundleFormat, miInteriorBundleFormat,
    miEdgeBundleFormat, miPatternFormat, miTextFontFormat, miColourFormat, miViewFormat, miLightFormat,
    miDepthCueFormat, miColourApproxFormat;

// The common procedures (ddLutProcs and ddLutTypeProcs slots).
int miLutCreate(ddLutHandle *handle, ddLookupTable *header);
int miLutCopy(ddLutHandle *source, ddLutHandle *destination);
int miLutGetIndices(ddLutHandle *handle, uint32_t *number, PEXReplyBuffer *reply);
int miLutGetEntry(ddLutHandle *handle, uint16_t index, uint16_t valueType, uint16_t *status, PEXReplyBuffer *reply);
int miLutSetEntries(ddLutHandle *handle, uint16_t start, uint16_t count, const uint8_t *entries, uint64_t size);
int miLutDeleteEntries(ddLutHandle *handle, uint16_t start, uint16_t count);
int miLutEntryForRender(uint16_t type, ddLutHandle *handle, uint16_t index, uint16_t *status, void **entry);
int miLutChanged(ddLutHandle *handle, uint16_t start, uint16_t count, uint16_t action);
void miLutReleaseEntries(ddLookupTable *header, uint16_t type);
// GetTableInfo of a type: the four limits of its tables.
template <uint16_t Type>
int miLutGetInfo(DrawableHeader *, ddLutInfo *info) {
  const miLutFormat &format = *miLutFormats[Type];
  *info = {format.numDefinable, format.numPredefined, format.predefinedMin, format.predefinedMax};
  return 0;
}

// The type's default entry, refilled from its default data.
void *miLutDefaultEntry(const miLutFormat &format);

// Shared by the types' entry procedures: a colour specifier of type
// Indexed or RgbFloat (else the ColorType error), and the end of a check
// (BadLength when the entry ran past the request).
int miCheckColour(const ddColourSpecifier &colour);
int miCheckRead(const ddWireReader &data, int error = 0);
