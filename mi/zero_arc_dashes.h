// Dashes along thin arcs: each arc's points gathered quadrant by quadrant,
// put in order along the arc from its start angle in its own direction, and
// dealt to the even and the odd dashes, the dash position carried from one
// arc to the next when the next starts where the last one ended.
#pragma once
#include "mi_spans.h"
#include "x_protocol.h"

struct GCRecord;

namespace mi_zero_arc_dashes {

struct Dashes {
  // The pattern: the GC's dashes, or one endless dash for a solid line.
  const uint8_t *dashes = nullptr;
  int dashCount = 0;
  // Cap style NotLast: the final point of each arc is left out, unless the
  // next arc starts there (it draws the point).
  bool notLast = false;
  // The dash position a PolyArc starts at, and the one in force.
  int indexInit = 0, offsetInit = 0;
  int index = 0, offset = 0;
  // The first point of the first arc drawn, and the last point of the last.
  bool haveStart = false, haveLast = false;
  miPoint32 startPt = {0, 0}, endPt = {0, 0};
  // The first arc has been drawn; more arcs follow this one.
  bool skipStart = false, skipLast = false;

  void Start(const GCRecord *gc);
  // A solid line listed in order along each arc, one arc at a time.
  void StartSolid(bool leaveOutLast);
};

// Lists the arc's points along its dashes: the even dashes' points at
// even[0 ..], the odd ones' at odd[0 ..], with their counts.  quadrants
// holds four lists of capacity points each; even and odd hold as many as
// all four lists together.
void ListDashedPoints(const WireArc &arc, Dashes &dash, miPoint32 *quadrants, int capacity, miPoint32 *even,
                      int *evenCount, miPoint32 *odd, int *oddCount);

}  // namespace mi_zero_arc_dashes
