// The clip-box walk of zero-width lines, points and dashes that every pixel
// layer shares (the colour frame buffer at each depth, the 1-bit frame
// buffer, the banked screen and the generic span code): each line is cut
// into the pieces that the boxes of a clip hold, with the error term of each
// piece unwound to its clipped start, so that clipping never changes which
// pixels a line lights.  A layer supplies only the run drawers:
//
//   struct Runs {
//     void Horizontal(int x, int y, int length);   // rightward, foreground
//     void Vertical(int x, int y, int length);     // downward, foreground
//     // length pixels of the Bresenham walk from (x, y) with error e, in the
//     // foreground (pair 0) or the background (pair 1)
//     void Bresenham(int pair, const miZeroLineTerms &t, int x, int y, int e, int length);
//     void Point(int pair, int x, int y);
//   };
//
// Coordinates reaching the drawers are absolute (drawable origin added) and
// lie inside one clip box; the walk itself works in 32 bits and clips in 64.
#pragma once
#include <algorithm>
#include <cstdint>

#include "mi_lines.h"
#include "region.h"

constexpr int CoordModeOrigin = 0, CoordModePrevious = 1;

// The boxes of a composite clip (none for an empty or missing one).
struct miClipBoxes {
  const RegionBox *boxes;
  int count;
};
inline miClipBoxes miClipBoxesOf(const BoxRegion *clip) {
  if (!clip || miRegionIsEmpty(clip)) return {nullptr, 0};
  return {miRegionBoxArray(clip), miRegionBoxCount(clip)};
}

// A position along the GC's dash list; the offset is always inside the dash.
struct miDashState {
  int index = 0;
  int offset = 0;
};

// How the walk dashes: the list, whether odd dashes are drawn (double dash),
// and the state the GC's dash offset gives.
struct miDashPattern {
  const uint8_t *dashes;
  int count;
  bool doubleDash;
  miDashState start;
};
miDashPattern miDashPatternOf(const GCRecord *gc);

namespace mi_zero_line {

// The position, error and walk after n pixels of a Bresenham walk, in
// closed form.
struct WalkPoint {
  int x, y, e;
};
inline WalkPoint Skip(const miZeroLineTerms &t, WalkPoint p, int64_t n) {
  if (n <= 0 || t.major == 0) return p;
  const int64_t twoMajor = 2 * int64_t(t.major);
  const int64_t f = int64_t(p.e) - t.e1 + n * t.e1;  // the error after n pixels, before wrapping
  const int64_t minorSteps = f >= 0 ? f / twoMajor + 1 : 0;
  const int64_t majorSteps = n;
  const int64_t xs = t.axis == AxisX ? majorSteps : minorSteps, ys = t.axis == AxisX ? minorSteps : majorSteps;
  return {int(p.x + t.signdx * xs), int(p.y + t.signdy * ys), int(f - minorSteps * twoMajor + t.e1)};
}

// One run of the walk drawn dash by dash from `state`, which moves on.
template <class Runs>
void DashedRun(Runs &runs, const miDashPattern &dash, miDashState &state, const miZeroLineTerms &t, WalkPoint p,
               int64_t length) {
  while (length > 0) {
    const int64_t n = std::min<int64_t>(length, dash.dashes[state.index] - state.offset);
    const bool on = !(state.index & 1);
    if (on || dash.doubleDash) runs.Bresenham(on ? 0 : 1, t, p.x, p.y, p.e, int(n));
    p = Skip(t, p, n);
    length -= n;
    state.offset += int(n);
    if (state.offset == dash.dashes[state.index]) {
      state.offset = 0;
      if (++state.index == dash.count) state.index = 0;
    }
  }
}

inline int64_t Advance(const miDashPattern &dash, miDashState &state, int64_t distance) {
  miDashAdvance(distance, &state.index, dash.dashes, dash.count, &state.offset);
  return distance;
}

// The walk of one line over the boxes.  With includeEnd its end pixel is
// drawn too.  A dashed line draws from `running`, which every pixel of the
// line moves on, whether drawn, clipped away or not.
template <bool OneBox, class Runs>
void Line(Runs &runs, const RegionBox *boxes, int boxCount, int x1, int y1, int x2, int y2, bool includeEnd,
          const miDashPattern *dash, miDashState *running) {
  const miZeroLineTerms t = miZeroLineTermsOf(x1, y1, x2, y2);
  if (!dash && (x1 == x2 || y1 == y2)) {
    const bool vertical = x1 == x2;
    // The run as a half-open range in increasing order.
    int64_t a = vertical ? y1 : x1, b = vertical ? y2 : x2;
    if (a > b) {
      std::swap(a, b);
      a += includeEnd ? 0 : 1;
      b += 1;
    } else {
      b += includeEnd ? 1 : 0;
    }
    for (int k = 0; k < boxCount; ++k) {
      const RegionBox &box = boxes[k];
      if (vertical) {
        if (box.y2 <= a) continue;
        if (box.y1 >= b) break;
        if (x1 < box.x1 || x1 >= box.x2) continue;
        const int64_t top = std::max<int64_t>(a, box.y1), bottom = std::min<int64_t>(b, box.y2);
        if (top < bottom) runs.Vertical(x1, int(top), int(bottom - top));
      } else {
        if (box.y2 <= y1) continue;
        if (box.y1 > y1) break;
        if (box.x2 <= a) continue;
        if (box.x1 >= b) break;
        const int64_t left = std::max<int64_t>(a, box.x1), right = std::min<int64_t>(b, box.x2);
        if (left < right) runs.Horizontal(int(left), y1, int(right - left));
      }
      if (OneBox) break;
    }
    return;
  }
  const int endPixel = includeEnd ? 1 : 0;
  bool whole = false;
  for (int k = 0; k < boxCount && !whole; ++k) {
    const RegionBox &box = boxes[k];
    const int xmax = box.x2 - 1, ymax = box.y2 - 1;
    const int code1 = miOutcode(x1, y1, box.x1, box.y1, xmax, ymax);
    const int code2 = miOutcode(x2, y2, box.x1, box.y1, xmax, ymax);
    if (!(code1 | code2)) {
      const WalkPoint start = {x1, y1, t.e};
      if (dash)
        DashedRun(runs, *dash, *running, t, start, t.major + endPixel);
      else
        runs.Bresenham(0, t, x1, y1, t.e, t.major + endPixel);
      whole = true;
      break;
    }
    if (code1 & code2) continue;
    int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2, clip1 = 0, clip2 = 0;
    if (miZeroLineClipToBox(box.x1, box.y1, xmax, ymax, &cx1, &cy1, &cx2, &cy2, unsigned(t.adx), unsigned(t.ady),
                            &clip1, &clip2, t.axis, t.signdx == t.signdy, code1, code2) < 0)
      continue;
    const int64_t extent = t.axis == AxisX ? std::llabs(int64_t(cx2) - cx1) : std::llabs(int64_t(cy2) - cy1);
    const int64_t length = extent + (clip2 || includeEnd ? 1 : 0);
    const int movedX = int(std::llabs(int64_t(cx1) - x1)), movedY = int(std::llabs(int64_t(cy1) - y1));
    const int movedMajor = t.axis == AxisX ? movedX : movedY, movedMinor = t.axis == AxisX ? movedY : movedX;
    const WalkPoint start = {cx1, cy1, clip1 ? miZeroLineErrorAt(t, movedMajor, movedMinor) : t.e};
    if (dash) {
      miDashState piece = *running;
      if (clip1) Advance(*dash, piece, movedMajor);
      DashedRun(runs, *dash, piece, t, start, length);
    } else if (length > 0) {
      runs.Bresenham(0, t, start.x, start.y, start.e, int(length));
    }
    if (OneBox) break;
  }
  if (dash && !whole) Advance(*dash, *running, t.major + endPixel);
}

// The box holding (x, y), or null.
inline const RegionBox *BoxHolding(const RegionBox *boxes, int boxCount, int x, int y) {
  for (int k = 0; k < boxCount; ++k) {
    const RegionBox &b = boxes[k];
    if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return &b;
  }
  return nullptr;
}

}  // namespace mi_zero_line

// The absolute point of a protocol point: in CoordModePrevious relative to
// the point before, summed in the protocol's 16 bits.
inline WirePoint miAbsolutePoint(WirePoint previous, WirePoint point, int mode) {
  if (mode != CoordModePrevious) return point;
  return {int16_t(previous.x + point.x), int16_t(previous.y + point.y)};
}

// PolyLine: each line leaves out its end point, which starts the next one;
// after the last line the end point is drawn when the cap style asks for it
// and the polyline does not close on its first point (two points always
// count as open), in the first box that holds it, with the dash of its pixel.
template <bool OneBox, class Runs>
void miZeroPolyLine(Runs &runs, const RegionBox *boxes, int boxCount, int originX, int originY, int mode, int count,
                    const WirePoint *points, bool capNotLast, const miDashPattern *dash) {
  if (count < 2 || boxCount <= 0) return;
  miDashState running = dash ? dash->start : miDashState{};
  WirePoint previous = points[0];
  for (int i = 1; i < count; ++i) {
    const WirePoint next = miAbsolutePoint(previous, points[i], mode);
    mi_zero_line::Line<OneBox>(runs, boxes, boxCount, previous.x + originX, previous.y + originY,
                               next.x + originX, next.y + originY, false, dash, &running);
    previous = next;
  }
  if (capNotLast) return;
  if (count != 2 && previous.x == points[0].x && previous.y == points[0].y) return;
  const int x = previous.x + originX, y = previous.y + originY;
  if (!mi_zero_line::BoxHolding(boxes, boxCount, x, y)) return;
  const int pair = dash ? running.index & 1 : 0;
  if (pair && !dash->doubleDash) return;
  runs.Point(pair, x, y);
}

// PolySegment: each segment on its own, its end point drawn unless the cap
// style is NotLast; a dashed segment starts from the GC's dash offset.
template <bool OneBox, class Runs>
void miZeroPolySegment(Runs &runs, const RegionBox *boxes, int boxCount, int originX, int originY, int count,
                       const WireSegment *segments, bool capNotLast, const miDashPattern *dash) {
  if (boxCount <= 0) return;
  for (int i = 0; i < count; ++i) {
    const WireSegment &s = segments[i];
    miDashState running = dash ? dash->start : miDashState{};
    mi_zero_line::Line<OneBox>(runs, boxes, boxCount, s.x1 + originX, s.y1 + originY, s.x2 + originX,
                               s.y2 + originY, !capNotLast, dash, &running);
  }
}

// PolyPoint: in CoordModePrevious the caller's points are made absolute in
// place first; plot(x, y) for every point inside a box (boxes never
// overlap, so each point is plotted at most once per time it is listed).
template <class Plot>
void miZeroPolyPoint(const RegionBox *boxes, int boxCount, int originX, int originY, int mode, int count,
                     WirePoint *points, Plot plot) {
  if (mode == CoordModePrevious)
    for (int i = 1; i < count; ++i) points[i] = miAbsolutePoint(points[i - 1], points[i], mode);
  for (int k = 0; k < boxCount; ++k) {
    const RegionBox &b = boxes[k];
    for (int i = 0; i < count; ++i) {
      const int x = points[i].x + originX, y = points[i].y + originY;
      if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) plot(x, y);
    }
  }
}
