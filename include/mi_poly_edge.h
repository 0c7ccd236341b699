// A polygon edge stepped one row at a time: at k rows below its top vertex
// (x1, y1) an edge toward (x2, y2) is at x1 + ceil(k (x2 - x1) / (y2 - y1)),
// the first pixel whose centre lies on or right of it.  It starts at any row
// in closed form, so that a fill begins at the first row it can draw.
#pragma once
#include <cstdint>

namespace mi_poly {

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Edge {
  int64_t x;   // current column
  int64_t e;   // (x - x1) dy - k dx, in [0, dy)
  int64_t q, r;  // dx = q dy + r, 0 <= r < dy
  int64_t dy;

  // At the top row of the edge; y2 > y1.
  void Init(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    dy = y2 - y1;
    q = FloorDiv(x2 - x1, dy);
    r = (x2 - x1) - q * dy;
    x = x1;
    e = 0;
  }
  void Step() {
    x += q;
    e -= r;
    if (e < 0) {
      x += 1;
      e += dy;
    }
  }
  void Advance(int64_t rows) {
    int64_t total = e - rows * r;
    if (total < 0) {
      const int64_t carries = (-total + dy - 1) / dy;
      x += carries;
      total += carries * dy;
    }
    x += rows * q;
    e = total;
  }
};

}  // namespace mi_poly
