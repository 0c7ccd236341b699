// What the GC files share among themselves: the reference handling of the
// objects a GC holds (pixmaps and fonts).
#pragma once
#include <cstdint>

#include "gc.h"
#include "privates.h"
#include "screen.h"

#include "font_library.h"
#include "fonts.h"

inline FontRecord *CurrentDefaultFont() { return DefaultFont; }

inline void TakeFontReference(FontRecord *font) { ++FontReferenceCount(font); }

inline void ReleaseFontReference(FontRecord *font) {
  if (font) CloseFontResource(font, 0);
}

inline void ReleasePixmapReference(ScreenRecord *screen, PixmapRecord *pixmap) {
  if (pixmap) screen->FreePixmap(pixmap);
}

// Paints width x height of a pixmap with one pixel value through a scratch
// GC of its depth, which is left set for solid copies.
void FillPixmapSolid(GCRecord *scratch, PixmapRecord *pixmap, uint32_t pixel, uint16_t width, uint16_t height);

inline PixmapRecord *GCTilePixmap(const GCRecord *gc) { return gc->tileHoldsPixel ? nullptr : gc->tile.pixmap; }
