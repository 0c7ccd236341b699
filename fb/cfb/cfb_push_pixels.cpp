// The 8-bit build's solid GXcopy fill through a bitmap (push pixels): the
// foreground goes where the bitmap has a 1, four pixels per step.  Boxes
// the composite clip cuts are left to the 1-bit frame buffer's general fill.
#include <algorithm>

#include "cfb.h"
#include "cfb_rows.h"
#include "cfb_stipple_rows.h"
#include "drawable.h"
#include "gc.h"
#include "monofb.h"
#include "privates.h"
#include "region.h"

using namespace cfb_rows;
using namespace cfb_stipple;

void cfbFillThroughBitmapSolid(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width, int height,
                               int x, int y) {
  // Never more than the bitmap holds.
  width = std::min<int>(width, bitmap->drawable.width);
  height = std::min<int>(height, bitmap->drawable.height);
  if (width <= 0 || height <= 0) return;
  const long x2 = long(x) + width, y2 = long(y) + height;
  const bool inRange = x >= RegionCoordinateMin && y >= RegionCoordinateMin && x2 <= RegionCoordinateMax &&
                       y2 <= RegionCoordinateMax;
  RegionBox box = {int16_t(std::max<long>(x, RegionCoordinateMin)), int16_t(std::max<long>(y, RegionCoordinateMin)),
                   int16_t(std::min<long>(x2, RegionCoordinateMax)), int16_t(std::min<long>(y2, RegionCoordinateMax))};
  const int fit = miRegionTestBox(cfbGCPrivateOf(gc)->compositeClip, &box);
  if (fit == RegionTestOut) return;
  if (fit == RegionTestPart || !inRange) return monofbFillThroughBitmap(gc, bitmap, drawable, width, height, x, y);
  // A transparent stipple table of the copy op paints the foreground on set
  // bits and leaves the clear ones.
  cfbStippleTables tables{};
  tables.mode = FillStippled;
  tables.rrop = 3;
  const uint32_t foreground = cfbGCPrivateOf(gc)->xorWord;
  for (int k = 0; k < 16; ++k) {
    tables.andTable[k] = ~cfbNibbleByteMasks[k];
    tables.xorTable[k] = cfbNibbleByteMasks[k] & foreground;
  }
  const Painter paint{tables, true};
  const cfbPixelTarget t = cfbTargetOf<8>(drawable);
  const int o = x & 3;
  for (int row = 0; row < height; ++row) {
    auto feed = FeedOf(LinearBits{StippleRow(bitmap, row), 0, width, -o});
    PaintRun(RowOf<8>(t, y + row) + (x >> 2), o, width, feed, paint);
  }
}
