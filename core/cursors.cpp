// Cursor records: making a cursor of its own image, the screens'
// preparation of it, and the reference counts of cursors and images.  The
// glyph cursors and their shared images are in glyph_cursors.cpp.
#include "cursor.h"

#include <cstring>

#include "allocator.h"
#include "cursor_internal.h"
#include "resource.h"
#include "screen.h"
#include "window_links.h"

namespace {

// The root window's cursor of this generation; null once it is freed.
CursorRecord *RootCursor = nullptr;

}  // namespace

namespace cursor_detail {

bool PrepareOnEveryScreen(CursorRecord *cursor) {
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    if (screen->PrepareCursor(screen, cursor)) continue;
    while (--i >= 0) ScreenTable.screens[i]->ReleaseCursorImage(ScreenTable.screens[i], cursor);
    return false;
  }
  return true;
}

void SetColours(CursorRecord *cursor, const CursorColours &c) {
  cursor->foreRed = c.foreRed;
  cursor->foreGreen = c.foreGreen;
  cursor->foreBlue = c.foreBlue;
  cursor->backRed = c.backRed;
  cursor->backGreen = c.backGreen;
  cursor->backBlue = c.backBlue;
}

void SetAllPixels(uint8_t *bitmap, int width, int height) {
  const long rowBytes = CursorBitmapRowBytes(width);
  const bool lsbFirst = ScreenTable.bitmapBitOrder == 0;
  for (long y = 0; y < height; y++) {
    uint8_t *row = bitmap + y * rowBytes;
    std::memset(row, 0xFF, size_t(width / 8));
    if (int rest = width % 8) row[width / 8] = uint8_t(lsbFirst ? (1u << rest) - 1 : 0xFF00u >> rest);
  }
}

}  // namespace cursor_detail

namespace {

void ReleaseOnEveryScreen(CursorRecord *cursor) {
  for (int i = 0; i < ScreenTable.screenCount; i++)
    ScreenTable.screens[i]->ReleaseCursorImage(ScreenTable.screens[i], cursor);
}

}  // namespace

CursorRecord *MakeCursorFromBits(uint8_t *source, uint8_t *mask, const CursorMetrics &metrics,
                                 const CursorColours &colours) {
  // One block: the record, then its image.
  auto *cursor = static_cast<CursorRecord *>(ServerAlloc(long(sizeof(CursorRecord) + sizeof(CursorBits))));
  if (!cursor) {
    ServerFree(source);
    ServerFree(mask);
    return nullptr;
  }
  std::memset(static_cast<void *>(cursor), 0, sizeof(CursorRecord) + sizeof(CursorBits));
  auto *bits = reinterpret_cast<CursorBits *>(cursor + 1);
  *bits = {source, mask, metrics.width, metrics.height, metrics.hotX, metrics.hotY, -1, {}};
  cursor->bits = bits;
  cursor->refCount = 1;
  cursor_detail::SetColours(cursor, colours);
  if (cursor_detail::PrepareOnEveryScreen(cursor)) return cursor;
  ReleaseCursorBits(bits);
  ServerFree(cursor);
  return nullptr;
}

void ReferenceCursor(CursorRecord *cursor) { cursor->refCount++; }

int ReleaseCursor(void *value, ResourceId) {
  auto *cursor = static_cast<CursorRecord *>(value);
  if (--cursor->refCount > 0) return 0;
  ReleaseOnEveryScreen(cursor);
  ReleaseCursorBits(cursor->bits);
  if (cursor == RootCursor) RootCursor = nullptr;
  ServerFree(cursor);
  return 0;
}

CursorRecord *RootCursorOf() { return RootCursor; }

void SetRootCursor(CursorRecord *cursor) { RootCursor = cursor; }

void ReleaseCursorBits(CursorBits *bits) {
  if (--bits->refCount > 0) return;
  ServerFree(bits->source);
  ServerFree(bits->mask);
  bits->source = bits->mask = nullptr;
  // A count that reached 0 belonged to an image shared by glyph cursors, a
  // block of its own; -2 is the end of an image inside its cursor's block.
  if (bits->refCount == 0) cursor_detail::ForgetGlyphImageShare(bits);
}
