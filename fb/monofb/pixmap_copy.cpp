// Copies of depth-1 pixmaps, made through the pixmap's own screen so that
// they carry that screen's pixmap privates.
#include <cstring>

#include "bit_rows.h"
#include "monofb.h"

PixmapRecord *monofbDuplicatePixmap(PixmapRecord *pixmap) {
  ScreenRecord *screen = pixmap->drawable.screen;
  PixmapRecord *copy =
      screen->CreatePixmap(screen, pixmap->drawable.width, pixmap->drawable.height, pixmap->drawable.depth);
  if (!copy) return nullptr;
  size_t bytes = size_t(pixmap->drawable.height) * size_t(pixmap->stride);
  if (bytes) std::memcpy(copy->pixels, pixmap->pixels, bytes);
  return copy;
}
