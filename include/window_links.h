// What the window code needs of cursors and colormaps: holding a cursor,
// and a colormap's visual, screen and installed state.
#pragma once
#include <cstdint>

struct ColormapRecord;
struct CursorRecord;
struct ScreenRecord;

void ReferenceCursor(CursorRecord *cursor);
// The cursor the root window shows; null until the cursor font is open.
CursorRecord *RootCursorOf();
uint32_t ColormapVisual(ColormapRecord *colormap);
ScreenRecord *ColormapScreen(ColormapRecord *colormap);
bool IsColormapInstalled(uint32_t colormapId);
