// The pieces a wide or dashed PolyArc draws, per phase (0 the foreground,
// 1 the background dashes of a double-dashed line): each piece with the
// counts of caps and joins that are due once it is rendered, the caps of
// free ends and the joins of ends that meet.
#pragma once
#include "wide_arc_internal.h"

namespace mi_wide_arc {

constexpr int RightEnd = 0, LeftEnd = 1;

struct ArcEntry {
  Arc arc;
  bool render;    // this piece ends a group: flush, then its caps and joins
  int join, cap;  // joins and caps of the list due after this piece
  bool selfJoin;  // a whole ellipse whose ends meet
  Face bounds[2];  // its right (start) and left (end) faces
};

struct ArcCap {
  int arcIndex;
  int end;
};

struct ArcJoin {
  int arcIndex0, arcIndex1;
  int phase0, phase1;
  int end0, end1;
};

struct ArcList {
  int arcCount, capCount, joinCount;
  ArcEntry *arcs;
  ArcCap *caps;
  ArcJoin *joins;
};

struct ArcLists {
  int phases;
  ArcList phase[2];
};

// Null when memory fails.
ArcLists *BuildArcLists(const Arc *arcs, int count, const GCRecord *gc);
void FreeArcLists(ArcLists *lists);

}  // namespace mi_wide_arc
