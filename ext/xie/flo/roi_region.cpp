// Regions of 32-bit boxes in y-x banded form (boxes sorted by y then x; the
// boxes of a band share their lines and neither touch nor overlap; two
// touching bands with the same x spans are one band): creation and growth,
// the banded merge with its union band procedure, the validation that makes
// a region of boxes given in any order, and the ROI record a region is
// written as.  Every allocation may fail and says so to its caller.
#include "ext/xie/flo/roi_region.h"

#include <algorithm>
#include <cstring>

#include "ext/xie/protocol/xie_memory.h"

namespace {

XieBoxArray EmptyArray = {0, 0};
constexpr XieBox EmptyBox = {0, 0, 0, 0};

bool IsEmptyBox(const XieBox &box) { return box.x1 >= box.x2 || box.y1 >= box.y2; }

XieBoxArray *NewArray(uint32_t size) {
  auto *array = static_cast<XieBoxArray *>(XieCountedAlloc(CheckedSize(size) * sizeof(XieBox) + sizeof(XieBoxArray)));
  if (array) *array = {size, 0};
  return array;
}

void FreeArray(XieBoxArray *array) {
  if (array && array != &EmptyArray) XieCountedFree(array);
}

bool Resize(XieRegion *region, uint64_t size) {
  if (size > UINT32_MAX) return false;
  auto *grown = static_cast<XieBoxArray *>(
      XieCountedRealloc(region->data, CheckedSize(size) * sizeof(XieBox) + sizeof(XieBoxArray)));
  if (!grown) return false;
  grown->size = uint32_t(size);
  region->data = grown;
  return true;
}

// A region under construction: room doubles as boxes are added.
bool Append(XieRegion *region, const XieBox &box) {
  XieBoxArray *array = region->data;
  if (array->count == array->size && !Resize(region, uint64_t(array->size) * 2 + 1)) return false;
  XieBoxesOf(region->data)[region->data->count++] = box;
  return true;
}

// Merges the band at curStart with the band before it (from prevStart)
// when they touch and have the same x spans; the start of the last band.
// Bands after the one at curStart (the rest of an exhausted region) move
// down behind it.
uint32_t Coalesce(XieRegion *region, uint32_t prevStart, uint32_t curStart) {
  XieBox *boxes = XieBoxesOf(region->data);
  uint32_t count = region->data->count, curEnd = curStart;
  while (curEnd < count && boxes[curEnd].y1 == boxes[curStart].y1) curEnd++;
  uint32_t prevCount = curStart - prevStart, curCount = curEnd - curStart;
  if (prevCount != curCount || curCount == 0 || boxes[prevStart].y2 != boxes[curStart].y1) return curStart;
  for (uint32_t k = 0; k < curCount; k++)
    if (boxes[prevStart + k].x1 != boxes[curStart + k].x1 || boxes[prevStart + k].x2 != boxes[curStart + k].x2)
      return curStart;
  for (uint32_t k = 0; k < curCount; k++) boxes[prevStart + k].y2 = boxes[curStart + k].y2;
  std::memmove(boxes + curStart, boxes + curEnd, size_t(count - curEnd) * sizeof(XieBox));
  region->data->count -= curCount;
  return curEnd == count ? prevStart : curStart;
}

void SetExtents(XieRegion *region) {
  const XieBox *boxes = XieBoxesOf(region->data);
  uint32_t count = region->data->count;
  if (!count) {
    region->extents = EmptyBox;
    return;
  }
  XieBox extents = {boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[count - 1].y2};
  for (uint32_t i = 1; i < count; i++) {
    extents.x1 = std::min(extents.x1, boxes[i].x1);
    extents.x2 = std::max(extents.x2, boxes[i].x2);
  }
  region->extents = extents;
}

// After an operation: a region of one box keeps it as extents, one of none
// takes the shared empty array, a large array mostly unused is cut down.
void Shrink(XieRegion *region) {
  XieBoxArray *array = region->data;
  if (!array || array == &EmptyArray) return;
  if (array->count == 0) {
    FreeArray(array);
    region->data = &EmptyArray;
    region->extents = EmptyBox;
  } else if (array->count == 1) {
    region->extents = XieBoxesOf(array)[0];
    FreeArray(array);
    region->data = nullptr;
  } else if (array->count < array->size / 2 && array->size > 50) {
    Resize(region, array->count);  // a failure keeps the larger array
  }
}

// The boxes of a region for reading: its array, its extents, or none.
uint32_t BoxesOf(const XieRegion *region, const XieBox **boxes) {
  if (!region->data) {
    *boxes = &region->extents;
    return IsEmptyBox(region->extents) ? 0 : 1;
  }
  *boxes = XieBoxesOf(region->data);
  return region->data->count;
}

const XieBox *BandEnd(const XieBox *from, const XieBox *end) {
  const XieBox *at = from;
  while (at != end && at->y1 == from->y1) at++;
  return at;
}

bool AppendBand(XieRegion *region, const XieBox *from, const XieBox *to, int32_t y1, int32_t y2) {
  for (; from != to; from++)
    if (!Append(region, {from->x1, y1, from->x2, y2})) return false;
  return true;
}

// The banded walk of the merge; false without memory.
bool Merge(XieRegion *out, const XieBox *r1, const XieBox *r1End, const XieBox *r2, const XieBox *r2End,
           XieBandProc band, bool keepA, bool keepB, bool *overlap) {
  uint32_t prevBand = 0, curBand;
  int32_t ybot = std::min(r1->y1, r2->y1), ytop;
  while (r1 != r1End && r2 != r2End) {
    const XieBox *r1BandEnd = BandEnd(r1, r1End), *r2BandEnd = BandEnd(r2, r2End);
    curBand = out->data->count;
    if (r1->y1 < r2->y1) {
      int32_t top = std::max(r1->y1, ybot), bot = std::min(r1->y2, r2->y1);
      if (top < bot && keepA && !AppendBand(out, r1, r1BandEnd, top, bot)) return false;
      ytop = r2->y1;
    } else if (r2->y1 < r1->y1) {
      int32_t top = std::max(r2->y1, ybot), bot = std::min(r2->y2, r1->y1);
      if (top < bot && keepB && !AppendBand(out, r2, r2BandEnd, top, bot)) return false;
      ytop = r1->y1;
    } else {
      ytop = r1->y1;
    }
    if (out->data->count != curBand) prevBand = Coalesce(out, prevBand, curBand);
    ybot = std::min(r1->y2, r2->y2);
    curBand = out->data->count;
    if (ybot > ytop && !band(out, r1, r1BandEnd, r2, r2BandEnd, ytop, ybot, overlap)) return false;
    if (out->data->count != curBand) prevBand = Coalesce(out, prevBand, curBand);
    if (r1->y2 == ybot) r1 = r1BandEnd;
    if (r2->y2 == ybot) r2 = r2BandEnd;
  }
  curBand = out->data->count;
  const XieBox *rest = r1 != r1End ? r1 : r2, *restEnd = r1 != r1End ? r1End : r2End;
  if (rest != restEnd && (r1 != r1End ? keepA : keepB)) {
    for (const XieBox *bandEnd; rest != restEnd; rest = bandEnd) {
      bandEnd = BandEnd(rest, restEnd);
      if (!AppendBand(out, rest, bandEnd, std::max(rest->y1, ybot), rest->y2)) return false;
    }
  }
  if (out->data->count != curBand) Coalesce(out, prevBand, curBand);
  return true;
}

// Validation scatters sorted boxes into banded regions, each with the start
// of its last two bands.
struct Scattered {
  XieRegion region;
  uint32_t prevBand, curBand;
};

void FreeScattered(Scattered *table, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) FreeArray(table[i].region.data);
  XieCountedFree(table);
}

// Puts the box into the first region it extends; false when none fits.
bool Place(Scattered *table, uint32_t count, const XieBox &box, bool *overlap, bool *ok) {
  for (uint32_t k = 0; k < count; k++) {
    XieRegion &region = table[k].region;
    XieBox &last = XieBoxesOf(region.data)[region.data->count - 1];
    if (last.y1 == box.y1 && last.y2 == box.y2) {
      if (box.x1 <= last.x2) {
        if (box.x1 < last.x2) *overlap = true;
        last.x2 = std::max(last.x2, box.x2);
      } else {
        *ok = Append(&region, box);
      }
      return true;
    }
    if (last.y2 <= box.y1) {
      table[k].prevBand = Coalesce(&region, table[k].prevBand, table[k].curBand);
      table[k].curBand = region.data->count;
      *ok = Append(&region, box);
      return true;
    }
  }
  return false;
}

// The sorted boxes as few banded regions as needed; null without memory.
Scattered *Scatter(const XieBox *boxes, uint32_t count, uint32_t *regions, bool *overlap) {
  uint32_t room = 4, used = 0;
  auto *table = XieAllocZeroed<Scattered>(room);
  if (!table) return nullptr;
  bool ok = true;
  for (uint32_t i = 0; ok && i < count; i++) {
    if (Place(table, used, boxes[i], overlap, &ok)) continue;
    if (used == room) {
      auto *grown = static_cast<Scattered *>(XieCountedRealloc(table, CheckedSize(room) * 2 * sizeof(Scattered)));
      if (!(ok = grown != nullptr)) break;
      table = grown;
      room *= 2;
    }
    // Room for the boxes left, shared among the regions there will be.
    XieBoxArray *array = NewArray((count - i + used) / (used + 1) + 1);
    if (!(ok = array != nullptr)) break;
    table[used++] = {{EmptyBox, array}, 0, 0};
    ok = Append(&table[used - 1].region, boxes[i]);
  }
  if (!ok) {
    FreeScattered(table, used);
    return nullptr;
  }
  *regions = used;
  return table;
}

}  // namespace

XieRegion *XieRegionCreate(const XieBox *box, uint32_t size) {
  auto *region = XieAllocZeroed<XieRegion>();
  if (!region) return nullptr;
  region->extents = box ? *box : EmptyBox;
  region->data = !box && size > 1 ? NewArray(size) : nullptr;
  return region;
}

void XieRegionDestroy(XieRegion *region) {
  if (!region) return;
  FreeArray(region->data);
  XieCountedFree(region);
}

bool XieRegionGrow(XieRegion *region, uint32_t n) {
  if (!region->data) {
    XieBoxArray *array = NewArray(uint32_t(std::min<uint64_t>(uint64_t(n) + 1, UINT32_MAX)));
    if (!array) return false;
    if (!IsEmptyBox(region->extents)) XieBoxesOf(array)[array->count++] = region->extents;
    region->data = array;
    return true;
  }
  if (region->data == &EmptyArray) {
    XieBoxArray *array = NewArray(std::max(n, 1u));
    if (!array) return false;
    region->data = array;
    return true;
  }
  uint32_t count = region->data->count;
  if (n == 1) n = count > 500 ? 250 : std::max(count, 1u);
  uint64_t size = uint64_t(count) + n;
  return size <= region->data->size || Resize(region, size);
}

bool XieRegionIsEmpty(const XieRegion *region) { return XieRegionBoxCount(region) == 0; }

uint32_t XieRegionBoxCount(const XieRegion *region) {
  const XieBox *boxes;
  return BoxesOf(region, &boxes);
}

const XieBox *XieRegionBoxes(const XieRegion *region) {
  const XieBox *boxes;
  return BoxesOf(region, &boxes) ? boxes : nullptr;
}

bool XieRegionOp(XieRegion *result, const XieRegion *a, const XieRegion *b, XieBandProc band, bool keepA, bool keepB,
                 bool *overlap) {
  const XieBox *boxesA, *boxesB;
  uint32_t countA = BoxesOf(a, &boxesA), countB = BoxesOf(b, &boxesB);
  XieRegion out = {EmptyBox, NewArray(std::max<uint32_t>(2 * std::max(countA, countB), 1))};
  if (!out.data) return false;
  bool ok = true;
  if (countA && countB) {
    ok = Merge(&out, boxesA, boxesA + countA, boxesB, boxesB + countB, band, keepA, keepB, overlap);
  } else {
    // One region has no boxes: the other is the result when it is kept.
    const XieBox *boxes = countA ? boxesA : boxesB;
    uint32_t count = countA ? (keepA ? countA : 0) : (keepB ? countB : 0);
    for (uint32_t i = 0; ok && i < count; i++) ok = Append(&out, boxes[i]);
  }
  if (!ok) {
    FreeArray(out.data);
    return false;
  }
  SetExtents(&out);
  FreeArray(result->data);
  *result = out;
  Shrink(result);
  return true;
}

bool XieUnionBands(XieRegion *result, const XieBox *a, const XieBox *aEnd, const XieBox *b, const XieBox *bEnd,
                   int32_t y1, int32_t y2, bool *overlap) {
  bool have = false;
  int32_t x1 = 0, x2 = 0;
  while (a != aEnd || b != bEnd) {
    const XieBox *next = (b == bEnd || (a != aEnd && a->x1 < b->x1)) ? a++ : b++;
    if (have && next->x1 <= x2) {
      if (next->x1 < x2) *overlap = true;
      x2 = std::max(x2, next->x2);
      continue;
    }
    if (have && !Append(result, {x1, y1, x2, y2})) return false;
    have = true;
    x1 = next->x1;
    x2 = next->x2;
  }
  return !have || Append(result, {x1, y1, x2, y2});
}

void XieSortBoxes(XieBox *boxes, uint32_t count) {
  std::sort(boxes, boxes + count,
            [](const XieBox &p, const XieBox &q) { return p.y1 != q.y1 ? p.y1 < q.y1 : p.x1 < q.x1; });
}

bool XieRegionValidate(XieRegion *region, bool *overlap) {
  *overlap = false;
  XieBoxArray *array = region->data;
  if (!array || array->count == 0) return true;
  if (region->extents.x1 < region->extents.x2) {
    Shrink(region);
    return true;
  }
  XieBox *boxes = XieBoxesOf(array);
  uint32_t count = 0;
  for (uint32_t i = 0; i < array->count; i++)
    if (!IsEmptyBox(boxes[i])) boxes[count++] = boxes[i];
  array->count = count;
  XieSortBoxes(boxes, count);
  uint32_t regions = 0;
  Scattered *table = count ? Scatter(boxes, count, &regions, overlap) : nullptr;
  if (count && !table) return false;
  for (uint32_t k = 0; k < regions; k++) {
    Coalesce(&table[k].region, table[k].prevBand, table[k].curBand);
    SetExtents(&table[k].region);
  }
  // The second half is united into the first, pairwise, until one is left
  // (with an odd count the first region sits out the round).
  while (regions > 1) {
    uint32_t half = regions / 2, base = regions - 2 * half;
    for (uint32_t j = 0; j < half; j++) {
      XieRegion &into = table[base + j].region, &from = table[base + half + j].region;
      if (!XieRegionOp(&into, &into, &from, XieUnionBands, true, true, overlap)) {
        FreeScattered(table, regions);
        return false;
      }
      FreeArray(from.data);
      from.data = nullptr;
    }
    regions = base + half;
  }
  FreeArray(region->data);
  region->data = regions ? table[0].region.data : &EmptyArray;
  region->extents = regions ? table[0].region.extents : EmptyBox;
  if (regions) Shrink(region);
  XieCountedFree(table);
  return true;
}

namespace {

// The boxes a record is written from: an empty region is one box 0, 0, 0, 0.
uint32_t RecordBoxes(const XieRegion *region, const XieBox **boxes) {
  uint32_t count = BoxesOf(region, boxes);
  if (count) return count;
  *boxes = region->data ? &EmptyBox : &region->extents;
  return 1;
}

void Put(uint8_t *out, uint64_t at, const void *value, size_t size) { std::memcpy(out + at, value, size); }

}  // namespace

CheckedSize XieROIRecordSize(const XieRegion *region) {
  const XieBox *boxes;
  uint32_t count = RecordBoxes(region, &boxes), bands = 0;
  for (uint32_t i = 0; i < count; i++)
    if (i == 0 || boxes[i].y1 != boxes[i - 1].y1) bands++;
  return CheckedSize(sizeof(XieROIHeader)) + CheckedSize(bands) * sizeof(XieROILine) +
         CheckedSize(count) * sizeof(XieROIRun);
}

void XieWriteROIRecord(const XieRegion *region, uint8_t *out) {
  const XieBox *boxes;
  uint32_t count = RecordBoxes(region, &boxes);
  const XieBox &extents = count == 1 ? boxes[0] : region->extents;
  XieROIHeader header = {
      extents.x1, extents.y1, uint32_t(int64_t(extents.x2) - extents.x1), uint32_t(int64_t(extents.y2) - extents.y1),
      count,      0};
  uint64_t at = sizeof header, line = 0;
  XieROILine record = {};
  for (uint32_t i = 0; i < count; i++) {
    const XieBox &box = boxes[i];
    uint32_t width = uint32_t(int64_t(box.x2) - box.x1);
    if (i == 0 || box.y1 != record.y) {
      if (i) Put(out, line, &record, sizeof record);
      line = at;
      at += sizeof record;
      record = {box.y1, uint32_t(int64_t(box.y2) - box.y1), 0};
      XieROIRun run = {uint32_t(int64_t(box.x1) - header.x), width};
      Put(out, at, &run, sizeof run);
    } else {
      XieROIRun run = {uint32_t(int64_t(box.x1) - boxes[i - 1].x2), width};
      Put(out, at, &run, sizeof run);
    }
    at += sizeof(XieROIRun);
    record.runCount++;
  }
  Put(out, line, &record, sizeof record);
  header.end = uint32_t(at);
  Put(out, 0, &header, sizeof header);
}

bool XieROIRecordIsWhole(const uint8_t *record, uint64_t bytes) {
  XieROIHeader header;
  if (bytes < sizeof header) return false;
  std::memcpy(&header, record, sizeof header);
  if (header.end < sizeof header || header.end > bytes) return false;
  uint64_t at = sizeof header;
  while (at < header.end) {
    XieROILine line;
    if (at + sizeof line > header.end) return false;
    std::memcpy(&line, record + at, sizeof line);
    at += sizeof line + uint64_t(line.runCount) * sizeof(XieROIRun);
  }
  return at == header.end;
}
