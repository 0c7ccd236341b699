// A GC and drawable for testing the generic drawing code alone: its span,
// rectangle, point and line operations record every pixel they are handed
// (with the foreground in force, and how often), and its line operation is
// the generic zero-width one, so a test sees exactly what the generic code
// would have a frame buffer paint.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "region.h"

namespace mi_test {

struct SpanRecorder {
  GCRecord gc{};
  GCOpTable ops{};
  GCFuncTable funcs{};
  DrawableHeader drawable{};
  // (x, y) -> foreground pixels painted there, in order.
  std::map<std::pair<int, int>, std::vector<uint32_t>> painted;
  int paintCalls = 0;
  int outside = 0;  // pixels handed over outside the drawable
  bool sortedAlways = true;

  static SpanRecorder *active;

  SpanRecorder(int width, int height, int x = 0, int y = 0) {
    active = this;
    drawable.type = DrawablePixmap;
    drawable.depth = 8;
    drawable.bitsPerPixel = 8;
    drawable.x = int16_t(x);
    drawable.y = int16_t(y);
    drawable.width = uint16_t(width);
    drawable.height = uint16_t(height);
    gc.depth = 8;
    gc.function = GXcopy;
    gc.planeMask = ~0u;
    gc.foreground = 1;
    gc.background = 0;
    gc.lineWidth = 0;
    gc.capStyle = CapButt;
    gc.joinStyle = JoinMiter;
    gc.tileHoldsPixel = 1;
    gc.translate = 1;
    gc.dashes = DefaultDashes;
    gc.dashCount = 2;
    funcs.ValidateGC = [](GCRecord *, uint32_t, DrawableHeader *) {};
    funcs.ChangeGC = [](GCRecord *, uint32_t) {};
    gc.funcs = &funcs;
    gc.ops = &ops;
    ops.PaintSpans = [](DrawableHeader *, GCRecord *g, int n, ScreenPoint *p, int32_t *w, bool sorted) {
      active->paintCalls++;
      if (!sorted) active->sortedAlways = false;
      for (int i = 0; i < n; ++i)
        for (int x = p[i].x; x < p[i].x + w[i]; ++x) active->Paint(x, p[i].y, g->foreground);
    };
    ops.PolyFillRectangle = [](DrawableHeader *d, GCRecord *g, int n, WireRectangle *r) {
      for (int i = 0; i < n; ++i)
        for (int y = r[i].y + d->y; y < r[i].y + d->y + r[i].height; ++y)
          for (int x = r[i].x + d->x; x < r[i].x + d->x + r[i].width; ++x) active->Paint(x, y, g->foreground);
    };
    ops.PolyPoint = [](DrawableHeader *d, GCRecord *g, int, int n, WirePoint *p) {
      for (int i = 0; i < n; ++i) active->Paint(p[i].x + d->x, p[i].y + d->y, g->foreground);
    };
    ops.PolyLine = miPolyLineZeroWidth;
  }
  ~SpanRecorder() { active = nullptr; }

  void Paint(int x, int y, uint32_t fg) {
    if (x < drawable.x || y < drawable.y || x >= drawable.x + drawable.width || y >= drawable.y + drawable.height) {
      ++outside;
      return;
    }
    painted[{x, y}].push_back(fg);
  }
  std::set<std::pair<int, int>> Pixels(uint32_t fg) const {
    std::set<std::pair<int, int>> out;
    for (const auto &[xy, list] : painted)
      if (list.back() == fg) out.insert(xy);
    return out;
  }
  std::set<std::pair<int, int>> Pixels() const {
    std::set<std::pair<int, int>> out;
    for (const auto &[xy, list] : painted) out.insert(xy);
    return out;
  }
  int PaintedTwice() const {
    int n = 0;
    for (const auto &[xy, list] : painted) n += list.size() > 1;
    return n;
  }
  void Clear() {
    painted.clear();
    paintCalls = 0;
    outside = 0;
    sortedAlways = true;
  }
};

inline SpanRecorder *SpanRecorder::active = nullptr;

}  // namespace mi_test
