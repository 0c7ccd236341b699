// SEAM: cursors (no cursor resources yet; the root cursor is a blank 16x16 image with its hot spot at 0,0); the cursor code of the core replaces this file.
// The root window and the sprite hold this cursor until cursors are made
// from the cursor font; references are counted as the cursor code counts
// them, and it is never freed.
#include "cursor.h"
#include "window_links.h"

namespace {

CursorBits BlankBits = {nullptr, nullptr, 16, 16, 0, 0, 1, {}};
CursorRecord BlankRootCursor = {&BlankBits, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 1, {}};

}  // namespace

void ReferenceCursor(CursorRecord *cursor) { cursor->refCount++; }
CursorRecord *RootCursorOf() { return &BlankRootCursor; }
