// Cursors: an image for the pointer made of a source and a mask bitmap, a
// hot spot and two colours, with the reference counts that keep it while
// windows, grabs and the sprite hold it.  Each screen keeps its own form of
// a cursor in the per-screen words, filled by its PrepareCursor procedure.
#pragma once
#include <cstdint>

#include "screen.h"  // MaxScreens
#include "x_protocol.h"

struct ClientRecord;
struct FontRecord;

// A bitmap is rows of CursorBitmapRowBytes(width) bytes, bits in the order
// the screen's GetImage delivers a depth-1 XYPixmap, pad bits zero.
struct CursorBits {
  uint8_t *source;
  uint8_t *mask;
  uint16_t width, height;
  // The hot spot inside the image.  32 bits, so that a hot spot on the
  // right or bottom edge of a 65535-pixel image (which CreateCursor takes)
  // keeps its value.
  int32_t hotX, hotY;
  // -1: owned by one cursor and freed with it; n > 0: shared by n glyph
  // cursors.
  int32_t refCount;
  void *screenPrivates[MaxScreens];
};

struct CursorRecord {
  CursorBits *bits;
  uint16_t foreRed, foreGreen, foreBlue;
  uint16_t backRed, backGreen, backBlue;
  int32_t refCount;
  void *screenPrivates[MaxScreens];
};

struct CursorMetrics {
  uint16_t width, height;
  int32_t hotX, hotY;
};

struct CursorColours {
  uint16_t foreRed, foreGreen, foreBlue;
  uint16_t backRed, backGreen, backBlue;
};

// Bytes of one bitmap row and of a whole bitmap, in 64 bits.
inline long CursorBitmapRowBytes(long width) { return ((width + 31) / 32) * 4; }
inline long CursorBitmapBytes(long width, long height) { return CursorBitmapRowBytes(width) * height; }

// A cursor of its own image; takes both bitmaps (freed on failure).  Null
// means BadAlloc.
CursorRecord *MakeCursorFromBits(uint8_t *source, uint8_t *mask, const CursorMetrics &metrics,
                                 const CursorColours &colours);
// A cursor from a glyph of the source font and, unless maskFontId is 0, a
// glyph of the mask font: success, or BadFont, BadValue or BadAlloc with the
// font ID or character it reports.
ErrorReport MakeGlyphCursor(uint32_t sourceFontId, unsigned sourceChar, uint32_t maskFontId, unsigned maskChar,
                            const CursorColours &colours, CursorRecord **cursor);
// The cursor root windows show when they name none, until it is freed;
// MakeRootCursor sets it.
void SetRootCursor(CursorRecord *cursor);
// One more holder of the cursor.  ReleaseCursor (resource.h) drops one.
void ReferenceCursor(CursorRecord *cursor);
// Drops one holder of an image; the last frees it (and a shared glyph
// image's font reference).
void ReleaseCursorBits(CursorBits *bits);
// The cursor metrics of a character of the font: false when the font has
// no glyph for it, or when the glyph's image would be wider or higher than
// 32767 pixels.  An inkless glyph gives a width or height of 0, which
// MakeGlyphCursor turns into an empty cursor.
bool GlyphCursorMetrics(FontRecord *font, unsigned character, CursorMetrics *metrics);
// The character drawn into a new bitmap of the metrics' size (0 or BadAlloc).
int GlyphToCursorBits(FontRecord *font, unsigned character, const CursorMetrics &metrics, uint8_t **bitmap);
// The number of glyph images shared at present (for tests).
int SharedGlyphImageCount();

// Request handlers.
int HandleCreateCursor(ClientRecord *client);
int HandleCreateGlyphCursor(ClientRecord *client);
int HandleFreeCursor(ClientRecord *client);
int HandleQueryBestSize(ClientRecord *client);
