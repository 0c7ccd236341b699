// Regions of interest inside the server: y-x banded regions of 32-bit boxes
// (made from a client's rectangles in any order, overlaps merged), and the
// ROI record a region travels as between elements: a header, then one line
// record per band of lines with the runs of pixels inside.  Every
// allocation that fails is reported to the caller, which records FloAlloc.
#pragma once
#include <cstdint>

#include "client_values.h"

struct XieBox {
  int32_t x1, y1, x2, y2;  // x2 and y2 exclusive
};

// A box array: `size` boxes of room, `count` in use, the boxes behind it.
struct XieBoxArray {
  uint32_t size;
  uint32_t count;
};
inline XieBox *XieBoxesOf(XieBoxArray *array) { return reinterpret_cast<XieBox *>(array + 1); }

// No array: the extents is the only box.  The shared empty array: no boxes.
struct XieRegion {
  XieBox extents;
  XieBoxArray *data;
};

// With a box: that box as extents and no array.  Without: the empty box as
// extents and, for size > 1, an array for `size` boxes (none when that
// allocation failed, which the caller must check).  Null without memory.
XieRegion *XieRegionCreate(const XieBox *box, uint32_t size);
void XieRegionDestroy(XieRegion *region);
// Room for n more boxes; false without memory.
bool XieRegionGrow(XieRegion *region, uint32_t n);
bool XieRegionIsEmpty(const XieRegion *region);
uint32_t XieRegionBoxCount(const XieRegion *region);
const XieBox *XieRegionBoxes(const XieRegion *region);

// The banded merge of two regions into `result` (which may be either):
// bands where only one region has boxes are kept when its flag is set, and
// the band procedure merges the boxes of both where they share lines.
// False without memory (result unchanged).
using XieBandProc = bool (*)(XieRegion *result, const XieBox *a, const XieBox *aEnd, const XieBox *b,
                             const XieBox *bEnd, int32_t y1, int32_t y2, bool *overlap);
bool XieRegionOp(XieRegion *result, const XieRegion *a, const XieRegion *b, XieBandProc band, bool keepA, bool keepB,
                 bool *overlap);
bool XieUnionBands(XieRegion *result, const XieBox *a, const XieBox *aEnd, const XieBox *b, const XieBox *bEnd,
                   int32_t y1, int32_t y2, bool *overlap);
void XieSortBoxes(XieBox *boxes, uint32_t count);
// The boxes of the array in any order made into a valid region; `overlap`
// tells whether any overlapped.  False without memory (the region is then
// left as it was).
bool XieRegionValidate(XieRegion *region, bool *overlap);

// The ROI record.  All fields 32-bit; `end` is the byte offset of the end of
// the line records from the record's start.
struct XieROIHeader {
  int32_t x, y;
  uint32_t width, height;
  uint32_t rectCount;
  uint32_t end;
};
struct XieROILine {
  int32_t y;
  uint32_t lines;
  uint32_t runCount;
};
struct XieROIRun {
  uint32_t gap;  // from the box's left edge, then from the previous run's end
  uint32_t length;
};
static_assert(sizeof(XieROIHeader) == 24 && sizeof(XieROILine) == 12 && sizeof(XieROIRun) == 8);

// 24 + 12 x bands + 8 x boxes bytes (an empty region is one box 0, 0, 0, 0).
CheckedSize XieROIRecordSize(const XieRegion *region);
// Writes the record into `out` (XieROIRecordSize bytes).
void XieWriteROIRecord(const XieRegion *region, uint8_t *out);
// True when `bytes` bytes from `record` hold a whole record whose line
// records and runs all lie before its end.
bool XieROIRecordIsWhole(const uint8_t *record, uint64_t bytes);
