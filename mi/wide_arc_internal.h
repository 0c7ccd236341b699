// What the wide-arc code shares: arcs with 32-bit origins (an arc moved by a
// drawable's origin or a bitmap's leaves the 16-bit grid), the faces at an
// arc's ends, degree functions exact at the axes, the per-row outline
// tables of whole wide ellipses, the span store that merges the spans of one
// group so that each pixel is painted once, and the procedures that draw one
// arc's outline into the store.
#pragma once
#include <cstdint>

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
void WideArcDraw(SpanStore &store, const Arc &arc, int lineWidth, int start, int end, Face *right, Face *left);

// A whole wide ellipse (drawable coordinates) through the GC's PaintSpans.
void WideEllipseDraw(DrawableHeader *drawable, GCRecord *gc, const Arc &arc);

}  // namespace mi_wide_arc
