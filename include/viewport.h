// The viewport: the part of a screen driver's virtual screen that the
// monitor shows, from (frameX0, frameY0) to (frameX1, frameY1) inclusive.
#pragma once

#include <cstdint>

struct ScreenDriver;
struct ScreenRecord;

// Places the viewport of a probed driver in its current mode: where the
// configuration put it, else centred, and moved inside the virtual screen.
void InitViewport(ScreenDriver *driver);

// Moves the viewport of the screen just far enough to show the pointer at
// (x, y), and shows it there when it moved.
void PanViewportToPointer(ScreenRecord *screen, int x, int y);

// Switches the screen to the next mode of its ring (direction above 0) or
// the previous one and recentres the viewport; nothing while switching is
// locked, only the viewport shown again when the ring has one mode.
void SwitchToAdjacentMode(ScreenRecord *screen, int direction);
// A non-zero lock holds mode switching off (for every screen), 0 allows it.
void SetModeSwitchLock(ScreenRecord *screen, int lock);
extern int32_t ModeSwitchLocked;
