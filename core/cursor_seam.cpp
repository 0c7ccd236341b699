// SEAM: cursors (no cursor resources, no root cursor yet); the cursor code of the core replaces this file.
// No cursor exists before the cursor code does, so the window code never
// holds one: lookups of cursor IDs fail before these are reached.
#include "window_links.h"

void ReferenceCursor(CursorRecord *) {}
CursorRecord *RootCursorOf() { return nullptr; }
