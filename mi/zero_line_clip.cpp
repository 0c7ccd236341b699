// The Bresenham terms of zero-width lines and their clipping to a box: each
// end that lies outside is moved, one edge at a time, to the pixel of the
// unclipped walk where the walk meets that edge, computed in closed form.
#include <cstdlib>
#include <utility>

#include "mi_lines.h"

miZeroLineTerms miZeroLineTermsOf(int x1, int y1, int x2, int y2) {
  miZeroLineTerms t;
  int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  t.adx = int(std::llabs(dx));
  t.ady = int(std::llabs(dy));
  t.signdx = dx >= 0 ? 1 : -1;
  t.signdy = dy >= 0 ? 1 : -1;
  t.axis = t.ady < t.adx ? AxisX : AxisY;
  t.major = t.axis == AxisX ? t.adx : t.ady;
  t.minor = t.axis == AxisX ? t.ady : t.adx;
  t.e1 = 2 * t.minor;
  t.e2 = t.e1 - 2 * t.major;
  const bool negative = (t.axis == AxisX ? t.signdx : t.signdy) < 0;
  t.e = t.e1 - t.major - (negative ? 1 : 0);
  return t;
}

int miZeroLineErrorAt(const miZeroLineTerms &t, int clipMajor, int clipMinor) {
  return int(int64_t(t.e) + int64_t(clipMinor) * t.e2 + int64_t(clipMajor - clipMinor) * t.e1);
}

namespace {

struct End {
  int x, y;    // current position
  int x0, y0;  // unclipped position
  int clip;    // edges it was moved to
};

// Moves end p to an edge: the coordinate across the edge becomes its value,
// the other one follows from the step counts of the walk from p's unclipped
// position toward q's.
void MoveToEdge(End &p, const End &q, int code, int xmin, int ymin, int xmax, int ymax, int64_t major,
                int64_t minor, int axis) {
  const bool vertical = code & (OutcodeLeft | OutcodeRight);  // the edge is a column
  const int edge = code & OutcodeLeft ? xmin : code & OutcodeRight ? xmax : code & OutcodeAbove ? ymin : ymax;
  const int sx = q.x0 >= p.x0 ? 1 : -1, sy = q.y0 >= p.y0 ? 1 : -1;
  const bool acrossMajor = vertical == (axis == AxisX);
  const int majorSign = axis == AxisX ? sx : sy;
  const int64_t bias = majorSign < 0 ? 1 : 0;
  const int64_t distance = vertical ? std::llabs(int64_t(edge) - p.x0) : std::llabs(int64_t(edge) - p.y0);
  int64_t majorSteps, minorSteps;
  if (acrossMajor) {
    majorSteps = distance;
    minorSteps = major ? (2 * distance * minor + major - bias) / (2 * major) : 0;
  } else {
    minorSteps = distance;
    majorSteps = minor ? (2 * distance * major - major + bias - 1) / (2 * minor) + 1 : 0;
  }
  const int64_t xSteps = axis == AxisX ? majorSteps : minorSteps;
  const int64_t ySteps = axis == AxisX ? minorSteps : majorSteps;
  p.x = int(p.x0 + sx * xSteps);
  p.y = int(p.y0 + sy * ySteps);
  if (vertical) p.x = edge;
  else p.y = edge;
  p.clip |= code;
}

// The first edge an outcode names, in the order left, above, right, below.
int FirstEdge(int code) {
  for (int bit : {OutcodeLeft, OutcodeAbove, OutcodeRight, OutcodeBelow})
    if (code & bit) return bit;
  return 0;
}

}  // namespace

int miZeroLineClipToBox(int xmin, int ymin, int xmax, int ymax, int *x1, int *y1, int *x2, int *y2,
                        unsigned adx, unsigned ady, int *clip1, int *clip2, int axis, int, int outcode1,
                        int outcode2) {
  End a = {*x1, *y1, *x1, *y1, 0}, b = {*x2, *y2, *x2, *y2, 0};
  const int64_t major = axis == AxisX ? adx : ady, minor = axis == AxisX ? ady : adx;
  bool exchanged = false;
  for (;;) {
    if (outcode1 & outcode2) {
      *clip1 = outcode1;
      *clip2 = outcode2;
      return -1;
    }
    if (!(outcode1 | outcode2)) break;
    if (!outcode1) {
      std::swap(a, b);
      std::swap(outcode1, outcode2);
      exchanged = !exchanged;
    }
    MoveToEdge(a, b, FirstEdge(outcode1), xmin, ymin, xmax, ymax, major, minor, axis);
    outcode1 = miOutcode(a.x, a.y, xmin, ymin, xmax, ymax);
    outcode2 = miOutcode(b.x, b.y, xmin, ymin, xmax, ymax);
  }
  if (exchanged) std::swap(a, b);
  *x1 = a.x;
  *y1 = a.y;
  *x2 = b.x;
  *y2 = b.y;
  *clip1 = a.clip;
  *clip2 = b.clip;
  return 1;
}
