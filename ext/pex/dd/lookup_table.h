// PEX lookup tables: the resource and its header, the sixteen procedures a
// table's type installs in it, the per-type procedures reached before a
// table exists, and the device layer's table operations that the requests,
// renderers and workstations call.  What an entry holds belongs to the
// table types (mi/lut/).
#pragma once
#include <cstdint>

#include "resource.h"

struct DrawableHeader;
struct PEXReplyBuffer;
struct PEXTypedList;
class ddWireReader;
class ddWireWriter;

enum ddLutType : uint16_t {
  PEXLineBundleLUT = 1,
  PEXMarkerBundleLUT = 2,
  PEXTextBundleLUT = 3,
  PEXInteriorBundleLUT = 4,
  PEXEdgeBundleLUT = 5,
  PEXPatternLUT = 6,
  PEXTextFontLUT = 7,
  PEXColourLUT = 8,
  PEXViewLUT = 9,
  PEXLightLUT = 10,
  PEXDepthCueLUT = 11,
  PEXColourApproxLUT = 12,
};
constexpr uint16_t PEXLutTypeCount = 12;
constexpr bool ddIsLutType(uint32_t type) { return type >= 1 && type <= PEXLutTypeCount; }

// Every entry record begins with its status and index.
enum ddEntryStatus : uint16_t { PEXEntryUndefined = 0, PEXEntryPredefined = 1, PEXEntrySet = 2 };
struct ddLutEntryHead {
  uint16_t status;
  uint16_t index;
};

// Which values GetTableEntry returns: as set, or as realized.
enum ddLutValueType : uint16_t { PEXSetValue = 0, PEXRealizedValue = 1 };
// Why a table's changed procedure runs (informational only).
enum ddLutChange : uint16_t { PEXLutCopied = 0, PEXLutSet = 1, PEXLutDeleted = 2 };

// The four numbers GetTableInfo reports.
struct ddLutInfo {
  uint16_t definableEntries;
  uint16_t numPredefined;
  uint16_t predefinedMin;
  uint16_t predefinedMax;
};

struct ddLookupTable;

// The value registered under PEX.lookupTableType; renderers and
// workstations keep pointers to it.
struct ddLutHandle {
  uint32_t id;  // PEXAlreadyFreed once freed while still used
  uint16_t lutType;
  ddLookupTable *header;
};

// The id a reply reports for a table slot: 0 for none.
inline uint32_t ddIdOf(const ddLutHandle *table) { return table ? table->id : 0; }

// Filled by the type's create procedure, in this order.
struct ddLutProcs {
  int (*create)(ddLutHandle *handle, ddLookupTable *header);
  int (*copy)(ddLutHandle *source, ddLutHandle *destination);
  int (*free)(void *handle, ResourceId id);
  int (*getInfo)(DrawableHeader *drawable, ddLutInfo *info);
  int (*getPredefinedEntries)(DrawableHeader *drawable, uint16_t type, uint16_t start, uint16_t count,
                              uint32_t *number, PEXReplyBuffer *reply);
  int (*getIndices)(ddLutHandle *handle, uint32_t *number, PEXReplyBuffer *reply);
  int (*getEntry)(ddLutHandle *handle, uint16_t index, uint16_t valueType, uint16_t *status, PEXReplyBuffer *reply);
  int (*getEntries)(ddLutHandle *handle, uint16_t start, uint16_t count, uint16_t valueType, uint32_t *number,
                    PEXReplyBuffer *reply);
  // entries: count entries in protocol form within size bytes.
  int (*setEntries)(ddLutHandle *handle, uint16_t start, uint16_t count, const uint8_t *entries, uint64_t size);
  int (*deleteEntries)(ddLutHandle *handle, uint16_t start, uint16_t count);
  int (*entryForRender)(uint16_t type, ddLutHandle *handle, uint16_t index, uint16_t *status, void **entry);
  // The entry procedures: each steps the reader or writer past its entry.
  int (*checkEntry)(ddLookupTable *header, ddWireReader *data);
  int (*storeEntry)(ddLookupTable *header, ddWireReader *data, void *entry);
  int (*writeEntry)(ddLookupTable *header, uint16_t valueType, const void *entry, ddWireWriter *reply);
  void *unused;  // slot 15: never set, never called
  int (*changed)(ddLutHandle *handle, uint16_t start, uint16_t count, uint16_t action);
};

struct ddLookupTable {
  // The example drawable given at creation, and its screen's root.
  uint8_t drawType, drawClass, drawDepth, drawBitsPerPixel;
  uint8_t rootDepth;
  uint32_t rootVisual;
  uint16_t startIndex;    // the lowest legal index, 0 or 1
  uint16_t defaultIndex;  // stands in for an index without an entry
  uint16_t numDefined;
  uint16_t numDefinable;  // slots; fixed for the table's life
  uint16_t numPredefined, predefinedMin, predefinedMax;
  PEXTypedList *wksRefs;   // workstation handles using the table
  PEXTypedList *rendRefs;  // renderers using the table
  uint8_t freed;           // the resource id was freed
  uint8_t *entries;        // numDefinable entry records of the type
  ddLutProcs procs;
};

// The procedures of each type (by table type; row 0 unused) that the
// device layer reaches before a table of the type exists or after its
// entries must go.
struct ddLutTypeRow {
  int (*create)(ddLutHandle *handle, ddLookupTable *header);
  int (*getInfo)(DrawableHeader *drawable, ddLutInfo *info);
  int (*entryForRender)(uint16_t type, ddLutHandle *handle, uint16_t index, uint16_t *status, void **entry);
  void (*initDefaults)();
  // Drops what the entries own and frees the entry array.
  void (*releaseEntries)(ddLookupTable *header, uint16_t type);
};
extern const ddLutTypeRow ddLutTypeProcs[PEXLutTypeCount + 1];

// The device layer's operations: 0 or an X or PEX error code.
int ddCreateLookupTable(DrawableHeader *drawable, ddLutHandle *handle);
int ddDeleteLookupTableResource(void *handle, ResourceId id);
int ddCopyLookupTable(ddLutHandle *source, ddLutHandle *destination);
int ddGetTableInfo(DrawableHeader *drawable, uint16_t type, ddLutInfo *info);
int ddGetPredefinedEntries(DrawableHeader *drawable, uint16_t type, uint16_t start, uint16_t count,
                           uint32_t *number, PEXReplyBuffer *reply);
int ddGetDefinedIndices(ddLutHandle *handle, uint32_t *number, PEXReplyBuffer *reply);
// status: 1 for a defined entry, 0 when the default was written.
int ddGetTableEntry(ddLutHandle *handle, uint16_t index, uint16_t valueType, uint16_t *status,
                    PEXReplyBuffer *reply);
int ddGetTableEntries(ddLutHandle *handle, uint16_t start, uint16_t count, uint16_t valueType, uint32_t *number,
                      PEXReplyBuffer *reply);
int ddSetTableEntries(ddLutHandle *handle, uint16_t start, uint16_t count, const uint8_t *entries, uint64_t size);
int ddDeleteTableEntries(ddLutHandle *handle, uint16_t start, uint16_t count);
// A workstation (PEXRefWorkstation) or renderer (PEXRefRenderer) starts
// (action 0) or stops (any other action) using the table; a freed table
// goes with its last user.  0, BadAlloc or BadValue.
int ddUpdateLutRefs(ddLutHandle *handle, void *referrer, int kind, int action);
// The defaults of every type, made once per server generation.
void ddInitLutDefaults();
// The entry a renderer uses for an index: the defined entry, else the
// table's default-index entry when defined, else the type's built-in
// default (also for a null handle and a table of another type).  status is
// 1 only for a defined entry.  0, or BadValue (no entry) for a type
// outside 1-12.
int ddLutEntryForRender(uint16_t type, ddLutHandle *handle, uint16_t index, uint16_t *status, void **entry);
// Frees the header, its lists and entries (not the handle).
void ddFreeLookupTable(ddLutHandle *handle);
