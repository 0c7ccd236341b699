// The run drawers of zero-width lines, points and arcs on the banked screen
// and the Runs they make for the shared clip-box walk (mi_zero_line_walk.h):
// pair 0 the foreground terms, pair 1 the background terms.
#pragma once
#include "cfb.h"
#include "gc.h"
#include "mi_lines.h"
#include "vga256.h"
#include "vga256_target.h"

void vga256DrawVerticalRun(const cfbReducedRop &r, const Vga256Target &t, int x, int y, int length);
void vga256DrawHorizontalRun(const cfbReducedRop &r, const Vga256Target &t, int x, int y, int length);
void vga256BresenhamRun(const cfbReducedRop &r, const Vga256Target &t, const miZeroLineTerms &terms, int x, int y,
                        int e, int length);

struct Vga256LineRuns {
  Vga256Target target;
  cfbReducedRop pair[2];

  void Horizontal(int x, int y, int length) { vga256DrawHorizontalRun(pair[0], target, x, y, length); }
  void Vertical(int x, int y, int length) { vga256DrawVerticalRun(pair[0], target, x, y, length); }
  void Bresenham(int which, const miZeroLineTerms &t, int x, int y, int e, int length) {
    vga256BresenhamRun(pair[which], target, t, x, y, e, length);
  }
  void Point(int which, int x, int y) { vga256DrawHorizontalRun(pair[which], target, x, y, 1); }
};

// The runs of a GC on a window of the banked screen (DestInVideoMemory set
// by the target).
Vga256LineRuns vga256LineRunsOf(DrawableHeader *drawable, GCRecord *gc);
