// The viewport: the part of a screen driver's virtual screen that the
// monitor shows, from (frameX0, frameY0) to (frameX1, frameY1) inclusive.
#pragma once

struct ScreenDriver;

// Places the viewport of a probed driver in its current mode: where the
// configuration put it, else centred, and moved inside the virtual screen.
void InitViewport(ScreenDriver *driver);
