// The sprite layer's watch over drawing: every GC of a screen with the
// software cursor has its maintenance procedures wrapped, and while it is
// validated for a viewable window its drawing operations too.  Each drawing
// wrapper takes the cursor off the screen when the operation may reach it;
// drawing into pixmaps and hidden windows runs unwatched.
#include <algorithm>
#include <type_traits>

#include "allocator.h"
#include "font_info.h"
#include "font_library.h"
#include "gc.h"
#include "mi_zero_line_walk.h"
#include "sprite_internal.h"
#include "window.h"

namespace sprite_detail {

namespace {

// The GC's procedures below the layer for the length of one call.
class Unwrapped {
 public:
  // Puts the lower tables back into the GC, so a call through gc->funcs or gc->ops inside a
  // wrapper goes below the layer instead of into the same wrapper again. A null wrappedOps means
  // gc->ops already holds the lower table and is left alone.
  explicit Unwrapped(GCRecord *gc) : gc_(gc), state_(GCStateOf(gc)) {
    gc->funcs = state_->wrappedFuncs;
    if (state_->wrappedOps) gc->ops = state_->wrappedOps;
  }
  ~Unwrapped() {
    // The table is read back rather than assumed unchanged, since the procedure just called may
    // have installed another one; the record then keeps the newer table.
    state_->wrappedFuncs = gc_->funcs;
    gc_->funcs = const_cast<GCFuncTable *>(&SpriteGCFuncs);
    // This tests wrappedOps as it stands now, not as it stood at construction. ValidateGC changes
    // it in between, and that is how watching is switched on or off: null leaves the lower ops in
    // the GC, non-null puts SpriteGCOps over them.
    if (state_->wrappedOps) {
      state_->wrappedOps = gc_->ops;
      gc_->ops = const_cast<GCOpTable *>(&SpriteGCOps);
    }
  }
  // A copy would run the destructor a second time, saving SpriteGCFuncs as its own lower table,
  // and the next maintenance call would then recurse without end.
  Unwrapped(const Unwrapped &) = delete;
  Unwrapped &operator=(const Unwrapped &) = delete;
  SoftCursorGC *State() const { return state_; }

 private:
  GCRecord *gc_;
  SoftCursorGC *state_;
};

// ---------------------------------------------------------------------------
// GC maintenance.

void ValidateGC(GCRecord *gc, uint32_t changed, DrawableHeader *drawable) {
  // The lower validation runs first, with its own tables in place, because it may choose new ops.
  // Only then is it decided whether those ops are to be watched, and the end of the scope acts on
  // the decision.
  Unwrapped scope(gc);
  gc->funcs->ValidateGC(gc, changed, drawable);
  SoftCursorGC *state = scope.State();
  // Cleared before the tests, so that the early return for a pixmap, or a window with nothing
  // visible, leaves the GC drawing directly through the lower ops.
  state->wrappedOps = nullptr;
  if (drawable->type != DrawableWindow) return;
  auto *window = reinterpret_cast<WindowRecord *>(drawable);
  // With IncludeInferiors drawing also passes over child windows. A window wholly covered by its
  // children has an empty clipList, yet such a GC can still change the screen, so borderClip is
  // asked instead.
  BoxRegion *clip = gc->subwindowMode == IncludeInferiors ? &window->borderClip : &window->clipList;
  if (window->viewable && !miRegionIsEmpty(clip)) state->wrappedOps = gc->ops;
}

void ChangeGC(GCRecord *gc, uint32_t mask) {
  Unwrapped scope(gc);
  gc->funcs->ChangeGC(gc, mask);
}

// The destination is the GC being changed, so its tables are the ones swapped, and the call goes
// through its funcs. The source keeps its wrapped tables throughout. DuplicateClip follows the
// same rule.
void CopyGC(GCRecord *source, uint32_t mask, GCRecord *destination) {
  Unwrapped scope(destination);
  destination->funcs->CopyGC(source, mask, destination);
}

void FreeGC(GCRecord *gc) {
  // The scope still writes to the GC and its private record after the lower FreeGC returns, so
  // both must outlive that call.
  Unwrapped scope(gc);
  gc->funcs->FreeGC(gc);
}

void ReplaceClip(GCRecord *gc, int kind, void *value, int count) {
  Unwrapped scope(gc);
  gc->funcs->ReplaceClip(gc, kind, value, count);
}

void RemoveClip(GCRecord *gc) {
  Unwrapped scope(gc);
  gc->funcs->RemoveClip(gc);
}

void DuplicateClip(GCRecord *destination, GCRecord *source) {
  Unwrapped scope(destination);
  destination->funcs->DuplicateClip(destination, source);
}

// ---------------------------------------------------------------------------
// Drawing.  Each wrapper tests its elements only while the window may show
// the cursor, and stops at the first that reaches it.

const RegionBox &Saved(DrawableHeader *d) { return ScreenStateOf(d->screen)->savedBox; }

// Runs the reaches test on each item against the saved box and lifts at the first hit; one lift
// clears the cursor for the whole request, so the remaining items need no test. A count of zero
// lifts nothing.
template <class T, class F>
void LiftIfAny(DrawableHeader *d, int count, const T *items, F reaches) {
  // The screen's record read once (the window test may call out).
  const SoftCursorScreen *s = ScreenStateOf(d->screen);
  if (!WindowMeets(d)) return;
  const RegionBox &b = s->savedBox;
  for (int i = 0; i < count; i++) {
    if (!reaches(b, items[i])) continue;
    Lift(d->screen);
    return;
  }
}

// Takes x and y relative to the drawable. The far edge is tested at x + w, one past the last
// pixel: with d->x 0, x 0 and w 10 the pixels are 0 to 9, but a saved box starting at 10 still
// counts as met. The test leans towards lifting.
void LiftIfRectangle(DrawableHeader *d, long x, long y, long w, long h) {
  if (WindowMeets(d) && RectangleMeets(Saved(d), d->x, d->y, x, y, w, h)) Lift(d->screen);
}

// Spans come in screen coordinates.
bool SpanReaches(const RegionBox &b, const ScreenPoint &p, int32_t width) {
  // The drawable's origin is not added here, unlike in the other tests. A span at x 5 with width
  // 10 is tested up to 15, so it reaches a box whose x1 is 15 but not one whose x1 is 16.
  return p.x <= b.x2 && long(p.x) + width >= b.x1 && p.y >= b.y1 && p.y <= b.y2;
}

// Has its own loop because a span is split over two parallel arrays, while LiftIfAny walks a
// single one.
void LiftIfSpans(DrawableHeader *d, int count, const ScreenPoint *points, const int32_t *widths) {
  if (!WindowMeets(d)) return;
  const RegionBox &b = Saved(d);
  for (int i = 0; i < count; i++) {
    if (!SpanReaches(b, points[i], widths[i])) continue;
    Lift(d->screen);
    return;
  }
}

void PaintSpans(DrawableHeader *d, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths, bool sorted) {
  Unwrapped scope(gc);
  // The lift must come before the drawing, here and in the other wrappers. Lifting puts back the
  // saved pixels, so done afterwards it would overwrite what had just been drawn.
  LiftIfSpans(d, count, points, widths);
  gc->ops->PaintSpans(d, gc, count, points, widths, sorted);
}

void WriteSpans(DrawableHeader *d, GCRecord *gc, uint8_t *source, ScreenPoint *points, int32_t *widths, int count,
                bool sorted) {
  Unwrapped scope(gc);
  LiftIfSpans(d, count, points, widths);
  gc->ops->WriteSpans(d, gc, source, points, widths, count, sorted);
}

void PutImage(DrawableHeader *d, GCRecord *gc, int depth, int x, int y, int w, int h, int leftPad, int format,
              uint8_t *data) {
  Unwrapped scope(gc);
  LiftIfRectangle(d, x, y, w, h);
  gc->ops->PutImage(d, gc, depth, x, y, w, h, leftPad, format, data);
}

// A copy reaches the cursor at its destination, or at its source when it
// copies within one window (another source is caught by CheckSource).
void LiftIfCopy(DrawableHeader *source, DrawableHeader *d, int sx, int sy, int w, int h, int dx, int dy) {
  if (!WindowMeets(d)) return;
  const RegionBox &b = Saved(d);
  // The source matters because a copy within the window would otherwise carry the cursor's image
  // along with it. With source equal to d, the same origin serves both rectangles.
  if (RectangleMeets(b, d->x, d->y, dx, dy, w, h) || (source == d && RectangleMeets(b, d->x, d->y, sx, sy, w, h)))
    Lift(d->screen);
}

BoxRegion *CopyArea(DrawableHeader *source, DrawableHeader *d, GCRecord *gc, int sx, int sy, int w, int h, int dx,
                    int dy) {
  Unwrapped scope(gc);
  LiftIfCopy(source, d, sx, sy, w, h, dx, dy);
  return gc->ops->CopyArea(source, d, gc, sx, sy, w, h, dx, dy);
}

BoxRegion *CopyPlane(DrawableHeader *source, DrawableHeader *d, GCRecord *gc, int sx, int sy, int w, int h, int dx,
                     int dy, uint32_t plane) {
  Unwrapped scope(gc);
  LiftIfCopy(source, d, sx, sy, w, h, dx, dy);
  return gc->ops->CopyPlane(source, d, gc, sx, sy, w, h, dx, dy, plane);
}

// The points are followed as the drawing code follows them: relative ones
// summed in the protocol's 16 bits (miAbsolutePoint).
void PolyPoint(DrawableHeader *d, GCRecord *gc, int mode, int count, WirePoint *points) {
  Unwrapped scope(gc);
  // The count is tested first because points[0] is read below.
  if (count > 0 && WindowMeets(d)) {
    const RegionBox &b = Saved(d);
    WirePoint p = points[0];
    for (int i = 0; i < count; i++) {
      // The running position is kept in p and the caller's array stays untouched, since the lower
      // op receives the same points and mode and follows them itself. With relative points (100,
      // 100) and (5, 0), p becomes (105, 100).
      if (i > 0) p = miAbsolutePoint(p, points[i], mode);
      // The saved box is moved into the drawable's coordinates instead of moving each point to the
      // screen. With d->x 200 and b.x1 250, a point needs an x of at least 50.
      if (p.x >= b.x1 - d->x && p.x <= b.x2 - d->x && p.y >= b.y1 - d->y && p.y <= b.y2 - d->y) {
        Lift(d->screen);
        break;
      }
    }
  }
  gc->ops->PolyPoint(d, gc, mode, count, points);
}

// A box from (x1, y1) to (x2, y2) in either order, grown by extra, in the
// drawable at (dx, dy), meets the saved box.
bool GrownMeets(const RegionBox &b, const DrawableHeader *d, long x1, long y1, long x2, long y2, long extra) {
  // With x1 30, x2 10, extra 2 and d->x 100, the box tested runs from 108 to 132 across.
  return Meets(b, std::min(x1, x2) - extra + d->x, std::min(y1, y2) - extra + d->y, std::max(x1, x2) + extra + d->x,
               std::max(y1, y2) + extra + d->y);
}

void PolyLine(DrawableHeader *d, GCRecord *gc, int mode, int count, WirePoint *points) {
  Unwrapped scope(gc);
  if (count > 0 && WindowMeets(d)) {
    const RegionBox &b = Saved(d);
    const long lw = gc->lineWidth, half = lw / 2;
    // The margin for what a wide line paints beyond its path. A miter join is asked about first as
    // it can reach furthest: for a width of 4 the margin is 24 with miter joins, else 4 with
    // projecting caps, else 2.
    const long extra = gc->joinStyle == JoinMiter ? 6 * lw : gc->capStyle == CapProjecting ? lw : half;
    WirePoint at = points[0];
    // A single point has no segment and so skips the loop; it is judged here as an empty box grown
    // by half the width.
    bool hit = count == 1 && GrownMeets(b, d, at.x, at.y, at.x, at.y, half);
    for (int i = 1; i < count && !hit; i++) {
      const WirePoint next = miAbsolutePoint(at, points[i], mode);
      // Each segment is tested by its own box, not the whole path by one, so a line that merely
      // runs around the cursor need not lift it.
      hit = GrownMeets(b, d, at.x, at.y, next.x, next.y, extra);
      at = next;
    }
    if (hit) Lift(d->screen);
  }
  gc->ops->PolyLine(d, gc, mode, count, points);
}

void PolySegment(DrawableHeader *d, GCRecord *gc, int count, WireSegment *segments) {
  Unwrapped scope(gc);
  // Separate segments have no joins, so the join style is ignored and the caps alone set the
  // margin.
  const long extra = gc->capStyle == CapProjecting ? gc->lineWidth : gc->lineWidth / 2;
  LiftIfAny(d, count, segments, [&](const RegionBox &b, const WireSegment &s) {
    return GrownMeets(b, d, s.x1, s.y1, s.x2, s.y2, extra);
  });
  gc->ops->PolySegment(d, gc, count, segments);
}

void PolyRectangle(DrawableHeader *d, GCRecord *gc, int count, WireRectangle *rectangles) {
  Unwrapped scope(gc);
  // The four sides are tested one by one, so a cursor standing inside the outline can stay. With
  // the window at the origin, a 100 by 100 rectangle at (0, 0) and line width 2, a saved box from
  // 40 to 60 both ways meets none of them.
  const long half = gc->lineWidth / 2;
  LiftIfAny(d, count, rectangles, [&](const RegionBox &b, const WireRectangle &r) {
    const long x1 = r.x, y1 = r.y, x2 = x1 + r.width, y2 = y1 + r.height;
    return GrownMeets(b, d, x1, y1, x2, y1, half) || GrownMeets(b, d, x2, y1, x2, y2, half) ||
           GrownMeets(b, d, x1, y2, x2, y2, half) || GrownMeets(b, d, x1, y1, x1, y2, half);
  });
  gc->ops->PolyRectangle(d, gc, count, rectangles);
}

void PolyArc(DrawableHeader *d, GCRecord *gc, int count, WireArc *arcs) {
  Unwrapped scope(gc);
  // Caps and joins reach past an arc's box as they reach past a line's ends
  // (a projecting cap at 45 degrees by more than half the width).
  const long lw = gc->lineWidth;
  const long extra = gc->joinStyle == JoinMiter ? 6 * lw : gc->capStyle == CapProjecting ? lw : lw / 2;
  LiftIfAny(d, count, arcs, [&](const RegionBox &b, const WireArc &a) {
    // The size grows by twice the margin because the origin has moved back by one: x 50, width 20
    // and extra 3 give 47 to 73. The arc's angles are not considered, so a short arc counts with
    // its full box.
    return RectangleMeets(b, d->x, d->y, a.x - extra, a.y - extra, a.width + 2 * extra, a.height + 2 * extra);
  });
  gc->ops->PolyArc(d, gc, count, arcs);
}

void FillPoly(DrawableHeader *d, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  Unwrapped scope(gc);
  if (count > 0 && WindowMeets(d)) {
    WirePoint at = points[0];
    // Filling paints the interior, so unlike PolyLine this gathers one box around all the points
    // and tests it once, after the loop. A cursor that no edge touches may still lie inside the
    // shape.
    long x1 = at.x, y1 = at.y, x2 = at.x, y2 = at.y;
    for (int i = 1; i < count; i++) {
      at = miAbsolutePoint(at, points[i], mode);
      x1 = std::min<long>(x1, at.x), y1 = std::min<long>(y1, at.y);
      x2 = std::max<long>(x2, at.x), y2 = std::max<long>(y2, at.y);
    }
    if (GrownMeets(Saved(d), d, x1, y1, x2, y2, 0)) Lift(d->screen);
  }
  gc->ops->FillPoly(d, gc, shape, mode, count, points);
}

void PolyFillRectangle(DrawableHeader *d, GCRecord *gc, int count, WireRectangle *rectangles) {
  Unwrapped scope(gc);
  LiftIfAny(d, count, rectangles, [&](const RegionBox &b, const WireRectangle &r) {
    // The whole area counts here, where PolyRectangle tests just the sides.
    return RectangleMeets(b, d->x, d->y, r.x, r.y, r.width, r.height);
  });
  gc->ops->PolyFillRectangle(d, gc, count, rectangles);
}

void PolyFillArc(DrawableHeader *d, GCRecord *gc, int count, WireArc *arcs) {
  Unwrapped scope(gc);
  LiftIfAny(d, count, arcs, [&](const RegionBox &b, const WireArc &a) {
    return RectangleMeets(b, d->x, d->y, a.x, a.y, a.width, a.height);
  });
  gc->ops->PolyFillArc(d, gc, count, arcs);
}

// ---------------------------------------------------------------------------
// Text: judged by a cheap estimate from the font's bounds first, and by the
// glyphs' exact extents only when the estimate cannot settle it.

struct Extent {
  long left, right, ascent, descent;
};

bool ExtentMeets(const RegionBox &box, long x, long y, const Extent &e) {
  // The y axis runs downwards, so the ascent is subtracted from the baseline and the descent
  // added. Left and right are signed offsets from the text origin.
  return Meets(box, x + e.left, y - e.ascent, x + e.right, y + e.descent);
}

bool TextOverlap(DrawableHeader *d, FontRecord *font, long x, long y, unsigned n, CharInfo **glyphs, bool image,
                 long w, const RegionBox &box) {
  FontDrawingInfo info;
  // The n test also guards glyphs[0] and the unsigned n - 1 below. Here w is the summed advance of
  // the glyphs, or 0 when the caller has not worked it out.
  if (n == 0 || !FontDrawingInfoOf(font, &info)) return false;
  x += d->x;
  y += d->y;
  // The estimate takes the last glyph to stand furthest right, which needs advances that do not go
  // backwards. A font with a negative minimum width goes straight to the exact extents.
  if (info.minBounds.characterWidth >= 0) {
    const FontCharMetrics &first = glyphs[0]->metrics, &last = glyphs[n - 1]->metrics;
    Extent e;
    // Image text paints its background from the origin, so its left edge is no further right than
    // 0, even if the first glyph's ink starts later.
    e.left = image && first.leftSideBearing >= 0 ? 0 : first.leftSideBearing;
    // Finds the pen position of the last glyph. With w 27 and a last advance of 8 it is 19; with w
    // 0, three glyphs and a largest advance of 10 it is estimated as 20.
    e.right = w ? w - last.characterWidth : long(info.maxBounds.characterWidth) * (n - 1);
    // Adds the reach of the last glyph itself: its ink, or for image text its full advance where
    // the background extends past the ink.
    e.right += image && last.characterWidth > last.rightSideBearing ? last.characterWidth : last.rightSideBearing;
    e.ascent = std::max<long>(info.maxBounds.ascent, image ? info.fontAscent : info.maxBounds.ascent);
    e.descent = std::max<long>(info.maxBounds.descent, image ? info.fontDescent : info.maxBounds.descent);
    // A miss is final and saves measuring the glyphs.
    if (!ExtentMeets(box, x, y, e)) return false;
    if (image && w) return true;
  }
  FontExtents exact;
  FontGlyphExtents(font, glyphs, n, &exact);
  Extent e = {exact.overallLeft, exact.overallRight, exact.overallAscent, exact.overallDescent};
  if (image) {
    e.right = std::max<long>(e.right, exact.overallWidth);
    // The background lies between the origin and the final pen position, on whichever side that
    // is. An overall width of 40 keeps left at 0 or less and right at 40 or more; a width of -30
    // pulls left to -30 or less.
    e.left = std::min<long>({e.left, exact.overallWidth, 0});
    e.ascent = std::max<long>(e.ascent, info.fontAscent);
    e.descent = std::max<long>(e.descent, info.fontDescent);
  }
  return ExtentMeets(box, x, y, e);
}

enum class TextKind { Poly8, Poly16, Image8, Image16 };

// Text on a window that may show the cursor: the glyphs are looked up to
// judge the overlap, then the text is drawn below the layer.
int DrawText(DrawableHeader *d, GCRecord *gc, int x, int y, int count, void *characters, TextKind kind) {
  const bool wide = kind == TextKind::Poly16 || kind == TextKind::Image16;
  const bool image = kind == TextKind::Image8 || kind == TextKind::Image16;
  auto *glyphs = static_cast<CharInfo **>(ServerAlloc(long(count) * long(sizeof(CharInfo *))));
  // Without memory for the glyph list nothing is drawn, and the text ends where it began.
  if (!glyphs) return x;
  const GlyphEncoding encoding = wide ? FontEncodingOf16BitText(gc->font) : GlyphEncoding::Linear8;
  const auto n =
      unsigned(FontTextGlyphsOf(gc->font, unsigned(count), static_cast<const uint8_t *>(characters), encoding, glyphs));
  long w = 0;
  // Image text leaves w at 0, which makes TextOverlap estimate the width from the font's bounds.
  // The end position is not needed there either, as the image wrappers return void.
  if (!image)
    for (unsigned i = 0; i < n; i++) w += glyphs[i]->metrics.characterWidth;
  // With no glyphs found the lower op is skipped, and the returned position is x unchanged.
  if (n) {
    if (TextOverlap(d, gc->font, x, y, n, glyphs, image, w, Saved(d))) Lift(d->screen);
    auto *bytes = static_cast<uint8_t *>(characters);
    auto *pairs = static_cast<uint16_t *>(characters);
    switch (kind) {
      // The lower op gets the original characters and count, not the glyphs looked up here. Its
      // result is dropped, since the end position comes from w.
      case TextKind::Poly8: gc->ops->PolyText8(d, gc, x, y, count, bytes); break;
      case TextKind::Poly16: gc->ops->PolyText16(d, gc, x, y, count, pairs); break;
      case TextKind::Image8: gc->ops->ImageText8(d, gc, x, y, count, bytes); break;
      case TextKind::Image16: gc->ops->ImageText16(d, gc, x, y, count, pairs); break;
    }
  }
  ServerFree(glyphs);
  // With x 10 and advances of 7, 7 and 6 the text ends at 30.
  return int(x + w);
}

// The four text wrappers: on a window that may show the cursor the text is
// judged glyph by glyph, else drawn below the layer at once.
template <TextKind Kind, class Result, class Char, Result (*GCOpTable::*Op)(DrawableHeader *, GCRecord *, int, int, int, Char *)>
Result Text(DrawableHeader *d, GCRecord *gc, int x, int y, int count, Char *characters) {
  Unwrapped scope(gc);
  // When Result is void this returns a void expression, which lets one template serve both the
  // Poly and the Image ops.
  if (!WindowMeets(d)) return (gc->ops->*Op)(d, gc, x, y, count, characters);
  const int end = DrawText(d, gc, x, y, count, characters, Kind);
  if constexpr (!std::is_void_v<Result>) return end;
}

void DrawImageGlyphs(DrawableHeader *d, GCRecord *gc, int x, int y, unsigned n, CharInfo **glyphs, void *base) {
  Unwrapped scope(gc);
  // The glyphs arrive already looked up, so they are judged directly; the 0 tells TextOverlap that
  // their total width is not known.
  if (WindowMeets(d) && TextOverlap(d, gc->font, x, y, n, glyphs, true, 0, Saved(d))) Lift(d->screen);
  gc->ops->DrawImageGlyphs(d, gc, x, y, n, glyphs, base);
}

void DrawGlyphs(DrawableHeader *d, GCRecord *gc, int x, int y, unsigned n, CharInfo **glyphs, void *base) {
  Unwrapped scope(gc);
  if (WindowMeets(d) && TextOverlap(d, gc->font, x, y, n, glyphs, false, 0, Saved(d))) Lift(d->screen);
  gc->ops->DrawGlyphs(d, gc, x, y, n, glyphs, base);
}

void FillThroughBitmap(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *d, int w, int h, int x, int y) {
  Unwrapped scope(gc);
  // The op takes its size before its position, the helper the other way round. The bitmap is
  // merely read, so the destination rectangle is the one tested.
  LiftIfRectangle(d, x, y, w, h);
  gc->ops->FillThroughBitmap(gc, bitmap, d, w, h, x, y);
}

}  // namespace

// One constant table serves all the wrapped GCs. The casts that install it exist because a GC's
// pointer is to a non-const table; nothing may be written through that pointer.
const GCFuncTable SpriteGCFuncs = {
    .ValidateGC = ValidateGC,
    .ChangeGC = ChangeGC,
    .CopyGC = CopyGC,
    .FreeGC = FreeGC,
    .ReplaceClip = ReplaceClip,
    .RemoveClip = RemoveClip,
    .DuplicateClip = DuplicateClip,
    .layerWord = 0,
};

// For the text entries the kind and the member pointer must name the same op: the pointer is used
// when the window cannot show the cursor, the kind when DrawText chooses the call.
const GCOpTable SpriteGCOps = {
    .PaintSpans = PaintSpans,
    .WriteSpans = WriteSpans,
    .PutImage = PutImage,
    .CopyArea = CopyArea,
    .CopyPlane = CopyPlane,
    .PolyPoint = PolyPoint,
    .PolyLine = PolyLine,
    .PolySegment = PolySegment,
    .PolyRectangle = PolyRectangle,
    .PolyArc = PolyArc,
    .FillPoly = FillPoly,
    .PolyFillRectangle = PolyFillRectangle,
    .PolyFillArc = PolyFillArc,
    .PolyText8 = Text<TextKind::Poly8, int, uint8_t, &GCOpTable::PolyText8>,
    .PolyText16 = Text<TextKind::Poly16, int, uint16_t, &GCOpTable::PolyText16>,
    .ImageText8 = Text<TextKind::Image8, void, uint8_t, &GCOpTable::ImageText8>,
    .ImageText16 = Text<TextKind::Image16, void, uint16_t, &GCOpTable::ImageText16>,
    .DrawImageGlyphs = DrawImageGlyphs,
    .DrawGlyphs = DrawGlyphs,
    .FillThroughBitmap = FillThroughBitmap,
    .isCopy = 0,
};

// The lower layer must already have set gc->funcs, which is saved before being replaced. The ops
// stay unwatched until the first validation goes through ValidateGC. Calling this twice on one GC
// would save the layer's own table as the lower one and make its wrappers call themselves.
void WatchNewGC(GCRecord *gc) {
  SoftCursorGC *state = GCStateOf(gc);
  state->wrappedOps = nullptr;
  state->wrappedFuncs = gc->funcs;
  gc->funcs = const_cast<GCFuncTable *>(&SpriteGCFuncs);
}

}  // namespace sprite_detail
