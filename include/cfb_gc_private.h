// The frame buffers' per-GC state, kept in the area behind every GC under
// the GC private index that the colour and 1-bit frame buffers share.  The
// machine-independent GC procedures keep its clip fields.
#pragma once
#include <cstdint>

struct BoxRegion;
struct PixmapRecord;

// cfbGCPrivate::flags
constexpr uint8_t cfbGCExpose = 0x1;
// The composite clip was made for this GC and is freed with it; otherwise it
// is a window's clip list.
constexpr uint8_t cfbGCCompositeClipOwned = 0x2;

struct cfbGCPrivate {
  uint8_t rrop;     // reduced raster op: 3 copy, 6 xor, 1 and, 7 or, 15 general
  uint8_t oneRect;  // the composite clip is a single box
  uint8_t flags;
  PixmapRecord *rotatedPixmap;  // tile or stipple as one rotated word per row
  BoxRegion *compositeClip;
  uint32_t xorWord;
  uint32_t andWord;
};

// The state of a new GC until its first validation: exposures on, no clip
// or rotated pixmap yet, and the GC's raster op as it is.
inline void cfbStartGCPrivate(cfbGCPrivate *priv, uint8_t function) {
  priv->rrop = function;
  priv->oneRect = 0;
  priv->flags = cfbGCExpose;
  priv->rotatedPixmap = nullptr;
  priv->compositeClip = nullptr;
}
