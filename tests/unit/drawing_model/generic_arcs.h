// What the generic arc code lights, for comparing every layer's arcs with
// it: the arcs drawn through a recording GC on a drawable of the given size
// and origin, each pixel (in screen coordinates) listed as often as it is
// painted.  The generic code itself is checked against the arc model in the
// generic code's own tests.
#pragma once
#include <vector>

#include "drawing_model/zero_lines.h"
#include "mi/span_recorder.h"
#include "mi_drawing.h"

namespace drawing_model {

inline std::vector<Pixel> GenericArcPixels(std::vector<WireArc> arcs, bool filled, unsigned arcMode, int width,
                                           int height, int originX = 0, int originY = 0) {
  mi_test::SpanRecorder r(width, height, originX, originY);
  r.gc.arcMode = arcMode;
  if (filled) miPolyFillArcGeneric(&r.drawable, &r.gc, int(arcs.size()), arcs.data());
  else miPolyArcZeroWidth(&r.drawable, &r.gc, int(arcs.size()), arcs.data());
  std::vector<Pixel> out;
  for (const auto &[xy, list] : r.painted)
    for (size_t i = 0; i < list.size(); ++i) out.push_back({xy.first, xy.second, 0});
  return out;
}

// The pixels one wide arc drawn alone lights (each once: one arc is one
// group, painted once whatever the raster op).
inline std::vector<Pixel> GenericWideArcPixels(WireArc arc, int lineWidth, unsigned cap, int width, int height,
                                               int originX = 0, int originY = 0) {
  mi_test::SpanRecorder r(width, height, originX, originY);
  r.gc.lineWidth = uint16_t(lineWidth);
  r.gc.capStyle = cap;
  miPolyArcWide(&r.drawable, &r.gc, 1, &arc);
  std::vector<Pixel> out;
  for (const auto &[xy, list] : r.painted) out.push_back({xy.first, xy.second, 0});
  return out;
}

}  // namespace drawing_model
