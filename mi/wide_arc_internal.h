// What the wide-arc code shares: arcs with 32-bit origins (an arc moved by a
// drawable's origin or a bitmap's leaves the 16-bit grid), the faces at an
// arc's ends, degree functions exact at the axes, the per-row outline
// tables of whole wide ellipses, the span store that merges the spans of one
// group so that each pixel is painted once, and the procedures that draw one
// arc's outline into the store.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>

#include "mi_spans.h"
#include "region.h"

struct DrawableHeader;
struct GCRecord;

namespace mi_wide_arc {

constexpr int FullCircle = 23040;
constexpr double Epsilon = 0.000001;

// A protocol arc whose origin may lie anywhere in 32 bits.
struct Arc {
  int x, y;
  int width, height;
  int angle1, angle2;
};

// An end of a drawn arc: the point of the ideal ellipse there and the two
// ends of the line's cross-section, relative to the ellipse's centre, in
// screen orientation (y downward).
struct Face {
  FloatPoint clock, center, counterClock;
};

// Degrees, exact at multiples of 90 degrees.
double DegreeCos(double a);
double DegreeSin(double a);
double DegreeAsin(double v);
double DegreeAtan2(double dy, double dx);

// ---------------------------------------------------------------------------
// Span tables of whole wide ellipses.

// A row of the outline relative to the centre column: the left piece from
// lx for lw pixels and the right piece from rx for rw (rows with one piece a
// side hold in rx and rw the inner hole instead).  32-bit: arcs and widths
// up to 65535 reach past 16 bits.
struct SpanRow {
  int lx, lw, rx, rw;
};

struct SpanTable {
  int k;                 // rows from the centre to the top of the outline
  int count1, count2;    // rows of one piece a side, of two pieces a side
  bool top, bottom, hole;
  SpanRow *rows;         // room for k + 2
};

// The table of a line width and an arc's size, from the cache (arcs up to
// 1500 pixels high, and the last taller one); null when memory fails.
SpanTable *WideEllipseSpans(int lineWidth, const Arc &arc);
void FreeSpanTable(SpanTable *table);

// ---------------------------------------------------------------------------
// Rows worth working out: those of a wide ellipse's upper and lower halves
// whose pixels can land inside a box, as at most two ranges of rows, in
// ascending order and apart.  Nothing outside them can be painted.

struct RowRanges {
  struct Range {
    int64_t lo, hi;
  };
  int count = 0;
  Range range[2];

  // The union of [lo1, hi1] and [lo2, hi2] (either may be empty).
  RowRanges(int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2) {
    Range a{lo1, hi1}, b{lo2, hi2};
    if (a.lo > a.hi) a = b;
    if (b.lo > b.hi) b = a;
    if (b.lo < a.lo) std::swap(a, b);
    if (a.lo > a.hi) return;
    range[count++] = a;
    if (b.lo <= a.hi + 1) range[0].hi = std::max(a.hi, b.hi);
    else range[count++] = b;
  }
};

// ---------------------------------------------------------------------------
// Where the inner curve of a wide ellipse (not a circle) folds, row by row:
// the hook and the tail depend on the ellipse and the row alone, so each row
// the dashes of one arc reach is worked out once, not once a dash.

class RowMemo {
 public:
  struct Hook {
    double c, g, x;  // the ellipse y it comes from, the side it applies to, its inner x
  };
  struct Tail {
    int n;  // candidates: one, or two that the faces choose between
    double x0, x1;
  };

  RowMemo() = default;
  ~RowMemo();
  RowMemo(const RowMemo &) = delete;
  RowMemo &operator=(const RowMemo &) = delete;

  // Rows `rows` of the ellipse of line width lw, width and height are kept
  // from now on (what was kept for another is forgotten).
  void Use(int lw, int width, int height, const RowRanges &rows);
  // Row y's hook or tail: kept, or made by make() (and kept when the row
  // is among the rows in use).
  template <typename Make>
  Hook HookOf(int y, Make make) {
    return Kept(y, &Entry::hook, &Entry::hookStamp, make);
  }
  template <typename Make>
  Tail TailOf(int y, Make make) {
    return Kept(y, &Entry::tail, &Entry::tailStamp, make);
  }

 private:
  struct Entry {
    uint32_t hookStamp, tailStamp;
    Hook hook;
    Tail tail;
  };
  Entry *Find(int y);
  template <typename Value, typename Make>
  Value Kept(int y, Value Entry::*value, uint32_t Entry::*stamp, Make make) {
    Entry *e = Find(y);
    if (!e) return make();
    if (e->*stamp != stamp_) {
      e->*value = make();
      e->*stamp = stamp_;
    }
    return e->*value;
  }

  int lw_ = -1, width_ = -1, height_ = -1;
  RowRanges rows_{1, 0, 1, 0};
  Entry *entries_ = nullptr;
  int64_t capacity_ = 0;
  uint32_t stamp_ = 0;
};

// ---------------------------------------------------------------------------
// The span store.

class SpanStore {
 public:
  // Spans outside `bounds` (span coordinates) are dropped, parts outside it
  // cut off.
  explicit SpanStore(const RegionBox &bounds) : bounds_(bounds) {}
  ~SpanStore() { Reset(); }
  SpanStore(const SpanStore &) = delete;
  SpanStore &operator=(const SpanStore &) = delete;

  // The pixels [xmin, xmax) of row y, merged with what the row holds.
  void Add(int64_t y, int64_t xmin, int64_t xmax);
  const RegionBox &Bounds() const { return bounds_; }
  // Paints everything held, row by row from the top, and empties the store.
  void Flush(DrawableHeader *drawable, GCRecord *gc);

 private:
  struct Cell {
    int next;
    int min, max;
  };
  bool Grow(int y);
  int NewCell();
  void Reset();

  RegionBox bounds_;
  int *heads_ = nullptr;  // per row, the first cell or -1
  int minRow_ = 0, rowCount_ = 0;
  Cell *cells_ = nullptr;
  int cellCount_ = 0, cellCapacity_ = 0, free_ = -1;
  int spans_ = 0;
};

// ---------------------------------------------------------------------------
// One arc's outline.

// The arc (span coordinates) from start to end angle (64ths of a degree,
// 0 <= start < 23040, start < end <= start + 23040 after the end is raised),
// into the store; the faces at its start (right) and end (left) when asked.
// `memo` keeps what the rows cost from one dash of the arc to the next.
void WideArcDraw(SpanStore &store, RowMemo &memo, const Arc &arc, int lineWidth, int start, int end, Face *right,
                 Face *left);

// A whole wide ellipse (drawable coordinates) through the GC's PaintSpans.
void WideEllipseDraw(DrawableHeader *drawable, GCRecord *gc, const Arc &arc);

}  // namespace mi_wide_arc
