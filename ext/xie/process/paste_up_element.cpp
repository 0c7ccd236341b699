// PasteUp at run time: every output line starts as the band's constant and
// takes the runs of the tiles that cover it, in list order, so that later
// tiles cover earlier ones.  Tiles are clipped to the output in 64 bits;
// a tile that misses the output is never read, and only the tiles whose
// line the current output line waits for count for the element's
// readiness, so that data queued on other tiles does not keep it running.
#include <algorithm>
#include <cstring>

#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// A tile on one band, clipped: output lines [dstY, dstY + height) and
// columns [dstX, dstX + width) show source columns from srcX and lines
// from srcY.
struct PasteUpTile {
  uint32_t srcX, srcY;
  uint32_t dstX, dstY;
  uint32_t width, height;
  uint16_t input;
};

struct PasteUpBand {
  uint32_t constant;  // the fill of a band of pixels
  float constantF;    // the fill of unconstrained data
  uint32_t tileCount;
  PasteUpTile *tiles;
};

PasteUpBand *BandsOf(FloElement *element) { return static_cast<PasteUpBand *>(element->runPrivate->priv); }

int PasteUpCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(PasteUpBand) * 3), false, false);
}

// The tile's clipped place on the output, or false when it misses it.
bool Clip(int64_t dstX, int64_t dstY, const BandFormat &source, uint32_t width, uint32_t height, PasteUpTile *tile) {
  int64_t right = dstX + int64_t(source.width), bottom = dstY + int64_t(source.height);
  if (right <= 0 || bottom <= 0 || dstX >= int64_t(width) || dstY >= int64_t(height)) return false;
  int64_t left = std::max<int64_t>(dstX, 0), top = std::max<int64_t>(dstY, 0);
  tile->srcX = uint32_t(left - dstX);
  tile->srcY = uint32_t(top - dstY);
  tile->dstX = uint32_t(left);
  tile->dstY = uint32_t(top);
  tile->width = uint32_t(std::min<int64_t>(right, width) - left);
  tile->height = uint32_t(std::min<int64_t>(bottom, height) - top);
  return true;
}

bool Covers(const PasteUpTile &tile, uint32_t h) { return h >= tile.dstY && h - tile.dstY < tile.height; }

// Only the bands of the tiles `wanted` picks count for readiness.
template <typename Wanted>
void EnableOnly(ElementPrivate *ep, const PasteUpBand &band, uint8_t b, Wanted wanted) {
  uint8_t bit = uint8_t(1u << b);
  for (uint32_t t = 0; t < band.tileCount; t++) ep->inputs[band.tiles[t].input].enabled &= uint8_t(~bit);
  for (uint32_t t = 0; t < band.tileCount; t++)
    if (wanted(band.tiles[t])) ep->inputs[band.tiles[t].input].enabled |= bit;
}

bool SetUpBand(Photoflo *flo, FloElement *element, uint8_t b) {
  ElementPrivate *ep = element->runPrivate;
  PasteUpBand &band = BandsOf(element)[b];
  const BandFormat &out = element->outFormats[b];
  float c = XieParams<PasteUpParams>(element)->constant[b];
  band.constantF = c;
  band.constant = XieConstantToLevel(c, out.levels);  // levels 0: the whole 32-bit range
  band.tiles = static_cast<PasteUpTile *>(
      XieAllocForElement(flo, element, CheckedSize(element->inputCount) * sizeof(PasteUpTile)));
  if (!band.tiles) return false;
  uint32_t first = out.height;
  for (uint16_t i = 0; i < element->inputCount; i++) {
    const uint8_t *entry = element->definition + FieldTiles + PasteUpTileBytes * i;
    int32_t dstX, dstY;
    std::memcpy(&dstX, entry + 4, 4);
    std::memcpy(&dstY, entry + 8, 4);
    PasteUpTile tile{};
    tile.input = i;
    if (!Clip(dstX, dstY, element->inputs[i].formats[b], out.width, out.height, &tile)) {
      XieDisableSrcBand(flo, ep, &ep->inputs[i].bands[b], 1);
      continue;
    }
    first = std::min(first, tile.dstY);
    band.tiles[band.tileCount++] = tile;
  }
  EnableOnly(ep, band, b, [first](const PasteUpTile &tile) { return Covers(tile, first); });
  return true;
}

int PasteUpInitialize(Photoflo *flo, FloElement *element) {
  if (!XieInitAllInputs(flo, element, 0, 1) || !XieInitOutputBands(flo, element, 0, -1)) return 0;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (XieClassIndex(element->outFormats[b].dataClass) < 0) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
    if (!SetUpBand(flo, element, b)) return 0;
  }
  return 1;
}

void Fill(uint8_t *line, const BandFormat &format, const PasteUpBand &band) {
  int index = XieClassIndex(format.dataClass);
  if (index == ClassIndexBit) {
    std::memset(line, band.constant ? 0xFF : 0, format.pitch / 8);
    return;
  }
  uint32_t v = band.constant;
  if (index == ClassIndexFloat) std::memcpy(&v, &band.constantF, 4);
  for (uint32_t x = 0; x < format.width; x++) XieSetPixelAt(line, index, x, v);
}

// The source line tile t shows on output line h, or null when it has not
// arrived; lines above it are dropped on the way.
uint8_t *TileLine(Photoflo *flo, ElementPrivate *ep, const PasteUpTile &tile, uint8_t b, uint32_t h) {
  ElementBandState *in = &ep->inputs[tile.input].bands[b];
  uint32_t wanted = tile.srcY + (h - tile.dstY);
  if (in->current < wanted) {
    in->current = std::min(wanted, in->availEnd);
    in->lineAddr = nullptr;
    XieReleaseSrcLines(flo, ep, in);
    if (in->current < wanted) return nullptr;
  }
  return XieCurrentSrcLine(flo, ep, in);
}

// Output lines while every tile they need has its line; when some have not
// arrived, those tiles are the ones the element waits for.
void PasteBand(Photoflo *flo, FloElement *element, ElementPrivate *ep, uint8_t b) {
  const PasteUpBand &band = BandsOf(element)[b];
  const BandFormat &format = element->outFormats[b];
  int index = XieClassIndex(format.dataClass);
  ElementBandState *out = &ep->outputs[b];
  for (uint8_t *d = XieCurrentDestLine(flo, ep, out); d && !FloFailed(flo); d = XieNextDestLine(flo, ep, out)) {
    uint32_t h = out->current;
    auto missing = [&](const PasteUpTile &tile) { return Covers(tile, h) && !TileLine(flo, ep, tile, b, h); };
    bool waiting = false;
    for (uint32_t t = 0; t < band.tileCount; t++) waiting = missing(band.tiles[t]) || waiting;
    if (waiting) {
      EnableOnly(ep, band, b, missing);
      return;
    }
    Fill(d, format, band);
    for (uint32_t t = 0; t < band.tileCount; t++) {
      const PasteUpTile &tile = band.tiles[t];
      if (!Covers(tile, h)) continue;
      ElementBandState *in = &ep->inputs[tile.input].bands[b];
      const uint8_t *s = XieCurrentSrcLine(flo, ep, in);
      for (uint32_t x = 0; x < tile.width; x++)
        XieSetPixelAt(d, index, tile.dstX + x, XiePixelAt(s, index, tile.srcX + x));
      in->current++;
      in->lineAddr = nullptr;
      XieReleaseSrcLines(flo, ep, in);
      if (h + 1 - tile.dstY == tile.height) XieDisableSrcBand(flo, ep, in, 1);
    }
  }
}

int PasteUpActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) PasteBand(flo, element, ep, b);
  return FloFailed(flo) ? 0 : 1;
}

int PasteUpReset(Photoflo *flo, FloElement *element) {
  if (element->runPrivate)
    for (uint8_t b = 0; b < 3; b++) {
      PasteUpBand &band = BandsOf(element)[b];
      band.tiles = static_cast<PasteUpTile *>(XieCountedFree(band.tiles));
      band.tileCount = 0;
    }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XiePasteUpOps = {
    .create = PasteUpCreate,
    .initialize = PasteUpInitialize,
    .activate = PasteUpActivate,
    .reset = PasteUpReset,
    .destroy = XieDestroyElement,
};
