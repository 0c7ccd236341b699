// What the GC files share among themselves: the reference handling of the
// objects a GC holds (pixmaps and fonts).
#pragma once
#include <cstdint>

#include "gc.h"
#include "privates.h"
#include "screen.h"

struct FontRecord;

// SEAM: DefaultFont belongs to the server side of fonts, which is not built
// yet; the reference is weak so that GCs are made without a font until it
// exists (the fonts work defines DefaultFont and removes this SEAM).
extern FontRecord *DefaultFont __attribute__((weak));

inline FontRecord *CurrentDefaultFont() { return &DefaultFont ? DefaultFont : nullptr; }

// The font library's font record starts with its 32-bit reference count.
inline void TakeFontReference(FontRecord *font) { ++*reinterpret_cast<int32_t *>(font); }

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
