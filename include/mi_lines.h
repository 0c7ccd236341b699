// The zero-width line convention every frame buffer follows, the clipper
// that cuts such a line to a box without changing the pixels it lights, and
// the stepping of a position along a dash list.
//
// A line from (x1, y1) to (x2, y2) is X-major when |dy| < |dx|, else Y-major;
// with major and minor its lengths along those axes the error terms are
// e1 = 2 minor and e2 = 2 minor - 2 major, and the walk starts with the error
// f = e - e1, e = e1 - major - B, B being 1 when the major step is negative.
// Each pixel: light it, f += e1, and when f >= 0 step along the minor axis
// and add e2 - e1; then step along the major axis.  With the bias a line
// lights the same pixels from either end.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct DrawableHeader;
struct GCRecord;

// Outcode bits of a point against a box.
constexpr int OutcodeLeft = 8, OutcodeRight = 4, OutcodeAbove = 2, OutcodeBelow = 1;
constexpr int AxisX = 0, AxisY = 1;

// The Bresenham terms of one line, from its two end points (any values a
// 32-bit int holds).
struct miZeroLineTerms {
  int adx, ady;
  int signdx, signdy;  // +1 or -1; +1 for a zero difference
  int axis;            // AxisX when ady < adx, else AxisY
  int major, minor;
  int e, e1, e2;       // e = e1 - major - (1 when the major step is negative)
};
miZeroLineTerms miZeroLineTermsOf(int x1, int y1, int x2, int y2);

// The outcode of (x, y) against the inclusive box.
inline int miOutcode(int x, int y, int xmin, int ymin, int xmax, int ymax) {
  int code = 0;
  if (x < xmin) code |= OutcodeLeft;
  else if (x > xmax) code |= OutcodeRight;
  if (y < ymin) code |= OutcodeAbove;
  else if (y > ymax) code |= OutcodeBelow;
  return code;
}

// Clips the line to the inclusive box so that the kept ends are the first
// and last pixels of the unclipped walk that lie inside it.  The ends are
// replaced; clip1 and clip2 receive the edges each end was moved to.
// Returns 1 when some pixel lies in the box, -1 when none does.  All step
// counts are formed in 64 bits, so ends anywhere in the 32-bit range clip
// exactly.
int miZeroLineClipToBox(int xmin, int ymin, int xmax, int ymax, int *x1, int *y1, int *x2, int *y2,
                        unsigned adx, unsigned ady, int *clip1, int *clip2, int axis, int sameSign, int outcode1,
                        int outcode2);

// The error at a clipped start that lies clipMajor and clipMinor steps from
// the unclipped one: e + clipMinor e2 + (clipMajor - clipMinor) e1.
int miZeroLineErrorAt(const miZeroLineTerms &t, int clipMajor, int clipMinor);

// Advances a dash position (index, offset into that dash) by a distance.
void miDashAdvance(int64_t distance, int *index, const uint8_t *dashes, int dashCount, int *offset);

// Zero-width dashed PolyLine: through the wide dashed code at width 1.
void miPolyLineZeroDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
