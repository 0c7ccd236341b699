// The software cursor of a screen without a cursor in hardware: the pixel
// work of drawing a cursor and keeping what lies under it (cursor drawing),
// and the sprite layer that lifts the cursor before any drawing that may
// touch it and puts it back before the server waits.
#pragma once
#include <cstdint>

struct CursorRecord;
struct PointerDriverProcs;
struct ScreenRecord;

// The pixel work the sprite layer asks of the cursor drawing, in slot
// order.  (x, y, w, h) boxes are in screen coordinates.
struct CursorDrawProcs {
  bool (*Prepare)(ScreenRecord *screen, CursorRecord *cursor);
  bool (*Release)(ScreenRecord *screen, CursorRecord *cursor);
  // The image with its top-left corner at (x, y).
  bool (*Draw)(ScreenRecord *screen, CursorRecord *cursor, int x, int y, uint32_t sourcePixel, uint32_t maskPixel);
  bool (*SaveBehind)(ScreenRecord *screen, int x, int y, int w, int h);
  bool (*RestoreBehind)(ScreenRecord *screen, int x, int y, int w, int h);
  // The drawn cursor moved within the saved box (x, y, w, h), its image at
  // (dx, dy) inside it, without the screen showing it missing.
  bool (*MoveDrawn)(ScreenRecord *screen, CursorRecord *cursor, int x, int y, int w, int h, int dx, int dy,
                    uint32_t sourcePixel, uint32_t maskPixel);
  // The saved box moved to (x, y, w, h); (dx, dy) is the old corner minus
  // the new one.
  bool (*ShiftSaved)(ScreenRecord *screen, int x, int y, int w, int h, int dx, int dy);
};

// Gives the screen the software cursor; the display driver's bring-up
// calls it once the frame buffer and the machine-independent set-up are in
// place.  False leaves the screen as it was.
bool miCursorDrawInit(ScreenRecord *screen, PointerDriverProcs *driverProcs);
// The sprite layer over the cursor drawing procedures; called by
// miCursorDrawInit.
bool miSoftCursorInit(ScreenRecord *screen, const CursorDrawProcs *drawProcs, PointerDriverProcs *driverProcs);
