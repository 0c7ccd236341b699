// Stepping a position along a dash list: whole cycles of the list are
// skipped by a remainder, the rest dash by dash.
#include "mi_lines.h"

void miDashAdvance(int64_t distance, int *index, const uint8_t *dashes, int dashCount, int *offset) {
  int i = *index;
  int64_t d = distance;
  if (d < dashes[i] - *offset) {
    *offset += int(d);
    return;
  }
  d -= dashes[i] - *offset;
  if (++i == dashCount) i = 0;
  int64_t cycle = 0;
  for (int k = 0; k < dashCount; ++k) cycle += dashes[k];
  if (d >= cycle) d %= cycle;
  while (d >= dashes[i]) {
    d -= dashes[i];
    if (++i == dashCount) i = 0;
  }
  *index = i;
  *offset = int(d);
}

#include "gc.h"
#include "mi_zero_line_walk.h"

miDashPattern miDashPatternOf(const GCRecord *gc) {
  miDashPattern p = {gc->dashes, gc->dashCount, gc->lineStyle == LineDoubleDash, {}};
  miDashAdvance(gc->dashOffset, &p.start.index, p.dashes, p.count, &p.start.offset);
  return p;
}
