// Changing GCs: value lists (from a request or from server code), copying
// between GCs, the default tile, dash lists and clip rectangles.  Every
// change marks the GC's serial number so that it is validated again.
#include <bit>
#include <cstring>

#include "allocator.h"
#include "core/gc_internal.h"
#include "gc.h"
#include "resource.h"
#include "screen.h"

namespace {

// Each value-list entry ends with its error and the value the error reports.
ErrorReport SetSmallField(uint32_t value, uint32_t limit, unsigned *field) {
  if (value > limit) return {ErrorBadValue, value};
  *field = value;
  return {};
}

// A pixmap named by a value-list entry: by ID, or the record itself.
ErrorReport FindPixmapValue(GCRecord *gc, uintptr_t value, bool pointers, int depth, PixmapRecord **out) {
  PixmapRecord *pixmap = pointers ? reinterpret_cast<PixmapRecord *>(value)
                                  : static_cast<PixmapRecord *>(
                                        FindResourceByType(static_cast<uint32_t>(value), ResourceTypePixmap));
  uint32_t errorValue = pointers ? 0 : static_cast<uint32_t>(value);
  if (!pixmap) return {ErrorBadPixmap, errorValue};
  if (pixmap->drawable.depth != depth || pixmap->drawable.screen != gc->screen) return {ErrorBadMatch, errorValue};
  *out = pixmap;
  return {};
}

// The setters that take or give back resources stay out of line, so that
// the walk over plain values below stays small.
[[gnu::noinline]] ErrorReport SetTile(GCRecord *gc, uintptr_t value, bool pointers) {
  PixmapRecord *pixmap;
  ErrorReport error = FindPixmapValue(gc, value, pointers, gc->depth, &pixmap);
  if (error.error) return error;
  pixmap->refCount += 1;
  ReleasePixmapReference(gc->screen, GCTilePixmap(gc));
  gc->tile.pixmap = pixmap;
  gc->tileHoldsPixel = 0;
  return {};
}

[[gnu::noinline]] ErrorReport SetStipple(GCRecord *gc, uintptr_t value, bool pointers) {
  PixmapRecord *pixmap;
  ErrorReport error = FindPixmapValue(gc, value, pointers, 1, &pixmap);
  if (error.error) return error;
  pixmap->refCount += 1;
  ReleasePixmapReference(gc->screen, gc->stipple);
  gc->stipple = pixmap;
  return {};
}

[[gnu::noinline]] ErrorReport SetFont(GCRecord *gc, uintptr_t value, bool pointers) {
  FontRecord *font = pointers ? reinterpret_cast<FontRecord *>(value)
                              : static_cast<FontRecord *>(
                                    FindResourceByType(static_cast<uint32_t>(value), ResourceTypeFont));
  if (!font) return {ErrorBadFont, pointers ? 0 : static_cast<uint32_t>(value)};
  TakeFontReference(font);
  ReleaseFontReference(gc->font);
  gc->font = font;
  return {};
}

[[gnu::noinline]] ErrorReport SetClipMask(GCRecord *gc, uintptr_t value, bool pointers) {
  if (value == 0) {
    gc->funcs->ReplaceClip(gc, ClipNone, nullptr, 0);
    return {};
  }
  PixmapRecord *pixmap;
  ErrorReport error = FindPixmapValue(gc, value, pointers, 1, &pixmap);
  if (error.error) return error;
  pixmap->refCount += 1;
  gc->funcs->ReplaceClip(gc, ClipPixmap, pixmap, 0);
  return {};
}

void UseDefaultDashes(GCRecord *gc) {
  if (gc->dashes != DefaultDashes) ServerFree(gc->dashes);
  gc->dashes = DefaultDashes;
  gc->dashCount = 2;
}

[[gnu::noinline]] ErrorReport SetDashByte(GCRecord *gc, uint32_t value) {
  uint8_t n = static_cast<uint8_t>(value);
  if (n == 0) return {ErrorBadValue, 0};
  if (n == 4) {
    UseDefaultDashes(gc);
    return {};
  }
  auto *dashes = static_cast<uint8_t *>(ServerAlloc(2));
  if (!dashes) return {ErrorBadAlloc};
  dashes[0] = dashes[1] = n;
  UseDefaultDashes(gc);
  gc->dashes = dashes;
  return {};
}

// A value bit's position: the switches below then index a table rather
// than searching the sparse bit values.
constexpr int BitIndex(uint32_t bit) { return std::countr_zero(bit); }

// The components that take any value and name no resource, stored as they
// come; false for the others.
bool StorePlainValue(GCRecord *gc, int index, uint32_t word) {
  switch (index) {
    case BitIndex(GCPlaneMask): gc->planeMask = word; return true;
    case BitIndex(GCForeground):
      gc->foreground = word;
      if (!gc->tileHoldsPixel && !gc->tile.pixmap) {
        gc->tileHoldsPixel = 1;
        gc->tile.pixel = word;
      }
      return true;
    case BitIndex(GCBackground): gc->background = word; return true;
    case BitIndex(GCLineWidth): gc->lineWidth = static_cast<uint16_t>(word); return true;
    case BitIndex(GCTileStipXOrigin): gc->patternOrigin.x = static_cast<int16_t>(word); return true;
    case BitIndex(GCTileStipYOrigin): gc->patternOrigin.y = static_cast<int16_t>(word); return true;
    case BitIndex(GCClipXOrigin): gc->clipOrigin.x = static_cast<int16_t>(word); return true;
    case BitIndex(GCClipYOrigin): gc->clipOrigin.y = static_cast<int16_t>(word); return true;
    case BitIndex(GCDashOffset): gc->dashOffset = static_cast<uint16_t>(word); return true;
    default: return false;
  }
}

// The components whose values are checked or name a resource.
ErrorReport ApplyCheckedValue(GCRecord *gc, int index, uintptr_t value, bool pointers) {
  uint32_t word = static_cast<uint32_t>(value);
  unsigned field;
  ErrorReport error;
  switch (index) {
    case BitIndex(GCFunction):
      if (word > 15) return {ErrorBadValue, word};
      gc->function = static_cast<uint8_t>(word);
      return {};
    case BitIndex(GCLineStyle): error = SetSmallField(word, 2, &field); if (!error.error) gc->lineStyle = field; return error;
    case BitIndex(GCCapStyle): error = SetSmallField(word, 3, &field); if (!error.error) gc->capStyle = field; return error;
    case BitIndex(GCJoinStyle): error = SetSmallField(word, 2, &field); if (!error.error) gc->joinStyle = field; return error;
    case BitIndex(GCFillStyle): error = SetSmallField(word, 3, &field); if (!error.error) gc->fillStyle = field; return error;
    case BitIndex(GCFillRule): error = SetSmallField(word, 1, &field); if (!error.error) gc->fillRule = field; return error;
    case BitIndex(GCTile): return SetTile(gc, value, pointers);
    case BitIndex(GCStipple): return SetStipple(gc, value, pointers);
    case BitIndex(GCFont): return SetFont(gc, value, pointers);
    case BitIndex(GCSubwindowMode):
      error = SetSmallField(word, 1, &field);
      if (!error.error) gc->subwindowMode = field;
      return error;
    case BitIndex(GCGraphicsExposures):
      error = SetSmallField(word, 1, &field);
      if (!error.error) gc->graphicsExposures = field;
      return error;
    case BitIndex(GCClipMask): return SetClipMask(gc, value, pointers);
    case BitIndex(GCDashList): return SetDashByte(gc, word);
    case BitIndex(GCArcMode): error = SetSmallField(word, 1, &field); if (!error.error) gc->arcMode = field; return error;
    default: return {ErrorBadValue, word};
  }
}

// The walk over the component bits, from the first one that is checked or
// names a resource on.
template <class Value>
[[gnu::noinline]] ErrorReport ApplyAllValues(GCRecord *gc, uint32_t rest, const Value *values, bool pointers) {
  for (; rest; rest &= rest - 1) {
    gc->changedMask |= rest & (~rest + 1);
    const int index = std::countr_zero(rest);
    const Value value = *values++;
    if (StorePlainValue(gc, index, static_cast<uint32_t>(value))) continue;
    ErrorReport error = ApplyCheckedValue(gc, index, value, pointers);
    if (error.error) return error;
  }
  return {};
}

// A bit past the last component, reached once every value below it was
// taken: the whole mask is the error's value.
[[gnu::noinline]] ErrorReport RefuseUnknownBit(GCRecord *gc, uint32_t mask) {
  uint32_t unknown = mask & ~GCAllBits;
  gc->changedMask |= unknown & (~unknown + 1);
  return {ErrorBadValue, mask};
}

// A Tiled fill needs a tile pixmap; one is made from the tile pixel.
ErrorReport EnsureTileForFill(GCRecord *gc, ErrorReport error) {
  if (gc->fillStyle == FillTiled && gc->tileHoldsPixel && !MakeGCDefaultTile(gc)) {
    gc->fillStyle = FillSolid;
    return {ErrorBadAlloc};
  }
  return error;
}

}  // namespace

namespace {

// The rest of a value list from the first component that is checked or
// names a resource (all of it is plain when `rest` is 0), the unknown bits
// and the tile, then the layers below.
template <class Value>
[[gnu::noinline]] ErrorReport FinishValues(GCRecord *gc, uint32_t mask, uint32_t rest, const Value *values,
                                           bool pointers) {
  ErrorReport error = ApplyAllValues(gc, rest, values, pointers);
  if (!error.error && (mask & ~GCAllBits)) error = RefuseUnknownBit(gc, mask);
  error = EnsureTileForFill(gc, error);
  gc->funcs->ChangeGC(gc, mask);
  return error;
}

// A value list of server words (values or records) or of request words
// (IDs and values), walked in place.  The walk stays free of calls while
// the components are plain (as a ChangeGC of colours or origins is); the
// first other one, an unknown bit or a tile to make hands over to
// FinishValues.
template <class Value>
ErrorReport ApplyValues(GCRecord *gc, uint32_t mask, const Value *values, bool pointers) {
  gc->serialNumber |= GCSerialChanged;
  for (uint32_t rest = mask & GCAllBits; rest; rest &= rest - 1, values++) {
    gc->changedMask |= rest & (~rest + 1);
    if (!StorePlainValue(gc, std::countr_zero(rest), static_cast<uint32_t>(*values)))
      return FinishValues(gc, mask, rest, values, pointers);
  }
  if ((mask & ~GCAllBits) || (gc->fillStyle == FillTiled && gc->tileHoldsPixel))
    return FinishValues(gc, mask, 0, values, pointers);
  gc->funcs->ChangeGC(gc, mask);
  return {};
}

}  // namespace

ErrorReport ApplyGCValueList(GCRecord *gc, uint32_t mask, const uintptr_t *values, bool pointers) {
  return ApplyValues(gc, mask, values, pointers);
}

ErrorReport ChangeGCValues(GCRecord *gc, uint32_t mask, const uint32_t *values) {
  return ApplyValues(gc, mask, values, false);
}

// ---- copying ----------------------------------------------------------------

namespace {

void CopyTile(GCRecord *source, GCRecord *destination) {
  if (source->tileHoldsPixel == destination->tileHoldsPixel &&
      (source->tileHoldsPixel ? source->tile.pixel == destination->tile.pixel
                              : source->tile.pixmap == destination->tile.pixmap)) {
    return;
  }
  ReleasePixmapReference(destination->screen, GCTilePixmap(destination));
  destination->tileHoldsPixel = source->tileHoldsPixel;
  destination->tile = source->tile;
  if (PixmapRecord *pixmap = GCTilePixmap(destination)) pixmap->refCount += 1;
}

void CopyStipple(GCRecord *source, GCRecord *destination) {
  if (source->stipple == destination->stipple) return;
  ReleasePixmapReference(destination->screen, destination->stipple);
  destination->stipple = source->stipple;
  if (destination->stipple) destination->stipple->refCount += 1;
}

void CopyFont(GCRecord *source, GCRecord *destination) {
  if (source->font == destination->font) return;
  ReleaseFontReference(destination->font);
  destination->font = source->font;
  if (destination->font) TakeFontReference(destination->font);
}

int CopyDashes(GCRecord *source, GCRecord *destination) {
  if (source->dashes == DefaultDashes) {
    UseDefaultDashes(destination);
    return ErrorSuccess;
  }
  auto *dashes = static_cast<uint8_t *>(ServerAlloc(source->dashCount));
  if (!dashes) return ErrorBadAlloc;
  std::memcpy(dashes, source->dashes, source->dashCount);
  UseDefaultDashes(destination);
  destination->dashes = dashes;
  destination->dashCount = source->dashCount;
  return ErrorSuccess;
}

// Copies one field; false for a bit that names none.
bool CopyOneValue(GCRecord *s, GCRecord *d, uint32_t bit, ErrorReport *error) {
  switch (bit) {
    case GCFunction: d->function = s->function; break;
    case GCPlaneMask: d->planeMask = s->planeMask; break;
    case GCForeground: d->foreground = s->foreground; break;
    case GCBackground: d->background = s->background; break;
    case GCLineWidth: d->lineWidth = s->lineWidth; break;
    case GCLineStyle: d->lineStyle = s->lineStyle; break;
    case GCCapStyle: d->capStyle = s->capStyle; break;
    case GCJoinStyle: d->joinStyle = s->joinStyle; break;
    case GCFillStyle: d->fillStyle = s->fillStyle; break;
    case GCFillRule: d->fillRule = s->fillRule; break;
    case GCTile: CopyTile(s, d); break;
    case GCStipple: CopyStipple(s, d); break;
    case GCTileStipXOrigin: d->patternOrigin.x = s->patternOrigin.x; break;
    case GCTileStipYOrigin: d->patternOrigin.y = s->patternOrigin.y; break;
    case GCFont: CopyFont(s, d); break;
    case GCSubwindowMode: d->subwindowMode = s->subwindowMode; break;
    case GCGraphicsExposures: d->graphicsExposures = s->graphicsExposures; break;
    case GCClipXOrigin: d->clipOrigin.x = s->clipOrigin.x; break;
    case GCClipYOrigin: d->clipOrigin.y = s->clipOrigin.y; break;
    case GCClipMask: d->funcs->DuplicateClip(d, s); break;
    case GCDashOffset: d->dashOffset = s->dashOffset; break;
    case GCDashList: {
      if (int result = CopyDashes(s, d)) *error = {result};
      break;
    }
    case GCArcMode: d->arcMode = s->arcMode; break;
    default: return false;
  }
  return true;
}

}  // namespace

ErrorReport CopyGCValues(GCRecord *source, GCRecord *destination, uint32_t mask) {
  if (source == destination) return {};
  destination->serialNumber |= GCSerialChanged;
  destination->changedMask |= mask;
  ErrorReport error;
  for (uint32_t rest = mask; rest; rest &= rest - 1) {
    uint32_t bit = rest & (~rest + 1);
    if (!CopyOneValue(source, destination, bit, &error)) error = {ErrorBadValue, mask};
  }
  error = EnsureTileForFill(destination, error);
  destination->funcs->CopyGC(source, mask, destination);
  return error;
}

// ---- default tile, dashes, clip rectangles -----------------------------------

bool MakeGCDefaultTile(GCRecord *gc) {
  ScreenRecord *screen = gc->screen;
  uint16_t width = 1, height = 1;
  screen->QueryBestSize(BestSizeTile, &width, &height, screen);
  PixmapRecord *pixmap = screen->CreatePixmap(screen, width, height, gc->depth);
  GCRecord *scratch = BorrowScratchGC(gc->depth, screen);
  if (!pixmap || !scratch) {
    ReleasePixmapReference(screen, pixmap);
    if (scratch) ReturnScratchGC(scratch);
    return false;
  }
  FillPixmapSolid(scratch, pixmap, gc->tile.pixel, width, height);
  ReturnScratchGC(scratch);
  gc->tileHoldsPixel = 0;
  gc->tile.pixmap = pixmap;
  return true;
}

ErrorReport SetGCDashes(GCRecord *gc, unsigned offset, unsigned count, const uint8_t *dashes) {
  for (unsigned i = 0; i < count; ++i) {
    if (dashes[i] == 0) return {ErrorBadValue, 0};
  }
  // An odd list is stored twice over; that must still fit the 16-bit count.
  unsigned stored = count % 2 ? 2 * count : count;
  if (count == 0 || stored > 0xFFFF) return {ErrorBadValue, count};
  auto *list = static_cast<uint8_t *>(ServerAlloc(stored));
  if (!list) return {ErrorBadAlloc};
  gc->serialNumber |= GCSerialChanged;
  uint32_t changes = GCDashList;
  if (offset != gc->dashOffset) {
    gc->dashOffset = static_cast<uint16_t>(offset);
    changes |= GCDashOffset;
  }
  if (gc->dashes != DefaultDashes) ServerFree(gc->dashes);
  std::memcpy(list, dashes, count);
  if (stored != count) std::memcpy(list + count, dashes, count);
  gc->dashes = list;
  gc->dashCount = static_cast<uint16_t>(stored);
  gc->changedMask |= changes;
  gc->funcs->ChangeGC(gc, changes);
  return {};
}

int CheckRectangleOrder(int count, const WireRectangle *r, int ordering) {
  switch (ordering) {
    case OrderingUnsorted: return RectanglesUnsorted;
    case OrderingYSorted:
      for (int i = 1; i < count; ++i) {
        if (r[i].y < r[i - 1].y) return -1;
      }
      return RectanglesYSorted;
    case OrderingYXSorted:
      for (int i = 1; i < count; ++i) {
        if (r[i].y < r[i - 1].y || (r[i].y == r[i - 1].y && r[i].x < r[i - 1].x)) return -1;
      }
      return RectanglesYXSorted;
    case OrderingYXBanded:
      for (int i = 1; i < count; ++i) {
        const WireRectangle &p = r[i - 1], &c = r[i];
        bool newBand = c.y != p.y && c.y >= p.y + int{p.height};
        bool sameBand = c.y == p.y && c.height == p.height && c.x >= p.x + int{p.width};
        if (!newBand && !sameBand) return -1;
      }
      return RectanglesYXBanded;
    default: return -1;
  }
}

int SetGCClipRectangles(GCRecord *gc, int x, int y, int count, const WireRectangle *rectangles, int ordering) {
  int kind = CheckRectangleOrder(count, rectangles, ordering);
  if (kind < 0) return ErrorBadMatch;
  WireRectangle *copy = nullptr;
  if (count > 0) {
    copy = static_cast<WireRectangle *>(ServerAlloc(static_cast<long>(count) * sizeof(WireRectangle)));
    if (!copy) return ErrorBadAlloc;
    std::memcpy(copy, rectangles, count * sizeof(WireRectangle));
  }
  gc->serialNumber |= GCSerialChanged;
  gc->clipOrigin = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  gc->changedMask |= GCClipXOrigin | GCClipYOrigin;
  gc->funcs->ReplaceClip(gc, kind, copy, count);
  if (gc->funcs->ChangeGC) gc->funcs->ChangeGC(gc, GCClipXOrigin | GCClipYOrigin | GCClipMask);
  return ErrorSuccess;
}
