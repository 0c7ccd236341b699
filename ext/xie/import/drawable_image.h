// Reading a rectangle of a window or pixmap for the drawable imports
// through the core's GetImage: a pixmap or an unobscured window is read
// straight; of any other window only the visible parts are read, the
// covered ones taken from its backing store where it holds them and
// filled with the fill value elsewhere (and collected for ImportObscured),
// so that no other window's pixels are ever read.
#pragma once
#include <cstdint>

struct BoxRegion;
struct DrawableHeader;

enum class DrawableRead {
  Done,
  Gone,      // the window no longer holds the rectangle
  NoMemory,  // no scratch pixmap, GC or fill rectangles
};

// format: ZPixmap (2) or XYPixmap (1) with one plane in planeMask; the
// destination holds height lines of the format's pitch.  The covered parts
// (window coordinates) are united into `obscured` when it is given.
DrawableRead XieGetDrawableImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                                 uint32_t planeMask, uint8_t *destination, uint32_t fill, BoxRegion *obscured);

constexpr unsigned XieXYBitmap = 0, XieXYPixmap = 1, XieZPixmap = 2;
