// What the cursor files share: the screens' preparation of a new cursor and
// its undoing, its colours, the end of a shared glyph image and the root
// cursor.
#pragma once

#include <cstdint>

struct CursorBits;
struct CursorColours;
struct CursorRecord;

namespace cursor_detail {

// Every screen in index order prepares the cursor; when one fails, those
// before it release their preparation in reverse order and false is
// returned.
bool PrepareOnEveryScreen(CursorRecord *cursor);
// A shared glyph image whose last cursor went: its share record leaves the
// list and its font reference is dropped.
void ForgetGlyphImageShare(CursorBits *bits);
void SetColours(CursorRecord *cursor, const CursorColours &colours);
// Sets the first width bits of every row of a cursor bitmap, leaving the
// pad bits clear.
void SetAllPixels(uint8_t *bitmap, int width, int height);

}  // namespace cursor_detail
